// A long generated document (long_document_pdf.h: 1000 A4 pages of text in
// one embedded TrueType subset, a few paths and one image on every page)
// converted and read back by our reader: every page there, in order, with
// its text, its paths and the image; the font and the image stored once
// and referred to from every page; the package sound for outside tools.
// The speed, size and memory of this conversion are measured in
// bench/pdf2ofd_document_bench.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "convert/pdf2ofd/tests/long_document_pdf.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"

namespace ofd::pdf2ofd::long_document_test {
namespace {

// What one read-back page holds.
struct PageTally {
  std::size_t paths = 0, images = 0, characters = 0;
  std::set<std::uint64_t> fonts, image_resources;
  std::set<long> baselines;  // of the text codes, in µm
};

void tally(const std::vector<PageObject>& objects, PageTally& t) {
  for (const PageObject& object : objects) {
    if (const auto* block = std::get_if<PageBlock>(&object)) {
      tally(block->objects, t);
    } else if (std::holds_alternative<PathObject>(object)) {
      ++t.paths;
    } else if (const auto* text = std::get_if<TextObject>(&object)) {
      if (text->font) t.fonts.insert(*text->font);
      // A line may be cut into several codes, each with a step for every
      // character after its first or none (the font's advances).
      for (const TextCode& code : text->text_codes) {
        if (text->props.boundary)
          t.baselines.insert(std::lround((text->props.boundary->y + code.y) * 1000));
        t.characters += code.text.size();
        EXPECT_TRUE(!code.delta_x || code.delta_x->size() + 1 == code.text.size()) << code.text;
      }
    } else if (const auto* image = std::get_if<ImageObject>(&object)) {
      ++t.images;
      if (image->resource_id) t.image_resources.insert(*image->resource_id);
    }
  }
}

TEST(LongDocument, ConvertsWholeWithItsFontAndImageStoredOnce) {
  constexpr int kPages = 1000;
  const auto pdf = long_document_pdf::make(kPages);
  if (!pdf) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) not found: no font to embed";
  const auto converted = pdf2ofd_fixtures::convert_with(pdf->bytes, Pdf2OfdOptions{});
  ASSERT_TRUE(converted.output.has_value());
  const Pdf2OfdOutput& out = *converted.output;
  EXPECT_EQ(out.report.pages, static_cast<std::uint64_t>(kPages));
  for (const ConversionWarning& w : out.report.warnings) ADD_FAILURE() << w.message;

  const OfdPackage package = pdf2ofd_fixtures::read_back(out);
  ASSERT_EQ(package.documents.size(), 1u);
  const OfdDocument& doc = package.documents[0];
  ASSERT_EQ(doc.root.pages.size(), static_cast<std::size_t>(kPages));

  // The font and the image: one resource each, one file each.
  ASSERT_TRUE(doc.public_res && doc.public_res->fonts.size() == 1u);
  ASSERT_TRUE(doc.document_res && doc.document_res->multimedias.size() == 1u);
  std::size_t font_files = 0, image_files = 0;
  for (const auto& [path, buffer] : package.parts) {
    font_files += path.ends_with(".ttf") || path.ends_with(".otf");
    image_files += path.ends_with(".png") || path.ends_with(".jpg");
  }
  EXPECT_EQ(font_files, 1u);
  EXPECT_EQ(image_files, 1u);

  // Every page: the three paths, the heading and the lines, the image, all
  // referring to those two resources; all the characters shown.
  ASSERT_TRUE(doc.public_res->fonts[0].id && doc.document_res->multimedias[0].id);
  const std::uint64_t font_id = *doc.public_res->fonts[0].id;
  const std::uint64_t image_id = *doc.document_res->multimedias[0].id;
  std::size_t characters = 0;
  std::set<std::string> page_files;
  for (std::size_t n = 0; n < doc.root.pages.size(); ++n) {
    const OfdPage& page = doc.root.pages[n];
    ASSERT_FALSE(page.unread) << "page " << n + 1 << ": " << *page.unread;
    ASSERT_TRUE(page.base_loc);
    page_files.insert(*page.base_loc);
    ASSERT_TRUE(page.area && page.area->physical_box);
    EXPECT_NEAR(page.area->physical_box->w, 595 * 25.4 / 72, 1e-9);
    PageTally t;
    for (const Layer& layer : page.layers) {
      for (const PageBlock& block : layer.blocks) tally(block.objects, t);
    }
    EXPECT_EQ(t.paths, 3u) << "page " << n + 1;
    EXPECT_EQ(t.baselines.size(), static_cast<std::size_t>(long_document_pdf::kLinesPerPage + 1))
        << "page " << n + 1;
    EXPECT_EQ(t.images, 1u) << "page " << n + 1;
    EXPECT_EQ(t.fonts, std::set<std::uint64_t>{font_id}) << "page " << n + 1;
    EXPECT_EQ(t.image_resources, std::set<std::uint64_t>{image_id}) << "page " << n + 1;
    characters += t.characters;
  }
  EXPECT_EQ(page_files.size(), static_cast<std::size_t>(kPages));
  EXPECT_EQ(characters, pdf->characters);
  EXPECT_EQ(pdf2ofd_fixtures::outside_check(out.ofd), "");
}

}  // namespace
}  // namespace ofd::pdf2ofd::long_document_test
