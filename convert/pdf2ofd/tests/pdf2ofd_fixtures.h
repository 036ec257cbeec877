// What the PDF to OFD tests share: small PDF files written in the test,
// service doubles that record what the page interpreter asks of them, a
// conversion with those doubles, and the outside checks of a written
// package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/document/document_driver.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/state/page_services.h"
#include "core/document/package_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/test_pdf_builder.h"

namespace pdf2ofd_fixtures {

using ofd::pdf2ofd::PageContext;

// One object of a test PDF: a plain body, or a stream with `dict` entries
// and `data`.
struct Obj {
  std::uint64_t id;
  std::string body;
  std::optional<std::string> data = std::nullopt;
  bool flate = false;
};

inline std::vector<std::uint8_t> build_pdf(const std::vector<Obj>& objects,
                                           const std::string& trailer = "/Root 1 0 R") {
  testsupport::TestPdfBuilder b;
  for (const Obj& o : objects) {
    if (o.data) {
      b.stream(o.id, o.body, *o.data,
               o.flate ? testsupport::Compress::Flate : testsupport::Compress::None);
    } else {
      b.object(o.id, o.body);
    }
  }
  b.xref_table(trailer);
  return b.bytes();
}

// Catalog 1 and a page tree 2 with one page 3 of the given entries and a
// content stream 4.
inline std::vector<Obj> one_page(const std::string& page_entries, const std::string& content,
                                 const std::string& catalog_entries = "") {
  return {{1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
          {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_entries + " >>"},
          {4, "", content}};
}

// What the graphics state held when an image was placed.
struct Placement {
  std::uint64_t key = 0;
  bool hidden = false;
  std::string fill;  // "g 0.5", "rgb 1 0 0", ...
  ofd::CtMatrix ctm;
  double line_width = 0;
  std::size_t clips = 0;
  double char_spacing = 0;
  double font_size = 0;
  double group_alpha = 1;
  std::size_t saved_states = 0;
};

inline std::string color_text(const ofd::pdf2ofd::DeviceColor& c) {
  using Kind = ofd::pdf2ofd::DeviceColor::Kind;
  switch (c.kind) {
    case Kind::Gray: return fmt::format("g {}", c.components[0]);
    case Kind::Rgb: return fmt::format("rgb {} {} {}", c.components[0], c.components[1], c.components[2]);
    case Kind::Cmyk:
      return fmt::format("k {} {} {} {}", c.components[0], c.components[1], c.components[2],
                         c.components[3]);
    case Kind::None: return "none";
  }
  return "";
}

// Records every call; the image port also emits one ImageObject per
// visible placement, with an id from the registry, so tests can follow ids
// and object order.
class RecordingServices : public ofd::pdf2ofd::FontPort,
                          public ofd::pdf2ofd::ImagePort,
                          public ofd::pdf2ofd::RasterPort,
                          public ofd::pdf2ofd::AnnotationPort {
 public:
  ofd::pdf2ofd::SharedFontInfo font_for_resource(PageContext&, const ofd::pdf::Name& name,
                                                 const ofd::pdf::Resources*) override {
    fonts_asked.emplace_back(name.text());
    return nullptr;
  }
  std::vector<ofd::pdf2ofd::DecodedGlyph> recover_glyph_unicode(
      const ofd::pdf2ofd::PdfFontInfo&, std::span<const std::uint8_t>) override {
    return {};
  }
  std::uint64_t font_id_for_name(ofd::pdf2ofd::ResourceRegistry& registry,
                                 std::string_view) override {
    return ofd::pdf2ofd::next_id(registry);
  }
  void place_image_xobject(PageContext& ctx, std::uint64_t key,
                           const ofd::pdf::ImageXObject&) override {
    record(ctx, key);
  }
  void place_inline_image(PageContext& ctx, const ofd::pdf::ImageXObject&) override {
    record(ctx, 0);
  }
  bool place_image_mask_in_paint(PageContext&, const ofd::pdf::ImageXObject&,
                                 std::vector<ofd::PageObject>&) override {
    return false;
  }
  std::optional<ofd::pdf2ofd::RgbaImage> rasterize_via_ofd(
      std::vector<ofd::PageObject>&, double, double, float, bool,
      const std::optional<ofd::pdf2ofd::RasterResources>&) override {
    return std::nullopt;
  }
  void convert_page_annotations(PageContext& ctx, const ofd::pdf::PageRc&,
                                std::uint64_t page_id) override {
    annotation_pages.push_back({ctx.page_number, page_id});
  }

  ofd::pdf2ofd::PageServices view() { return {this, this, this, this}; }

  std::vector<Placement> placements;
  std::vector<std::string> fonts_asked;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> annotation_pages;  // page number, page id

 private:
  void record(PageContext& ctx, std::uint64_t key) {
    const auto& g = ctx.gstate;
    placements.push_back(Placement{key, ofd::pdf2ofd::content_hidden(ctx), color_text(g.fill_color), g.ctm,
                                   g.line_width, g.clips.size(), g.text.char_spacing,
                                   g.text.font_size, g.group_alpha, ctx.saved_states.size()});
    if (ofd::pdf2ofd::content_hidden(ctx)) return;
    ofd::ImageObject image;
    image.props.id = ofd::pdf2ofd::next_id(ctx.resource_registry);
    image.props.boundary = ofd::StBox{0, 0, 1, 1};
    ofd::pdf2ofd::push_page_object(ctx, ofd::PageObject(std::move(image)));
  }
};

// One conversion with the doubles and a captured diagnostics stream.
struct Converted {
  std::expected<ofd::pdf2ofd::Pdf2OfdOutput, ofd::convert::ConvertError> output;
  std::string diagnostics;
};

inline Converted convert_with(const std::vector<std::uint8_t>& pdf,
                              const ofd::pdf2ofd::Pdf2OfdOptions& options,
                              RecordingServices* services = nullptr) {
  std::ostringstream diagnostics;
  ofd::pdf2ofd::PageServices view;
  ofd::pdf2ofd::ConversionHooks hooks{nullptr, &diagnostics};
  if (services) {
    view = services->view();
    hooks.services = &view;
  }
  auto output = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, options, hooks);
  return Converted{std::move(output), diagnostics.str()};
}

// The written package read back by our reader.
inline ofd::OfdPackage read_back(const ofd::pdf2ofd::Pdf2OfdOutput& output) {
  auto package = ofd::read_package(output.ofd);
  EXPECT_TRUE(package.has_value()) << (package ? "" : ofd::display_ofd_error(package.error()));
  return package ? std::move(*package) : ofd::OfdPackage{};
}

// A PDF converted with the default options: the report's warning texts,
// the package read back and the objects of its first page (of every layer
// and block, in order).
struct ConvertedPage {
  std::vector<ofd::PageObject> objects;
  std::vector<std::string> warnings;
  std::optional<ofd::OfdPackage> package;
};
inline ConvertedPage convert_first_page(const std::vector<std::uint8_t>& pdf) {
  ConvertedPage out;
  auto converted = convert_with(pdf, {});
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  for (const auto& w : converted.output->report.warnings) out.warnings.push_back(w.message);
  out.package = read_back(*converted.output);
  if (out.package->documents.empty() || out.package->documents[0].root.pages.empty()) return out;
  for (const auto& layer : out.package->documents[0].root.pages[0].layers)
    for (const ofd::PageBlock& block : layer.blocks)
      for (const ofd::PageObject& object : block.objects) out.objects.push_back(object);
  return out;
}

// The package checked by tools that are not ours: unzip tests the archive,
// and every XML part must parse with Python's stock XML parser. Empty when
// both pass (or the tools are missing), else what they said.
inline std::string outside_check(const std::vector<std::uint8_t>& ofd) {
  // The system's Python, when there is one: a version manager's wrapper in
  // front of it can take seconds to start.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (!testsupport::program_on_path("unzip") || !testsupport::program_on_path(python)) return {};
  testsupport::ScratchDir dir;
  const auto path = dir.write("out.ofd", ofd);
  const auto zip = testsupport::run_program({"unzip", "-tq", path}, testsupport::StandardError::WithOutput);
  if (!zip || zip->exit_code != 0) return "unzip: " + (zip ? zip->output : std::string("not started"));
  const auto xml = testsupport::run_program(
      {python, "-c",
       "import sys, zipfile, xml.etree.ElementTree as E; z = zipfile.ZipFile(sys.argv[1]); "
       "[E.fromstring(z.read(n)) for n in z.namelist() if n.lower().endswith('.xml')]",
       path},
      testsupport::StandardError::WithOutput);
  if (!xml || xml->exit_code != 0) return "xml: " + (xml ? xml->output : std::string("not started"));
  return {};
}

}  // namespace pdf2ofd_fixtures
