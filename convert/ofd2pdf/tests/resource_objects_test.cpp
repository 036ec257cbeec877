// The objects of images, transparency states, gradients and tiling
// patterns, written through the writer and read back with the project's
// PDF reader.
#include <gtest/gtest.h>

#include "convert/ofd2pdf/resources/encoded_image.h"
#include "convert/ofd2pdf/resources/ext_gstate.h"
#include "convert/ofd2pdf/resources/gradient_pattern.h"
#include "convert/ofd2pdf/resources/tiling_pattern.h"
#include "convert/ofd2pdf/tests/pdf_readback.h"

namespace ofd::ofd2pdf::resource_objects_test {
namespace {

using testing::ReadBack;
using testing::value_text;

// Writes through `body` with numbers from 10, then a minimal catalog.
ReadBack written(const std::function<void(PdfWriter&, ObjectNumbers&)>& body) {
  PdfWriter w;
  // Counting starts at 10, so objects that a body writes stay clear of the catalog's fixed number
  // 1, and the tests can name them by literal number.
  ObjectNumbers numbers(10);
  body(w, numbers);
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")));
  auto file = w.finish(PdfRef{1}, std::nullopt);
  // A failed finish marks the test failed but does not stop it; the ReadBack is then built from no
  // bytes.
  EXPECT_TRUE(file.has_value());
  return ReadBack(file ? std::move(*file) : std::vector<std::uint8_t>{});
}

render::ImageData pixels(std::vector<std::uint8_t> rgba, std::uint32_t w) {
  // Read before rgba is moved away on the next line. The length must be a multiple of 4 * w, and w
  // must not be 0: 8 bytes at width 2 give 8 / 4 / 2 = 1 row.
  auto h = static_cast<std::uint32_t>(rgba.size() / 4 / w);
  return render::new_image_data(std::move(rgba), w, h);
}

TEST(ImageXObject, MaskTakesTheNumberAfterItsImage) {
  // The alpha of 128 in the first pixel is what calls for a soft mask; the second image is opaque,
  // so it gets none.
  EncodedImage masked = encode_image_for_pdf("Im1", pixels({10, 20, 30, 128, 40, 50, 60, 255}, 2),
                                             std::nullopt);
  EncodedImage plain = encode_image_for_pdf("Im2", pixels({0, 0, 0, 255, 255, 255, 255, 255}, 2),
                                            std::nullopt);
  std::int32_t first = 0, second = 0;
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) {
    first = write_image_xobject(w, n, masked);
    second = write_image_xobject(w, n, plain);
  });
  EXPECT_EQ(first, 10);
  // The masked image took 10 and its mask 11, so the next image starts at 12.
  EXPECT_EQ(second, 12);
  pdf::Dictionary image = file.dict(10);
  EXPECT_EQ(testing::key_order(image),
            "Length Type Subtype Width Height BitsPerComponent ColorSpace SMask Filter");
  EXPECT_EQ(value_text(image, "ColorSpace"), "/DeviceRGB");
  EXPECT_EQ(value_text(image, "BitsPerComponent"), "8");
  EXPECT_EQ(value_text(image, "SMask"), "@11");
  // Alpha is split off: the image keeps three bytes a pixel, and object 11 holds the two alpha
  // values.
  EXPECT_EQ(file.inflated(10), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
  pdf::Dictionary mask = file.dict(11);
  EXPECT_EQ(testing::key_order(mask),
            "Length Type Subtype Width Height BitsPerComponent ColorSpace Filter");
  EXPECT_EQ(value_text(mask, "ColorSpace"), "/DeviceGray");
  EXPECT_EQ(file.inflated(11), (std::vector<std::uint8_t>{128, 255}));
  pdf::Dictionary bits = file.dict(12);
  EXPECT_EQ(value_text(bits, "BitsPerComponent"), "1");
  EXPECT_EQ(value_text(bits, "ColorSpace"), "/DeviceGray");
  EXPECT_EQ(value_text(bits, "SMask"), "<absent>");
  // Pure black and white pack to one bit a pixel from the high end: black 0, white 1, then six
  // zero bits to fill the row's byte.
  EXPECT_EQ(file.inflated(12), (std::vector<std::uint8_t>{0b01000000}));
}

TEST(ImageXObject, JpegIsStoredAsGiven) {
  EncodedImage e;
  e.name = "Im1";
  e.width = 3;
  e.height = 2;
  e.grey = true;
  // Only the JPEG start and end markers, with no frame header, so the width, height and colour
  // space can come only from the fields set above.
  e.data = JpegImageData{{0xFF, 0xD8, 0xFF, 0xD9}};
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) { write_image_xobject(w, n, e); });
  pdf::Dictionary d = file.dict(10);
  EXPECT_EQ(testing::key_order(d),
            "Length Type Subtype Width Height BitsPerComponent ColorSpace Filter");
  EXPECT_EQ(value_text(d, "Filter"), "/DCTDecode");
  EXPECT_EQ(value_text(d, "ColorSpace"), "/DeviceGray");
  EXPECT_EQ(file.stream_data(10), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
}

TEST(ExtGState, CarriesBothAlphas) {
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) {
    EXPECT_EQ(write_ext_gstate(w, n, {128.0f / 255, 128.0f / 255}), 10);
    EXPECT_EQ(write_ext_gstate(w, n, {0.25f, 1}), 11);
  });
  EXPECT_EQ(pdf_value_text(PdfDict().set("ca", PdfValue::real(128.0f / 255))),
            "<< /ca 0.5019608 >>");
  EXPECT_EQ(testing::key_order(file.dict(10)), "Type ca CA");
  // The two alphas differ in object 11, so a swap of ca (fill) and CA (stroke) would show here; in
  // object 10 they are equal and it would not.
  EXPECT_EQ(value_text(file.dict(11), "ca"), "0.25");
  EXPECT_EQ(value_text(file.dict(11), "CA"), "1");
}

render::GradientStop stop(float pos, float r, float g, float b, float a = 1) {
  return {pos, render::Rgba{r, g, b, a}};
}

struct StopCase {
  const char* what;
  std::vector<render::GradientStop> stops;
  std::vector<ColorStop> expected;
};

// The expected lists must reach from 0 to 1, so a first stop after 0 or a last one before 1 is
// copied to that end. Stops at -0.5 and 1.5 already reach past both ends and get no copies; their
// channels 2 and -1 become 1 and 0. The two stops at 0.5 must keep their order, as together they
// make a sharp change from red to green.
const StopCase kStopCases[] = {
    {"inner stops get copies at both ends",
     {stop(0.2f, 1, 0, 0), stop(0.8f, 0, 0, 1)},
     {{0, 1, 0, 0}, {0.2f, 1, 0, 0}, {0.8f, 0, 0, 1}, {1, 0, 0, 1}}},
    {"one stop at 0 gets a copy at 1", {stop(0, 0, 1, 0)}, {{0, 0, 1, 0}, {1, 0, 1, 0}}},
    {"no stops are black to black", {}, {{0, 0, 0, 0}, {1, 0, 0, 0}}},
    {"sorted by position, equal positions in given order",
     {stop(1, 0, 0, 1), stop(0.5f, 1, 0, 0), stop(0, 0, 0, 0), stop(0.5f, 0, 1, 0)},
     {{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {0.5f, 0, 1, 0}, {1, 0, 0, 1}}},
    {"channels clamped, alpha dropped, positions outside 0..1 kept",
     {stop(-0.5f, 2, -1, 0.5f, 0.1f), stop(1.5f, 0, 0, 0)},
     {{-0.5f, 1, 0, 0.5f}, {1.5f, 0, 0, 0}}},
    {"a NaN position counts as 0", {stop(std::nanf(""), 1, 1, 1), stop(1, 0, 0, 0)},
     {{0, 1, 1, 1}, {1, 0, 0, 0}}},
};

TEST(GradientStops, NormalisedForTheFunctions) {
  for (const StopCase& c : kStopCases) EXPECT_EQ(function_stops(c.stops), c.expected) << c.what;
}

TEST(GradientPattern, LinearWithFourStopsStitchesThreeFunctions) {
  // The last value is the page height in millimetres, needed because PDF counts y upwards: y = 20
  // lies 277 mm above the bottom edge.
  GradientPatternEntry entry{"P1", render::paint::Linear{{10, 20}, {110, 20},
                                                         {stop(0.2f, 1, 0, 0), stop(0.8f, 0, 0, 1)}},
                             297};
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) {
    EXPECT_EQ(write_gradient_pattern(w, n, entry), 10);
    EXPECT_EQ(n.peek(), 16);  // pattern, shading, three pieces, the stitching function
  });
  pdf::Dictionary pattern = file.dict(10);
  EXPECT_EQ(testing::key_order(pattern), "Type PatternType Shading");
  EXPECT_EQ(value_text(pattern, "PatternType"), "2");
  EXPECT_EQ(value_text(pattern, "Shading"), "@11");
  pdf::Dictionary shading = file.dict(11);
  EXPECT_EQ(testing::key_order(shading), "ColorSpace Function ShadingType Coords Extend");
  EXPECT_EQ(value_text(shading, "ShadingType"), "2");
  EXPECT_EQ(value_text(shading, "Function"), "@15");
  // x * 72/25.4 and (297 - y) * 72/25.4.
  EXPECT_EQ(value_text(shading, "Coords"), "[28.346457, 785.19684, 311.81104, 785.19684]");
  EXPECT_EQ(value_text(shading, "Extend"), "[true, true]");
  // The stops become 0, 0.2, 0.8 and 1, so the outer pieces hold one colour and only the middle
  // one runs from red to blue.
  const char* pieces[][2] = {{"[1, 0, 0]", "[1, 0, 0]"},
                             {"[1, 0, 0]", "[0, 0, 1]"},
                             {"[0, 0, 1]", "[0, 0, 1]"}};
  for (int i = 0; i < 3; ++i) {
    pdf::Dictionary f = file.dict(12 + i);
    EXPECT_EQ(testing::key_order(f), "FunctionType Domain Range C0 C1 N");
    EXPECT_EQ(value_text(f, "FunctionType"), "2");
    EXPECT_EQ(value_text(f, "C0"), pieces[i][0]) << i;
    EXPECT_EQ(value_text(f, "C1"), pieces[i][1]) << i;
  }
  pdf::Dictionary stitch = file.dict(15);
  EXPECT_EQ(testing::key_order(stitch), "FunctionType Domain Range Functions Bounds Encode");
  EXPECT_EQ(value_text(stitch, "Functions"), "[@12, @13, @14]");
  // Only the inner stops are bounds; 0 and 1 are the ends of the domain. Encode then stretches
  // each interval over its piece's own 0 to 1: position 0.5 falls at (0.5 - 0.2) / 0.6 = 0.5 of
  // the middle piece.
  EXPECT_EQ(value_text(stitch, "Bounds"), "[0.2, 0.8]");
  EXPECT_EQ(value_text(stitch, "Encode"), "[0, 1, 0, 1, 0, 1]");
}

TEST(GradientPattern, RadialWithOneStopHasOneFunction) {
  // The single stop is copied to 1, which leaves one interval and so no stitching function:
  // pattern 10, shading 11, function 12. The page is 25.4 mm high, which is 72 points, so y = 0
  // becomes 72 and the radius 12.7 becomes 36.
  GradientPatternEntry entry{"P2", render::paint::Radial{{0, 0}, {25.4, 0}, 12.7, {stop(0, 0, 1, 0)}},
                             25.4};
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) {
    write_gradient_pattern(w, n, entry);
    EXPECT_EQ(n.peek(), 13);
  });
  pdf::Dictionary shading = file.dict(11);
  EXPECT_EQ(value_text(shading, "ShadingType"), "3");
  EXPECT_EQ(value_text(shading, "Function"), "@12");
  // Start circle x, y, r, then end circle x, y, r; the start radius is 0.
  EXPECT_EQ(value_text(shading, "Coords"), "[0, 72, 0, 72, 72, 36]");
  EXPECT_EQ(value_text(file.dict(12), "C1"), "[0, 1, 0]");
}

TEST(TilingPattern, ContentDrawsTheCellImage) {
  TilingPatternEntry entry{"P3", "Im2", 16, 16, {1, 0, 0, -1, 28.346457f, 813.5433f}};
  // PDF draws an image with its top at y = 1, which this matrix sends to -16 + 16 = 0, the cell's
  // first row. The pattern matrix flips y again, so the picture ends upright; dropping either flip
  // alone would turn it over.
  EXPECT_EQ(tiling_pattern_content(entry), "q 16.0000 0 0 -16.0000 0 16.0000 cm /Im2 Do Q");
  ReadBack file = written([&](PdfWriter& w, ObjectNumbers& n) {
    // Object 42 is not written in this file; the test checks only that Resources refers to it
    // under the name the content draws, Im2.
    EXPECT_EQ(write_tiling_pattern(w, n, entry, PdfRef{42}), 10);
  });
  pdf::Dictionary d = file.dict(10);
  EXPECT_EQ(testing::key_order(d),
            "Length Type PatternType PaintType TilingType BBox XStep YStep Matrix Resources");
  EXPECT_EQ(value_text(d, "BBox"), "[0, 0, 16, 16]");
  // The step equals the cell's width, so neighbouring tiles meet without gap or overlap.
  EXPECT_EQ(value_text(d, "XStep"), "16");
  EXPECT_EQ(value_text(d, "Matrix"), "[1, 0, 0, -1, 28.346457, 813.5433]");
  EXPECT_EQ(value_text(d, "Resources"), "</XObject=</Im2=@42>>");
  // The content is stored uncompressed, so the raw stream can be compared as text.
  EXPECT_EQ(testing::text_of(file.stream_data(10)), tiling_pattern_content(entry));
}

}  // namespace
}  // namespace ofd::ofd2pdf::resource_objects_test
