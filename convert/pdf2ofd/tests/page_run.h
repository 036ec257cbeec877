// A page of a small test PDF run through the interpreter the way the page
// conversion runs it (page frame, named-resource maps, typed resources,
// content), keeping the context for the test to look at: the emitted
// objects, the graphics state, the warnings.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/page/page_tree.h"

namespace page_run {

// A context without a document, on a page of 200 x 100 points: for the
// operators that need no resources.
struct Bare {
  ofd::pdf::NoResolver resolver;
  ofd::pdf2ofd::ResourceRegistry registry;
  ofd::pdf2ofd::ConversionReport report;
  ofd::pdf2ofd::Pdf2OfdOptions options;
  pdf2ofd_fixtures::RecordingServices recording;
  ofd::pdf2ofd::PageServices services = recording.view();
  ofd::pdf2ofd::PageContext ctx{resolver, registry, report, options, services};

  Bare() {
    const ofd::pdf2ofd::PageFrame frame = ofd::pdf2ofd::page_frame(ofd::pdf::Rectangle{0, 0, 200, 100}, 0);
    ctx.page_number = 1;
    ctx.base_ctm = frame.base_ctm;
    ctx.page_width = frame.width;
    ctx.page_height = frame.height;
  }
  void run(std::string_view content) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                              content.size());
    auto ops = ofd::pdf::parse_ops(bytes, resolver);
    ASSERT_TRUE(ops.has_value()) << content;
    ofd::pdf2ofd::interpret_content(ctx, *ops, nullptr, 0);
  }
  std::vector<ofd::PathObject> paths() const {
    std::vector<ofd::PathObject> out;
    for (const ofd::PageObject& o : ctx.objects)
      if (const auto* p = std::get_if<ofd::PathObject>(&o.variant())) out.push_back(*p);
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& w : report.warnings) out.push_back(w.message);
    return out;
  }
};

// The page of `objects` (object 3 the page, as pdf2ofd_fixtures::one_page
// builds it). Construct it with make_page_run: it holds references to its
// own members.
struct PageRun {
  explicit PageRun(std::vector<std::uint8_t> bytes) : pdf(std::move(bytes)) {}
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  std::vector<std::uint8_t> pdf;
  std::optional<ofd::pdf::PdfFile> opened;
  std::unique_ptr<ofd::pdf::DocumentResolver> resolver;
  ofd::pdf2ofd::ResourceRegistry registry;
  ofd::pdf2ofd::ConversionReport report;
  ofd::pdf2ofd::Pdf2OfdOptions options;
  pdf2ofd_fixtures::RecordingServices recording;
  ofd::pdf2ofd::PageServices services = recording.view();
  std::unique_ptr<ofd::pdf2ofd::PageContext> ctx;
  std::optional<ofd::pdf::MaybeRef<ofd::pdf::Resources>> resources;

  // The path objects emitted, in order.
  std::vector<ofd::PathObject> paths() const {
    std::vector<ofd::PathObject> out;
    for (const ofd::PageObject& o : ctx->objects)
      if (const auto* p = std::get_if<ofd::PathObject>(&o.variant())) out.push_back(*p);
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& w : report.warnings) out.push_back(w.message);
    return out;
  }
};

// `rasters`, when given, draws the offscreen rasters instead of the
// recording double (which makes none); `images`, when given, places the
// images instead of the recording double.
inline std::unique_ptr<PageRun> make_page_run(const std::vector<pdf2ofd_fixtures::Obj>& objects,
                                              ofd::pdf2ofd::RasterPort* rasters = nullptr,
                                              ofd::pdf2ofd::ImagePort* images = nullptr) {
  auto run = std::make_unique<PageRun>(pdf2ofd_fixtures::build_pdf(objects));
  if (rasters != nullptr) run->services.rasters = rasters;
  if (images != nullptr) run->services.images = images;
  auto opened = ofd::pdf::open_pdf_with_repair(run->pdf, {}, {});
  EXPECT_TRUE(opened.has_value());
  if (!opened) return run;
  run->opened.emplace(std::move(*opened));
  run->resolver = std::make_unique<ofd::pdf::DocumentResolver>(*run->opened->storage);
  auto page = ofd::pdf::get_page(*run->opened, 0);
  EXPECT_TRUE(page.has_value());
  if (!page) return run;
  run->ctx = std::make_unique<ofd::pdf2ofd::PageContext>(*run->resolver, run->registry, run->report,
                                                         run->options, run->services);
  ofd::pdf2ofd::PageContext& ctx = *run->ctx;
  const ofd::pdf2ofd::PageFrame frame =
      ofd::pdf2ofd::page_frame(ofd::pdf2ofd::effective_page_box(**page), (*page)->rotate);
  ctx.page_number = 1;
  ctx.base_ctm = frame.base_ctm;
  ctx.page_width = frame.width;
  ctx.page_height = frame.height;
  if (auto inherited = ofd::pdf::inherited_resources(**page); inherited && *inherited)
    run->resources = std::move(**inherited);
  if (auto raw = ofd::pdf2ofd::page_resources_dictionary(*run->resolver, page->ref)) {
    ofd::pdf2ofd::add_shading_entries(*raw, *run->resolver, ctx.shadings);
    ofd::pdf2ofd::add_ext_gstate_entries(*raw, *run->resolver, ctx.ext_gstates);
    ofd::pdf2ofd::add_color_space_entries(*raw, *run->resolver, ctx.color_spaces);
  }
  if ((*page)->contents) {
    auto content = ofd::pdf::collect_content_operations((*page)->contents->streams, *run->resolver);
    ofd::pdf2ofd::interpret_content(ctx, content.ops, run->resources ? &**run->resources : nullptr, 0);
  }
  return run;
}

// One page of 200 x 100 points with `resources` as its /Resources entries
// (without the << >>), `content`, and further objects (numbered from 5).
inline std::unique_ptr<PageRun> run_page(const std::string& resources, const std::string& content,
                                         const std::vector<pdf2ofd_fixtures::Obj>& more = {},
                                         ofd::pdf2ofd::RasterPort* rasters = nullptr,
                                         ofd::pdf2ofd::ImagePort* images = nullptr) {
  std::vector<pdf2ofd_fixtures::Obj> objects =
      pdf2ofd_fixtures::one_page("/Resources << " + resources + " >>", content);
  objects.insert(objects.end(), more.begin(), more.end());
  return make_page_run(objects, rasters, images);
}

}  // namespace page_run
