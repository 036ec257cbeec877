// The forms a converted package holds, read back from its XML parts as
// another reader would: every image placed by a CTM, no Gpts clip, Alpha a
// level 0..255 other than 1, no colour of one component without a colour
// space, no stroked path in a box of width or height 0, every clip an Area
// holding a Path with a Boundary, an Area CTM on every clip of an image, no
// TransFlag. The page draws an upright and a turned
// image under a clip, a translucent gray fill, a stroked horizontal and
// vertical line, a group in a blend mode (drawn as a raster image) and a
// stroked line annotation, and a tiling pattern copied onto the page.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/model/value_types.h"
#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"

namespace ofd::pdf2ofd::written_forms_test {
namespace {

using pdf2ofd_fixtures::build_pdf;
using pdf2ofd_fixtures::convert_with;
using pdf2ofd_fixtures::Obj;

// What a reader following the format would not draw as we do, one text
// per finding, with the part's path.
void check(const XmlElement& e, const std::string& where, std::vector<std::string>& faults) {
  const auto fault = [&](std::string_view what) { faults.push_back(where + ": <" + e.name + "> " + std::string(what)); };
  if (e.name == "Gpts") fault("a Gpts clip");
  if (e.name == "ImageObject" && !attr_text(e, "CTM")) fault("an image without CTM");
  // An image's clips lie in its Boundary's space: the CTM of its unit
  // square must not move them, so each Area has a CTM of its own.
  if (e.name == "ImageObject") {
    if (const XmlElement* clips = find_child(e, "Clips")) {
      for (const XmlElement& clip : clips->children) {
        const XmlElement* area = find_child(clip, "Area");
        if (area && !attr_text(*area, "CTM")) fault("a clip the image's CTM would move");
      }
    }
  }
  if (e.name == "Clips" && attr_text(e, "TransFlag")) fault("a TransFlag, which the standard's Clips lacks");
  if (auto alpha = attr_text(e, "Alpha")) {
    const auto level = parse_unsigned_list(*alpha);
    if (!level || level->size() != 1 || (*level)[0] > 255 || (*level)[0] == 1) fault("Alpha '" + std::string(*alpha) + "'");
  }
  if ((e.name == "FillColor" || e.name == "StrokeColor" || e.name == "Color") && !attr_text(e, "ColorSpace")) {
    if (auto value = attr_text(e, "Value")) {
      auto parts = parse_number_list(*value);
      if (parts && parts->size() == 1) fault("one component without a colour space");
    }
  }
  if (e.name == "PathObject" && attr_text(e, "Stroke") != "false") {
    if (auto box = attr_text(e, "Boundary")) {
      auto b = parse_box(*box);
      if (b && (b->w == 0 || b->h == 0)) fault("a stroked path in a flat box");
    }
  }
  if (e.name == "Clip") {
    const XmlElement* area = find_child(e, "Area");
    const XmlElement* path = area ? find_child(*area, "Path") : nullptr;
    if (!path || !attr_text(*path, "Boundary")) fault("a clip without Area, Path and Boundary");
  }
  for (const XmlElement& child : e.children) check(child, where, faults);
}

struct Census {
  std::vector<std::string> faults;
  std::size_t images = 0, clips = 0, alphas = 0, stroked = 0;
};

void count(const XmlElement& e, Census& c) {
  c.images += e.name == "ImageObject";
  c.clips += e.name == "Clip";
  c.alphas += e.name != "FillColor" && e.name != "StrokeColor" && attr_text(e, "Alpha").has_value();
  c.stroked += e.name == "PathObject" && attr_text(e, "Stroke") != "false";
  for (const XmlElement& child : e.children) count(child, c);
}

TEST(WrittenForms, AConvertedPackageHoldsTheFormsOtherReadersDraw) {
  const std::string content =
      "0 0 200 100 re W n "
      "q 60 0 0 30 10 10 cm /Im Do Q q 0 30 -60 0 150 10 cm /Im Do Q "
      "q /Half gs 0.5 g 10 50 40 30 re f Q "
      "0 G 2 w 10 95 m 190 95 l S 195 5 m 195 95 l S "
      "q /Mul gs 1 0 0 rg 100 40 40 40 re f Q "
      "/Pattern cs /P scn 160 20 30 30 re f";
  std::vector<Obj> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [6 0 R] /Resources << "
          "/XObject << /Im 5 0 R >> /Pattern << /P 7 0 R >> "
          "/ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> >> >> >>"},
      {4, "", content},
      {5, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
       std::string("\xff\x00\x00\x00\x00\xff", 6)},
      {6, "<< /Type /Annot /Subtype /Line /Rect [10 10 110 10] /L [10 10 110 10] /C [0 0 1] >>"},
      // A tiling pattern whose steps exceed the page: its cell, an image,
      // is copied onto the page, each copy clipped by the painted path.
      {7, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 1000 /YStep 1000 "
          "/Resources << /XObject << /Im 5 0 R >> >>",
       "q 10 0 0 10 0 0 cm /Im Do Q"},
  };
  const auto converted = convert_with(build_pdf(objects), Pdf2OfdOptions{});
  ASSERT_TRUE(converted.output.has_value()) << convert::display_convert_error(converted.output.error());
  auto parts = open_zip_package(converted.output->ofd);
  ASSERT_TRUE(parts.has_value());
  Census census;
  for (const auto& [path, bytes] : *parts) {
    if (!path.ends_with(".xml")) continue;
    auto root = parse_xml_dom(std::span<const std::uint8_t>(*bytes));
    ASSERT_TRUE(root.has_value()) << path;
    check(*root, path, census.faults);
    count(*root, census);
  }
  EXPECT_TRUE(census.faults.empty()) << ::testing::PrintToString(census.faults);
  // The page holds what the checks are about.
  EXPECT_GE(census.images, 4u) << "two images, the blend group's raster, the pattern's copy";
  EXPECT_GE(census.clips, 3u);
  EXPECT_GE(census.alphas, 1u);
  EXPECT_GE(census.stroked, 2u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::written_forms_test
