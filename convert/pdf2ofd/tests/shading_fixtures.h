// What the shading and pattern tests share: a small PDF of numbered
// objects opened with the reader (so references and stream filters go the
// way they go in a real file), and a bit writer for mesh and sample data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/page/page_tree.h"
#include "render/image/image_decode.h"

namespace shading_fixtures {

// Objects 1 (catalog), 2 (pages) and 3 (a page) are written for the file
// to open; the test's own objects follow.
class ObjectFile {
 public:
  explicit ObjectFile(const std::vector<pdf2ofd_fixtures::Obj>& objects) {
    std::vector<pdf2ofd_fixtures::Obj> all{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"}};
    all.insert(all.end(), objects.begin(), objects.end());
    bytes_ = pdf2ofd_fixtures::build_pdf(all);
    auto opened = ofd::pdf::open_pdf_with_repair(bytes_, {}, {});
    EXPECT_TRUE(opened.has_value());
    if (opened) {
      file_.emplace(std::move(*opened));
      resolver_.emplace(*file_->storage);
    }
  }

  ofd::pdf::ObjectResolver& resolver() { return *resolver_; }
  bool ok() const { return resolver_.has_value(); }

  // Object `id` as parsed (a stream keeps its data in the file).
  ofd::pdf::Primitive object(std::uint64_t id) {
    auto value = resolver_->resolve_object(ofd::pdf::PlainRef{id, 0}, ofd::pdf::ParseFlags::ANY);
    EXPECT_TRUE(value.has_value()) << "object " << id;
    return value ? std::move(*value) : ofd::pdf::Primitive{};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<ofd::pdf::PdfFile> file_;
  std::optional<ofd::pdf::DocumentResolver> resolver_;
};

// One page run by the interpreter with its resources, the way the page
// conversion sets it up, with the context open to the test before and
// after: page 3 of the given entries (a /MediaBox among them, or the
// tree's 200 x 100), content stream 4, the test's objects from 5 on.
class ShadingPage {
 public:
  ShadingPage(const std::string& page_entries, const std::string& content,
              const std::vector<pdf2ofd_fixtures::Obj>& objects = {}, const std::string& catalog = "") {
    std::vector<pdf2ofd_fixtures::Obj> all = pdf2ofd_fixtures::one_page(page_entries, content, catalog);
    all.insert(all.end(), objects.begin(), objects.end());
    bytes_ = pdf2ofd_fixtures::build_pdf(all);
    auto opened = ofd::pdf::open_pdf_with_repair(bytes_, {}, {});
    EXPECT_TRUE(opened.has_value());
    file_.emplace(std::move(*opened));
    resolver_.emplace(*file_->storage);
    auto page = ofd::pdf::get_page(*file_, 0);
    EXPECT_TRUE(page.has_value());
    page_.emplace(std::move(*page));
    ctx_ = std::make_unique<ofd::pdf2ofd::PageContext>(*resolver_, registry, report, options, services_);
    const ofd::pdf2ofd::PageFrame frame =
        ofd::pdf2ofd::page_frame(ofd::pdf2ofd::effective_page_box(**page_), (*page_)->rotate);
    ctx_->page_number = 1;
    ctx_->root_ref = ofd::pdf::PlainRef{1, 0};
    ctx_->base_ctm = frame.base_ctm;
    ctx_->page_width = frame.width;
    ctx_->page_height = frame.height;
    if (auto inherited = ofd::pdf::inherited_resources(**page_); inherited && *inherited)
      resources_.emplace(std::move(**inherited));
    if (auto raw = ofd::pdf2ofd::page_resources_dictionary(*resolver_, page_->ref)) {
      ofd::pdf2ofd::add_shading_entries(*raw, *resolver_, ctx_->shadings);
      ofd::pdf2ofd::add_ext_gstate_entries(*raw, *resolver_, ctx_->ext_gstates);
      ofd::pdf2ofd::add_color_space_entries(*raw, *resolver_, ctx_->color_spaces);
    }
    ofd::pdf2ofd::build_off_groups(*ctx_, page_->ref);
  }

  ofd::pdf2ofd::PageContext& ctx() { return *ctx_; }
  // The page's typed resources (null without).
  const ofd::pdf::Resources* resources() const { return resources_ ? &**resources_ : nullptr; }

  void run() {
    auto content = ofd::pdf::collect_content_operations((*page_)->contents->streams, *resolver_);
    ofd::pdf2ofd::interpret_content(*ctx_, content.ops, resources_ ? &**resources_ : nullptr, 0);
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& w : report.warnings) out.push_back(w.message);
    return out;
  }

  // The raster behind an image resource id, decoded.
  ofd::render::ImageData image(std::uint64_t resource_id) const {
    const std::string name = fmt::format("Doc_0/Res/Image_{}.png", resource_id);
    for (const auto& [path, data] : registry.package_files) {
      if (path != name) continue;
      auto decoded = ofd::render::decode_raster_image(*data);
      EXPECT_TRUE(decoded.has_value());
      if (decoded) return std::move(*decoded);
    }
    ADD_FAILURE() << "no image " << name;
    return {};
  }

  ofd::pdf2ofd::ResourceRegistry registry;
  ofd::pdf2ofd::ConversionReport report;
  ofd::pdf2ofd::Pdf2OfdOptions options;
  pdf2ofd_fixtures::RecordingServices recording;

 private:
  ofd::pdf2ofd::PageServices services_ = recording.view();
  std::vector<std::uint8_t> bytes_;
  std::optional<ofd::pdf::PdfFile> file_;
  std::optional<ofd::pdf::DocumentResolver> resolver_;
  std::optional<ofd::pdf::PageRc> page_;
  std::optional<ofd::pdf::MaybeRef<ofd::pdf::Resources>> resources_;
  std::unique_ptr<ofd::pdf2ofd::PageContext> ctx_;
};

// Fields written most significant bit first, with no alignment.
class BitWriter {
 public:
  BitWriter& put(std::uint64_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (used_ % 8 == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  std::uint64_t bit_count() const { return used_; }

 private:
  std::string bytes_;
  std::uint64_t used_ = 0;
};

// The bytes as hex digits, for ASCIIHex stream data.
inline std::string hex_of(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

}  // namespace shading_fixtures
