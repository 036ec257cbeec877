// Images end to end: small PDF files written here, converted by the real
// conversion, and the package read back: the image objects placed, the
// resources filed and the pixels of the files they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codecs/tests/jbig2_test_streams.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/package/part_map.h"
#include "pdf/filters/decoder_hooks.h"
#include "pdf/tests/ccitt_tiff_fixture.h"
#include "render/image/image_decode.h"
#include "testsupport/jpeg_encode.h"
#include "testsupport/test_pdf_builder.h"

namespace image_conversion_test {

using ofd::ImageObject;
using ofd::OfdPackage;
using ofd::PageBlock;
using ofd::PageObject;
using pdf2ofd_fixtures::Obj;

using Rgba = std::array<int, 4>;

// An image object as the converted page holds it, joined to the file its resource id leads to. If
// no file is found, ext and file stay empty and pixels is unset; if the file is found but does not
// decode, only pixels is unset. A test can so tell a missing object, a missing file and an
// undecodable file apart.
struct Placed {
  ImageObject object;
  std::string ext;
  std::vector<std::uint8_t> file;
  std::optional<ofd::render::ImageData> pixels;  // decoded file
};

// What a test gets back from one conversion. There is one entry in pages for each page read back,
// and an empty entry is a page without images; pages itself stays empty when the conversion gave
// no output. Tests therefore assert the page count before they take an empty page as proof that an
// image was dropped.
struct Result {
  std::vector<std::vector<Placed>> pages;
  std::vector<std::string> warnings;
  // Two independent counts: images is what the converter says of itself, image_files is counted
  // from the paths in the package read back. Tests on shared resources compare both with the same
  // number.
  std::uint64_t images = 0;       // the report's count
  std::size_t image_files = 0;    // image files in the package
};

// The bytes are taken as int so that values above 127 can be listed, and pushed one at a time so
// that a 0 byte is kept; building the string from a C literal would end it at the first 0.
std::string bin(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string str(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Builds the PDF, converts it and reads the package back, then joins each image object to its
// file. A failing conversion is reported with EXPECT, since gtest's ASSERT macros return without a
// value and cannot stand in a function that returns a Result; the early return then hands the
// caller empty pages.
Result convert(const std::vector<Obj>& objects) {
  Result out;
  auto converted = pdf2ofd_fixtures::convert_with(pdf2ofd_fixtures::build_pdf(objects), {});
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  // Warnings and the report's count are taken before the package is read back, so they are there
  // for the test even if the package turns out to hold no document.
  for (const auto& w : converted.output->report.warnings) out.warnings.push_back(w.message);
  out.images = converted.output->report.images;
  const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  if (package.documents.empty()) return out;
  for (const auto& [path, part] : package.parts)
    if (path.find("Res/Image_") != std::string::npos) ++out.image_files;
  for (const auto& page : package.documents[0].root.pages) {
    std::vector<Placed> placed;
    for (const auto& layer : page.layers)
      for (const PageBlock& block : layer.blocks)
        for (const PageObject& object : block.objects) {
          // Only objects that stand directly in a layer's block are looked at. An image inside a
          // nested PageBlock would not be collected, and a count that expects it would fail.
          const auto* image = std::get_if<ImageObject>(&object.variant());
          if (image == nullptr) continue;
          Placed p{*image, "", {}, std::nullopt};
          // The object does not say what kind of file it has, so both names are tried. The loop
          // does not stop at the first hit: if both files existed, ext and file would be those of
          // the jpg.
          for (const char* ext : {"png", "jpg"}) {
            auto part = ofd::find_part(package.parts,
                                       fmt::format("Doc_0/Res/Image_{}.{}", *image->resource_id, ext));
            if (!part) continue;
            p.ext = ext;
            p.file.assign(part->begin(), part->end());
            // The stored bytes are kept even when they do not decode, so a test can compare the
            // file itself as well as its pixels.
            if (auto decoded = ofd::render::decode_raster_image(p.file)) p.pixels = std::move(*decoded);
          }
          // The object is recorded whether or not a file was found for it, so the number of
          // objects on a page never depends on the files.
          placed.push_back(std::move(p));
        }
    out.pages.push_back(std::move(placed));
  }
  return out;
}

// One page with the image XObject /Im (object 5, `dict` and `data`) drawn
// by `content`, further objects from 6.
std::vector<Obj> image_page(const std::string& dict, const std::string& data,
                            const std::string& content = "q 20 0 0 10 0 0 cm /Im Do Q",
                            const std::vector<Obj>& more = {}, const std::string& resources = "",
                            bool flate = false) {
  // The resources text is spliced into the page's resource dictionary beside XObject, so it must
  // consist of whole entries such as "/ColorSpace << ... >>". The tests use it for colour spaces,
  // graphics states and properties.
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 5 0 R >> " + resources + " >>", content);
  // The dictionary text is given without its enclosing brackets because the object has a stream.
  // Cases that write their own /Filter pass data already encoded and leave flate false; setting it
  // as well would encode the data a second time.
  objects.push_back({5, "/Type /XObject /Subtype /Image " + dict, data, flate});
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

// Groups the decoded bytes by four, as red, green, blue, alpha, row by row. An image that was not
// decoded gives an empty list, so callers check the size before they index or compare, or else an
// empty list could pass for a match.
std::vector<Rgba> pixels_of(const Placed& p) {
  std::vector<Rgba> out;
  if (!p.pixels) return out;
  const auto& px = p.pixels->pixels;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) out.push_back({px[i], px[i + 1], px[i + 2], px[i + 3]});
  return out;
}

// The only image of a one-page conversion.
std::optional<Placed> only_image(const Result& r) {
  // Anything but exactly one page with exactly one image gives nothing, so one ASSERT on the
  // result covers a failed conversion, a dropped image and an image placed twice.
  if (r.pages.size() != 1 || r.pages[0].size() != 1) return std::nullopt;
  return r.pages[0][0];
}

// The tolerance is inclusive and holds for each channel by itself, alpha included. It is meant for
// pictures that went through JPEG, which is lossy; the sample path is compared exactly.
bool near_rgba(const Rgba& a, const Rgba& b, int tolerance) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

std::string rgba_text(const std::vector<Rgba>& px) {
  std::string s;
  for (const Rgba& p : px) s += fmt::format("({} {} {} {}) ", p[0], p[1], p[2], p[3]);
  return s;
}

// kClear is black with alpha 0, and it is compared in all four channels: an unpainted stencil
// pixel must have the colour 0 as well as the alpha 0. A colour-keyed pixel, by contrast, keeps
// its own colour under alpha 0, as the cases with white at alpha 0 show.
constexpr Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};
constexpr Rgba kRed{255, 0, 0, 255};

// Twelve all-white Group 4 rows of 100 pixels (twelve V0 codes), then EOFB.
const std::string kTwelveWhiteRows("\xff\xf0\x01\x00\x10", 5);

// ---- the sample path: one table of images and the pixels they become ----

TEST(ImageConversion, SamplePathPixels) {
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    bool flate;
    // Only a prefix is compared, so the fax cases can list two pixels of an image that has 1200.
    std::vector<Rgba> expected;  // the first pixels, row by row
    // Cases that leave this out draw /Im, the image built from dict and data. The inline image
    // cases replace it, and then dict and data only fill object 5, which is never drawn.
    std::string content = "q 20 0 0 10 0 0 cm /Im Do Q";
  };
  const std::string gray = "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ";
  // The one-bit cases are easiest to check in binary. In the padding case the first row is 0x80
  // 0x3F, 10000000 00111111: ten samples are one white and nine black, and the six 1 bits left
  // over are padding that must not leak into row two. 0x50 is 0101 0000, so four samples are 0 1 0
  // 1: a stencil paints the first and third, and with Decode [1 0] the second and fourth. 0x1B is
  // 00 01 10 11, the four two-bit greys 0, 85, 170 and 255.
  const std::vector<Case> cases = {
      {"8-bit grey", gray, bin({0x00, 0xFF}), false, {kBlack, kWhite}},
      {"8-bit grey, Decode [1 0] inverts",
       gray + "/Decode [1 0]",
       bin({0x00, 0xFF}),
       false,
       {kWhite, kBlack}},
      {"1-bit rows of width 10 take 2 bytes each, padding never read",
       "/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
       bin({0x80, 0x3F, 0x00, 0x40}),
       false,
       {kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack,
        kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite}},
      {"1-bit rows cut short: the samples past the data read as 0, black",
       "/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
       bin({0xFF, 0xC0, 0xFF}),
       false,
       {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
        kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack, kBlack}},
      {"1-bit grey with a colour key: the keyed samples are transparent",
       "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1]",
       bin({0x50}),
       false,
       {kBlack, {255, 255, 255, 0}, kBlack, {255, 255, 255, 0}}},
      {"1-bit Flate, Decode [1 0]: inverted once",
       "/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
       bin({0xF0}),
       true,
       {kBlack, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite, kWhite}},
      {"1-bit unfiltered, Decode [1 0]: inverted once",
       "/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
       bin({0xF0}),
       false,
       {kBlack, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite, kWhite}},
      {"stencil paints its 0 bits in the fill colour",
       "/Width 4 /Height 1 /ImageMask true",
       bin({0x50}),
       false,
       {kRed, kClear, kRed, kClear},
       "1 0 0 rg q 20 0 0 10 0 0 cm /Im Do Q"},
      {"stencil, Flate, BitsPerComponent 1, Decode [1 0] paints its 1 bits",
       "/Width 4 /Height 1 /ImageMask true /BitsPerComponent 1 /Decode [1 0]",
       bin({0x50}),
       true,
       {kClear, kBlack, kClear, kBlack}},
      {"stencil without BitsPerComponent, Decode [1 0] paints its 1 bits",
       "/Width 4 /Height 1 /ImageMask true /Decode [1 0]",
       bin({0x50}),
       true,
       {kClear, kBlack, kClear, kBlack}},
      {"fax stencil, BlackIs1 false: the white rows stay clear",
       "/Width 100 /Height 12 /ImageMask true /Filter /CCITTFaxDecode "
       "/DecodeParms << /K -1 /Columns 100 >>",
       kTwelveWhiteRows,
       false,
       {kClear, kClear}},
      {"fax stencil, BlackIs1 true: white pixels read as 0 samples and are painted",
       "/Width 100 /Height 12 /ImageMask true /Filter /CCITTFaxDecode "
       "/DecodeParms << /K -1 /Columns 100 /BlackIs1 true >>",
       kTwelveWhiteRows,
       false,
       {kBlack, kBlack}},
      {"fax stencil, BitsPerComponent 1, Decode [1 0]: inverted once, painted",
       "/Width 100 /Height 12 /ImageMask true /BitsPerComponent 1 /Decode [1 0] "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100 >>",
       kTwelveWhiteRows,
       false,
       {kBlack, kBlack}},
      {"fax stencil without BitsPerComponent, Decode [1 0]: inverted once, painted",
       "/Width 100 /Height 12 /ImageMask true /Decode [1 0] "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100 >>",
       kTwelveWhiteRows,
       false,
       {kBlack, kBlack}},
      {"fax grey image: white",
       "/Width 100 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 1 "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100 >>",
       kTwelveWhiteRows,
       false,
       {kWhite, kWhite}},
      {"fax grey image, Decode [1 0]: inverted once",
       "/Width 100 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 100 >>",
       kTwelveWhiteRows,
       false,
       {kBlack, kBlack}},
      {"Indexed: indexes past the lookup's last entry show that entry",
       "/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF00>]",
       bin({0, 1, 2, 3}),
       false,
       {kRed, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}},
      {"Indexed, 4 bits, Mask [2 3] makes indexes 2 and 3 transparent",
       "/Width 4 /Height 1 /BitsPerComponent 4 /Mask [2 3] "
       "/ColorSpace [/Indexed /DeviceGray 3 <004080FF>]",
       bin({0x01, 0x23}),
       false,
       {{0, 0, 0, 255}, {64, 64, 64, 255}, {128, 128, 128, 0}, {255, 255, 255, 0}}},
      {"RGB, Mask [0 0 0 0 0 0] clears pure black",
       "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
       bin({0, 0, 0, 255, 0, 0}),
       false,
       {{0, 0, 0, 0}, kRed}},
      {"RGB keyed in one row, not in the next: each row starts opaque",
       "/Width 1 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 0 0 0 0 0]",
       bin({0, 0, 0, 255, 0, 0}),
       false,
       {{0, 0, 0, 0}, kRed}},
      {"grey with three key pairs: the key is ignored",
       gray + "/Mask [0 0 0 0 0 0]",
       bin({0x00, 0xFF}),
       false,
       {kBlack, kWhite}},
      {"CMYK",
       "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
       bin({0, 255, 255, 0, 0, 0, 0, 255}),
       false,
       {kRed, kBlack}},
      {"16-bit grey reads the high byte",
       "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray",
       bin({0x12, 0x34, 0xFF, 0x00}),
       false,
       {{0x12, 0x12, 0x12, 255}, kWhite}},
      {"2-bit grey scales 0..3 to 0..255",
       "/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray",
       bin({0x1B}),
       false,
       {kBlack, {85, 85, 85, 255}, {170, 170, 170, 255}, kWhite}},
      {"Separation through its tint transform",
       "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceRGB "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]",
       bin({0, 255}),
       false,
       {kWhite, kRed}},
      {"DeviceN of five colourants passes five inputs",
       "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B /C /D /E] "
       "/DeviceGray 6 0 R]",
       bin({10, 20, 30, 40, 255}),
       false,
       {kWhite}},
      {"truncated data reads as 0", gray, bin({0xFF}), false, {kWhite, kBlack}},
      {"inline image, resource colour space",
       "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
       bin({0}),
       false,
       {kRed, {0, 255, 0, 255}},
       "q 20 0 0 10 0 0 cm BI /W 2 /H 1 /CS /P /BPC 8 ID " + bin({0, 1}) + "\nEI Q"},
      {"inline image, 1 bit, Decode [1 0]: inverted once",
       "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
       bin({0}),
       false,
       {kBlack, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite, kWhite},
       "q 20 0 0 10 0 0 cm BI /W 8 /H 1 /CS /G /BPC 1 /D [1 0] ID " + bin({0xF0}) + "\nEI Q"},
  };
  // The last input alone decides: { 5 1 roll pop pop pop pop } leaves E.
  const Obj tint5{6,
                  "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1]",
                  "{ 5 1 roll pop pop pop pop }"};
  // Every case gets the same object 6 and the same colour space /P, though only the DeviceN case
  // uses the first and one inline image the second. /P is a two-entry palette, 0 red and 1 green,
  // which is why the inline samples 0 and 1 come out in those colours.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = convert(image_page(c.dict, c.data, c.content, {tint5},
                                        "/ColorSpace << /P [/Indexed /DeviceRGB 1 <FF000000FF00>] >>",
                                        c.flate));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed) << fmt::format("{} pages", r.pages.size());
    // Whatever filter the source had, an image whose samples were read is written as a PNG. Only
    // the JPEG test below expects a file kept as it came.
    EXPECT_EQ(placed->ext, "png");
    const std::vector<Rgba> px = pixels_of(*placed);
    // This has to be an ASSERT: the next check takes an iterator expected.size() pixels into px,
    // which would run past the end of a shorter picture.
    ASSERT_GE(px.size(), c.expected.size());
    EXPECT_EQ(std::vector<Rgba>(px.begin(), px.begin() + c.expected.size()), c.expected)
        << rgba_text(px);
  }
}

// Separation and DeviceN images convert each distinct sample once and keep
// its colour: every pixel must still be the colour of its own sample, for
// one component (each value, in both orders), for two (pairs of values
// near the ends of a byte, each twice), and for nine (more than a sample
// key holds).
TEST(ImageConversion, TintImagesGiveEachSampleItsColour) {
  struct Row {
    const char* what;
    std::string space;
    Obj tint;
    std::uint32_t components;
    std::vector<std::vector<int>> samples;
    // The tint transforms end in DeviceGray, so one number stands for red, green and blue. It is
    // the value the PostScript function gives, scaled to a byte: for "1 exch sub" a sample of 3
    // gives 1 - 3/255, which is 252.
    std::vector<int> gray;  // expected per sample
  };
  std::vector<std::vector<int>> ramp;
  std::vector<int> inverted;
  // The first pass runs 0 to 255 and the second 255 to 0, 512 pixels in all. Each value so comes
  // once as new and once as already seen, with other neighbours on the way back, and a colour kept
  // under the wrong sample would show.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 256; ++i) {
      const int v = pass == 0 ? i : 255 - i;
      ramp.push_back({v});
      inverted.push_back(255 - v);
    }
  // Every pair of a few values near the ends of a byte, twice, the second
  // time in the opposite order.
  std::vector<std::vector<int>> pairs;
  // Eight values give 64 ordered pairs. They include pairs that differ only in order or by one,
  // such as (0, 1), (1, 0) and (1, 1), which a careless joining of two samples into one key would
  // confuse.
  const int ends[] = {0, 1, 2, 3, 127, 128, 254, 255};
  for (int a : ends)
    for (int b : ends) pairs.push_back({a, b});
  // The size is read once, before the first push, so the loop walks back over the original 64
  // pairs and ends with 128. Pushing an element of the same vector is allowed: push_back must cope
  // with a reference into its own storage.
  for (std::size_t i = pairs.size(); i-- > 0;) pairs.push_back(pairs[i]);
  std::vector<int> differences;
  // Computed after the pairs were doubled, so that the lists stay index for index. The function
  // "sub abs" gives the same numbers: (254, 2) becomes 252.
  for (const auto& p : pairs) differences.push_back(std::abs(p[0] - p[1]));
  std::vector<std::vector<int>> nines;
  std::vector<int> firsts;
  // The first component follows i * 53 and the other eight share i * 37, both modulo 256: for i =
  // 7 the sample is 115 followed by eight times 3. Eight pops leave only the first input on the
  // stack, so 115 is the grey expected. As 53 is odd, the twelve first components all differ.
  for (int i = 0; i < 12; ++i) {
    std::vector<int> sample(9, (i * 37) % 256);
    sample[0] = (i * 53) % 256;
    nines.push_back(sample);
    firsts.push_back(sample[0]);
  }
  // Repeats the fourth sample, 159 followed by eight times 111, at the end of the row, so that a
  // sample too long for a key is also met a second time, far from its first use.
  nines.push_back(nines[3]);
  firsts.push_back(firsts[3]);
  const Row rows[] = {
      {"one component", "[/Separation /Spot /DeviceGray 6 0 R]",
       {6, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 exch sub }"}, 1, ramp, inverted},
      {"two components", "[/DeviceN [/A /B] /DeviceGray 6 0 R]",
       {6, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ sub abs }"}, 2, pairs, differences},
      {"nine components", "[/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceGray 6 0 R]",
       {6, "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1]",
        "{ pop pop pop pop pop pop pop pop }"},
       9, nines, firsts},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string data;
    // The image is one row of 8-bit components, so the samples follow one another with no row
    // padding, whatever the number of components.
    for (const auto& sample : r.samples)
      for (int v : sample) data.push_back(static_cast<char>(v));
    const Result result = convert(image_page(
        fmt::format("/Width {} /Height 1 /BitsPerComponent 8 /ColorSpace {}", r.samples.size(), r.space),
        data, "q 20 0 0 10 0 0 cm /Im Do Q", {r.tint}));
    const auto placed = only_image(result);
    ASSERT_TRUE(placed);
    const std::vector<Rgba> px = pixels_of(*placed);
    // The sizes must match exactly, as the loop indexes samples and expected greys by pixel
    // number.
    ASSERT_EQ(px.size(), r.samples.size());
    for (std::size_t i = 0; i < px.size(); ++i)
      EXPECT_EQ(px[i], (Rgba{r.gray[i], r.gray[i], r.gray[i], 255})) << "pixel " << i;
  }
}

// Fax coding is bilevel: whatever colour space the image names, its pixels
// are one grey sample each (a name that resolves to nothing would read
// three bits a pixel as RGB, and a mostly white scan came out white).
TEST(ImageConversion, FaxImagesAreGreyWhateverTheirSpace) {
  // One byte for a pixel here, 0x00 black and 0xFF white. The first row has a black pixel at every
  // fourth place, the second a run of five at its left edge, so a reader that took several bits
  // for one pixel would move or lose the black ones.
  ccitt_fixture::Image img{16, 2, std::vector<std::uint8_t>(32, 0xFF)};
  for (std::uint32_t x = 0; x < 16; ++x) img.pixels[x] = x % 4 == 0 ? 0x00 : 0xFF;
  for (std::uint32_t x = 0; x < 16; ++x) img.pixels[16 + x] = x < 5 ? 0x00 : 0xFF;
  const std::string data = str(ccitt_fixture::encode(img, ccitt_fixture::Scheme::G4).data);
  // The expected pixels come from the picture before encoding, and the same list serves each
  // colour space: the space named must make no difference at all.
  std::vector<Rgba> expected;
  for (std::uint8_t v : img.pixels) expected.push_back(v == 0 ? kBlack : kWhite);
  // A device space, two calibrated forms, a name that is defined nowhere and a space of three
  // components. The last two are those where going by the dictionary would give a wrong number of
  // bits for a pixel.
  const char* const spaces[] = {"/CalGray", "/DeviceGray", "[/CalGray << /WhitePoint [1 1 1] >>]",
                                "/NoSuchSpace", "/DeviceRGB"};
  for (const char* space : spaces) {
    SCOPED_TRACE(space);
    const Result r = convert(image_page(
        fmt::format("/Width 16 /Height 2 /BitsPerComponent 1 /ColorSpace {} /Filter /CCITTFaxDecode "
                    "/DecodeParms << /K -1 /Columns 16 /Rows 2 >>",
                    space),
        data));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    EXPECT_EQ(pixels_of(*placed), expected) << rgba_text(pixels_of(*placed));
  }
}

// ---- predictors: every (filter, predictor) pair undone exactly once ----

std::string png_predict(const std::string& rows, std::size_t row_bytes, std::size_t bpp, int tag_of_row) {
  // Applies the PNG row filters that a PDF predictor of 10 or more stands for: each row is written
  // as a tag byte and then its bytes less their prediction. A tag_of_row of 0 to 4 is used for
  // every row; a negative one takes the row number modulo 5, so five rows use each filter once.
  // The input must be whole rows of row_bytes.
  std::string out;
  // The row above the first one counts as zeros, as PNG defines it; a decoder assumes the same.
  std::string prev(row_bytes, '\0');
  for (std::size_t r = 0; r * row_bytes < rows.size(); ++r) {
    const std::string row = rows.substr(r * row_bytes, row_bytes);
    const int tag = tag_of_row < 0 ? static_cast<int>(r % 5) : tag_of_row;
    out.push_back(static_cast<char>(tag));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // char may be signed, and the averages and Paeth distances below need values from 0 to 255,
      // hence the cast before widening. Neighbours to the left of the first pixel count as 0.
      const int x = static_cast<std::uint8_t>(row[i]);
      const int a = i >= bpp ? static_cast<std::uint8_t>(row[i - bpp]) : 0;
      const int b = static_cast<std::uint8_t>(prev[i]);
      const int c = i >= bpp ? static_cast<std::uint8_t>(prev[i - bpp]) : 0;
      int pred = 0;
      if (tag == 1) pred = a;
      if (tag == 2) pred = b;
      if (tag == 3) pred = (a + b) / 2;
      // The Paeth predictor takes the neighbour nearest to a + b - c, and on a tie prefers left,
      // then above, then upper left. The order matters, since a decoder that settles ties
      // otherwise rebuilds other bytes. With a = 50, b = 60, c = 0 the estimate is 110, the
      // distances are 60, 50 and 110, and b is taken.
      if (tag == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The cast keeps the difference modulo 256, and the decoder's addition wraps in the same
      // way: 10 less a prediction of 250 is stored as 16, and 16 + 250 = 266 comes back as 10.
      out.push_back(static_cast<char>(x - pred));
    }
    // The next row is predicted from this row's original bytes, not from the filtered ones,
    // because a decoder has the restored row at hand when it gets there.
    prev = row;
  }
  return out;
}

// Horizontal differencing for 8-bit components: each byte less the same component of the pixel to
// its left, the first pixel of a row kept as it is. Differences are taken from rows, not from out,
// so bytes already replaced are not used. ncomp must be at least 1, or the unsigned index would
// wrap and the loop not end.
std::string tiff_predict(const std::string& rows, std::size_t row_bytes, std::size_t ncomp) {
  std::string out = rows;
  for (std::size_t r = 0; r * row_bytes < rows.size(); ++r)
    for (std::size_t i = row_bytes - 1; i >= ncomp; --i)
      out[r * row_bytes + i] = static_cast<char>(rows[r * row_bytes + i] - rows[r * row_bytes + i - ncomp]);
  return out;
}

// LZW of 9-bit codes only: a clear code, every byte a literal, the end
// code (short inputs never widen the codes).
std::string lzw_literal(const std::string& data) {
  // 256 is the clear code and 257 the end code. The test below passes at most 80 bytes, five rows
  // of 15 and their tags, so a decoder's table, which grows by one entry a code, stays far below
  // the 511 entries at which codes get wider.
  std::vector<int> codes{256};
  for (char ch : data) codes.push_back(static_cast<std::uint8_t>(ch));
  codes.push_back(257);
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    // At most seven bits are left over before nine more come in, so the low 16 bits of acc hold
    // all that is still to be written; older bits are shifted out at the top, which is harmless in
    // an unsigned type.
    acc = (acc << 9) | static_cast<std::uint32_t>(code);
    bits += 9;
    while (bits >= 8) {
      out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  // The last bits are moved to the top of their byte and filled up with zeros. For 75 bytes there
  // are 77 codes, 693 bits: 86 full bytes and five bits in an 87th.
  if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xFF));
  return out;
}

// The same samples go through the converter once plain and then under each filter and predictor,
// and all must give the same picture. A predictor skipped, or undone both by the filter and by the
// image reader, would change the pixels.
TEST(ImageConversion, PredictorsAreUndoneOnce) {
  // 5 x 5 RGB, every pixel different.
  std::string rows;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      rows += bin({x * 50, y * 60, (x * 37 + y * 91) % 256});
  const std::string dict = "/Width 5 /Height 5 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  const Result plain = convert(image_page(dict, rows));
  const auto reference = only_image(plain);
  ASSERT_TRUE(reference);
  // Guards the comparisons below: if the reference had no pixels, an equally empty result would
  // compare equal to it.
  ASSERT_EQ(pixels_of(*reference).size(), 25u);
  for (const char* filter : {"FlateDecode", "LZWDecode"}) {
    // 1 means no predictor and 2 the TIFF one. 10 to 14 write the PNG tags 0 to 4 on all rows, and
    // 15 mixes them, one for each of the five rows. 15 and 3 in the calls below are the bytes in a
    // row and in a pixel.
    for (int predictor : {1, 2, 10, 11, 12, 13, 14, 15}) {
      SCOPED_TRACE(fmt::format("{} predictor {}", filter, predictor));
      std::string data = predictor == 2    ? tiff_predict(rows, 15, 3)
                         : predictor >= 10 ? png_predict(rows, 15, 3, predictor == 15 ? -1 : predictor - 10)
                                           : rows;
      // The data is compressed here rather than by the fixture, so that the dictionary can name
      // the filter together with its DecodeParms.
      data = std::string(filter) == "LZWDecode" ? lzw_literal(data) : testsupport::deflate_text(data);
      const Result r = convert(image_page(
          dict + fmt::format("/Filter /{} /DecodeParms << /Predictor {} /Colors 3 /Columns 5 >>",
                             filter, predictor),
          data));
      const auto placed = only_image(r);
      ASSERT_TRUE(placed);
      EXPECT_EQ(pixels_of(*placed), pixels_of(*reference));
    }
  }
}

// ---- SMask ----

TEST(ImageConversion, SoftMasks) {
  const std::string rgb4 = "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  const std::string red16 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += bin({255, 0, 0});
    return s;
  }();
  const Obj smask2{6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8",
                   bin({10, 20, 30, 40})};
  {
    // The colour key in this case matches every red pixel, so if it were applied the whole picture
    // would have alpha 0.
    SCOPED_TRACE("an SMask of 2 x 2 on 4 x 4: one alpha per 2 x 2 block; it replaces a colour key");
    const Result r = convert(image_page(rgb4 + "/SMask 6 0 R /Mask [255 255 0 0 0 0]", red16,
                                        "q 20 0 0 10 0 0 cm /Im Do Q", {smask2}));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    const auto px = pixels_of(*placed);
    ASSERT_EQ(px.size(), 16u);
    // Each pixel takes the mask sample at half its coordinates: pixel 6 is x 2, y 1, which is mask
    // column 1, row 0, and so 20.
    const int expected[16] = {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], (Rgba{255, 0, 0, expected[i]})) << i;
  }
  {
    SCOPED_TRACE("a JPEG with an SMask becomes a PNG with that alpha");
    const auto jpeg = testsupport::encode_jpeg_pixels(4, 4, 3, [](int, int) {
      return std::array<std::uint8_t, 4>{255, 0, 0, 0};
    });
    const Result r = convert(image_page(rgb4 + "/Filter /DCTDecode /SMask 6 0 R", str(jpeg),
                                        "q 20 0 0 10 0 0 cm /Im Do Q", {smask2}));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->ext, "png");
    const auto px = pixels_of(*placed);
    ASSERT_EQ(px.size(), 16u);
    // The tolerance allows for JPEG's loss in the colours. Mask samples lie 10 apart, so 6 still
    // tells the right one from its neighbour; the first and last pixels stand for the mask's first
    // and last sample.
    EXPECT_TRUE(near_rgba(px[0], {255, 0, 0, 10}, 6)) << rgba_text(px);
    EXPECT_TRUE(near_rgba(px[15], {255, 0, 0, 40}, 6)) << rgba_text(px);
  }
  {
    SCOPED_TRACE("an SMask that does not resolve drops the image");
    // Object 9 does not exist. The page itself must still be there, and its count is tested first
    // so that the index is valid.
    const Result r = convert(image_page(rgb4 + "/SMask 9 0 R", red16));
    EXPECT_TRUE(r.pages.size() == 1 && r.pages[0].empty());
  }
}

// ---- JPEG ----

TEST(ImageConversion, JpegRoutes) {
  const std::string dict = "/Width 4 /Height 4 /BitsPerComponent 8 /Filter /DCTDecode ";
  const auto rgb = testsupport::encode_jpeg_pixels(4, 4, 3, [](int x, int) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 60), 10, 200, 0};
  });
  {
    // The JPEG's own three components decide, not the four that the dictionary claims. Comparing
    // the whole file shows that it was neither decoded and encoded again nor inverted.
    SCOPED_TRACE("three components: the bytes unchanged, whatever the colour space and Decode");
    const Result r =
        convert(image_page(dict + "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", str(rgb)));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->ext, "jpg");
    EXPECT_EQ(placed->file, rgb);
  }
  {
    SCOPED_TRACE("bytes before the SOI marker are not stored; what is stored decodes");
    // The second prefix holds a 0 byte, so its length is given; without it the string would stop
    // after the line feed and the last two bytes would go untested.
    for (const std::string& junk : {std::string("\n"), std::string("\r\n\0 ", 4)}) {
      const Result r = convert(image_page(dict + "/ColorSpace /DeviceRGB", junk + str(rgb)));
      const auto placed = only_image(r);
      ASSERT_TRUE(placed);
      EXPECT_EQ(placed->ext, "jpg");
      EXPECT_EQ(placed->file, rgb);
      ASSERT_TRUE(placed->pixels.has_value());
      EXPECT_EQ(placed->pixels->width, 4u);
      EXPECT_TRUE(r.warnings.empty());
    }
  }
  struct FourCase {
    const char* what;
    testsupport::FourComponents form;
    std::array<std::uint8_t, 4> stored;  // the samples handed to the encoder
    Rgba expected;
  };
  // The expected colours follow from the stored samples. Plain CMYK 0 255 255 0 is full magenta
  // and yellow, which is red. Read as Adobe's inverted form, the same bytes mean 255 0 0 255, cyan
  // under full black, so black; 255 0 0 255 inverts back to red.
  const FourCase cases[] = {
      {"CMYK without an Adobe segment is not inverted", testsupport::FourComponents::PlainCmyk,
       {0, 255, 255, 0}, kRed},
      {"Adobe CMYK is stored inverted", testsupport::FourComponents::AdobeCmyk, {0, 255, 255, 0},
       kBlack},
      {"Adobe CMYK, inverted red", testsupport::FourComponents::AdobeCmyk, {255, 0, 0, 255}, kRed},
      // YCCK's K is black ink as in CMYK, 0 for none (pdftoppm and MuPDF
      // draw these two red and black).
      {"YCCK with K 0: its plain colours", testsupport::FourComponents::Ycck, {0, 255, 255, 0}, kRed},
      {"YCCK with K 255: black", testsupport::FourComponents::Ycck, {0, 255, 255, 255}, kBlack},
  };
  for (const FourCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> samples;
    // All 16 pixels are alike, which keeps the JPEG loss small enough for a tolerance of 8.
    for (int i = 0; i < 16; ++i) samples.insert(samples.end(), c.stored.begin(), c.stored.end());
    const auto jpeg = testsupport::encode_jpeg_four(4, 4, samples, c.form);
    const Result r = convert(image_page(dict + "/ColorSpace /DeviceCMYK", str(jpeg)));
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->ext, "png");
    const auto px = pixels_of(*placed);
    ASSERT_EQ(px.size(), 16u);
    for (const Rgba& p : px) EXPECT_TRUE(near_rgba(p, c.expected, 8)) << rgba_text(px);
  }
}

// ---- JBIG2 ----

TEST(ImageConversion, Jbig2BlackOnWhite) {
  ofd::codecs::jbig2::Jbig2Bitmap bitmap;
  bitmap.width = 8;
  bitmap.height = 2;
  bitmap.stride = 1;
  // One byte a row: the left four pixels are set in the first row and the right four in the
  // second, so a mirrored, swapped or inverted picture would differ from the expected one.
  bitmap.data = {0xF0, 0x0F};
  const auto page_info = jbig2_test::segment(0, 48, jbig2_test::page_info_data(8, 2));
  const auto region = jbig2_test::segment(1, 38, jbig2_test::generic_region_data(bitmap, 0, 0, 0));
  // The two segments are kept apart so that one case can move the page information into the
  // globals stream and leave only the region in the image. The joined data has no end segments;
  // another case adds them, and both must decode alike.
  const std::string both = str(page_info) + str(region);
  const std::string dict = "/Width 8 /Height 2 /BitsPerComponent 1 /Filter /JBIG2Decode ";
  const std::vector<Rgba> set_black = {kBlack, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite, kWhite,
                                       kWhite, kWhite, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack};
  std::vector<Rgba> stencil;
  // No case sets a fill colour, so the stencil paints in the initial one, black.
  for (const Rgba& p : set_black) stencil.push_back(p == kBlack ? kBlack : kClear);
  std::vector<Rgba> clear_black;
  for (const Rgba& p : set_black) clear_black.push_back(p == kBlack ? kWhite : kBlack);
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    std::vector<Rgba> expected;  // empty: no image
  };
  const Case cases[] = {
      {"set bits black", dict + "/ColorSpace /DeviceGray", both, set_black},
      {"with the end segments already there", dict + "/ColorSpace /DeviceGray",
       both + std::string(ofd::pdf::kJbig2EndSegments.begin(), ofd::pdf::kJbig2EndSegments.end()),
       set_black},
      {"Decode [1 0]: clear bits black", dict + "/ColorSpace /DeviceGray /Decode [1 0]", both,
       clear_black},
      {"the page information from the globals stream",
       dict + "/ColorSpace /DeviceGray /DecodeParms << /JBIG2Globals 6 0 R >>", str(region), set_black},
      {"a stencil mask paints its set bits in the fill colour, the rest clear",
       dict + "/ImageMask true", both, stencil},
      {"data that never decodes: nothing", dict + "/ColorSpace /DeviceGray", "not JBIG2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Object 6, the page information, is in every file, but only the case with JBIG2Globals refers
    // to it.
    const Result r = convert(image_page(c.dict, c.data, "q 20 0 0 10 0 0 cm /Im Do Q",
                                        {{6, "", str(page_info)}}));
    ASSERT_EQ(r.pages.size(), 1u);
    if (c.expected.empty()) {
      EXPECT_TRUE(r.pages[0].empty());
      // Comparing the whole list means one warning and no other, with the filter's name and the
      // size from the dictionary.
      EXPECT_EQ(r.warnings, std::vector<std::string>{"图像无法转换，已跳过（JBIG2Decode，8×2）"});
      continue;
    }
    EXPECT_TRUE(r.warnings.empty());
    const auto placed = only_image(r);
    ASSERT_TRUE(placed);
    EXPECT_EQ(pixels_of(*placed), c.expected) << rgba_text(pixels_of(*placed));
  }
}

// ---- JPEG 2000 placeholders ----

TEST(ImageConversion, FailingJpxGetsPlaceholdersAndOneWarningPerPage) {
  // The first page draws two images that cannot be decoded, the second page one. Their sizes pick
  // out the edges of the placeholder: 5000 is wider than it may get, 0 is no width at all, and 7 x
  // 5 is large enough to have an inside.
  std::vector<Obj> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R "
          "/Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >>"},
      {4, "", "q 20 0 0 10 0 0 cm /A Do /B Do Q"},
      {5, "/Type /XObject /Subtype /Image /Width 5000 /Height 1 /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Filter /JPXDecode", "not a code stream"},
      {6, "/Type /XObject /Subtype /Image /Width 0 /Height 3 /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Filter /JPXDecode", "nor this"},
      {10, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Resources << /XObject << /A 12 0 R >> >> >>"},
      {11, "", "q 20 0 0 10 0 0 cm /A Do Q"},
      {12, "/Type /XObject /Subtype /Image /Width 7 /Height 5 /ColorSpace /DeviceRGB "
           "/BitsPerComponent 8 /Filter /JPXDecode", "again"},
  };
  const Result r = convert(objects);
  ASSERT_EQ(r.pages.size(), 2u);
  ASSERT_EQ(r.pages[0].size(), 2u);
  const auto wide = pixels_of(r.pages[0][0]);
  // The placeholder keeps the declared size within limits: a width of 5000 is cut to 4096, and
  // below a width of 0 becomes 1.
  EXPECT_EQ(r.pages[0][0].pixels->width, 4096u);
  EXPECT_EQ(r.pages[0][0].pixels->height, 1u);
  for (const Rgba& p : wide) ASSERT_EQ(p, (Rgba{160, 160, 160, 255}));
  EXPECT_EQ(r.pages[0][1].pixels->width, 1u);
  EXPECT_EQ(r.pages[0][1].pixels->height, 3u);
  const auto inner = pixels_of(r.pages[1][0]);
  ASSERT_EQ(inner.size(), 35u);
  EXPECT_EQ(inner[0], (Rgba{160, 160, 160, 255}));
  // Pixel 8 of a picture 7 wide is x 1, y 1, the first one inside the border. The border is one
  // pixel of 160 and the inside 235, which is also why the picture of height 1 above is 160
  // throughout.
  EXPECT_EQ(inner[8], (Rgba{235, 235, 235, 255}));
  int warnings = 0;
  // Each comparison adds 0 or 1. Three images failed on two pages, so the count of 2 shows that
  // the second failure on the first page added none, while the second page got its own.
  for (const auto& w : r.warnings) warnings += w == "JPX 图像解码失败，已用浅灰占位图替代";
  EXPECT_EQ(warnings, 2) << "one per page";
}

// ---- images that yield nothing are named, once per page ----

TEST(ImageConversion, ImagesThatYieldNothingAreWarnedOncePerPage) {
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    std::string warning;
  };
  const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 8 ";
  // Each dictionary fails for another reason, but the warning has one form: the filter's name, or
  // the word for uncompressed when there is none, and the declared width and height, even a width
  // of 0.
  const Case cases[] = {
      {"Width 0", "/Width 0 /Height 2 " + gray, "ab", "图像无法转换，已跳过（未压缩，0×2）"},
      {"no ColorSpace", "/Width 2 /Height 1 /BitsPerComponent 8", "ab",
       "图像无法转换，已跳过（未压缩，2×1）"},
      {"BitsPerComponent 17", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 17",
       "abcdef", "图像无法转换，已跳过（未压缩，2×1）"},
      {"Flate data that does not inflate", "/Width 2 /Height 1 " + gray + "/Filter /FlateDecode",
       "not deflated", "图像无法转换，已跳过（FlateDecode，2×1）"},
      {"a JPEG without any SOI marker", "/Width 2 /Height 1 " + gray + "/Filter /DCTDecode",
       "JFIF but no marker", "图像无法转换，已跳过（DCTDecode，2×1）"},
      {"an SMask that is no image", "/Width 2 /Height 1 " + gray + "/SMask 6 0 R", "ab",
       "图像无法转换，已跳过（未压缩，2×1）"},
      {"fax data of another width than the image",
       "/Width 100 /Height 12 /ColorSpace /DeviceGray /BitsPerComponent 1 "
       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
       kTwelveWhiteRows, "图像无法转换，已跳过（CCITTFaxDecode，100×12）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drawn twice on the page: one warning.
    const Result r = convert(image_page(c.dict, c.data, "q 20 0 0 10 0 0 cm /Im Do /Im Do Q",
                                        {{6, "<< /Type /Catalog >>"}}));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(r.pages[0].empty());
    // Equality with a one-entry list covers both halves of the rule: the second drawing adds
    // nothing, and no other warning slips in.
    EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning});
  }
  {
    SCOPED_TRACE("two pages, two images that fail each: one warning a page");
    // Both pages take their resources from the Pages node and draw the same two failing images, in
    // opposite orders, so that the warnings tell which image each page named.
    std::vector<Obj> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 100] "
            "/Resources << /XObject << /A 7 0 R /B 8 0 R >> >> >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
        {4, "", "q 20 0 0 10 0 0 cm /A Do /B Do Q"},
        {5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
        {6, "", "q 20 0 0 10 0 0 cm /B Do /A Do Q"},
        {7, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8", "ab"},
        {8, "/Type /XObject /Subtype /Image /Width 3 /Height 1 " + gray + "/Filter /DCTDecode", "x"},
    };
    const Result r = convert(objects);
    ASSERT_EQ(r.pages.size(), 2u);
    // The first failure on a page is the one named: the first page starts with A, which has no
    // colour space, and the second with B, whose data is no JPEG. B is still reported there
    // although it had already failed on the first page.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"图像无法转换，已跳过（未压缩，2×1）",
                                                    "图像无法转换，已跳过（DCTDecode，3×1）"}));
  }
}

// ---- size limit ----

TEST(ImageConversion, OversizedImagesAreRefusedBeforeDecoding) {
  // 20000 x 20000 x 4 bytes is above 512 MiB; the data is never decoded.
  const Result r = convert(image_page(
      "/Width 20000 /Height 20000 /ColorSpace /DeviceRGB /BitsPerComponent 8", "tiny",
      "q 20 0 0 10 0 0 cm /Im Do /Im Do Q"));
  ASSERT_EQ(r.pages.size(), 1u);
  // Four bytes of data would not keep the image away, since samples past the end read as 0; it is
  // the size check that leaves the page empty.
  EXPECT_TRUE(r.pages[0].empty());
  int warnings = 0;
  for (const auto& w : r.warnings) warnings += w == "图像尺寸 20000×20000 超出上限，已跳过";
  EXPECT_EQ(warnings, 1);
}

// ---- placement ----

TEST(ImageConversion, OneResourceForAnImageOnThreePages) {
  std::vector<Obj> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 200 100] "
          "/Resources << /XObject << /Im 9 0 R >> >> >>"}};
  // Pages are objects 3, 5 and 7 and their contents 4, 6 and 8, which leaves 9 for the shared
  // image.
  for (std::uint64_t p : {3, 5, 7}) {
    objects.push_back({p, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", p + 1)});
    objects.push_back({p + 1, "", "q 20 0 0 10 0 0 cm /Im Do Q"});
  }
  objects.push_back({9, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8", bin({7})});
  const Result r = convert(objects);
  ASSERT_EQ(r.pages.size(), 3u);
  EXPECT_EQ(r.images, 1u);
  EXPECT_EQ(r.image_files, 1u);
  std::set<std::uint64_t> ids, resources;
  for (const auto& page : r.pages) {
    ASSERT_EQ(page.size(), 1u);
    ids.insert(*page[0].object.props.id);
    resources.insert(*page[0].object.resource_id);
  }
  // Each drawing is an object with its own id, while all three refer to one resource.
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(resources.size(), 1u);
}

TEST(ImageConversion, KeysOfInlineImagesAndStencils) {
  struct Case {
    const char* what;
    std::string content;
    std::size_t objects;
    std::size_t files;
  };
  // Both inline images carry the same two bytes and differ only in width; the second byte is
  // surplus in the narrower one. A resource found by its data alone would give both the same file.
  const std::string inline2 = "BI /W 2 /H 1 /CS /G /BPC 8 ID " + bin({1, 2}) + "\nEI ";
  const std::string inline1 = "BI /W 1 /H 1 /CS /G /BPC 8 ID " + bin({1, 2}) + "\nEI ";
  const Case cases[] = {
      {"the same inline image twice: one resource", "q 9 0 0 9 0 0 cm " + inline2 + inline2 + "Q", 2, 1},
      {"the same data, another Width: two resources", "q 9 0 0 9 0 0 cm " + inline2 + inline1 + "Q", 2, 2},
      {"an inline image beside the XObject: two resources",
       "q 9 0 0 9 0 0 cm " + inline2 + "/Im Do Q", 2, 2},
      {"a stencil in two fill colours: two resources",
       "q 9 0 0 9 0 0 cm 1 0 0 rg /Im Do 0 0 1 rg /Im Do 1 0 0 rg /Im Do Q", 3, 2},
  };
  // In the stencil case red, blue and red again make three objects but two files: the third
  // drawing finds the first one's resource. The colour must be part of what identifies a stencil,
  // since it is painted into the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = convert(image_page("/Width 4 /Height 1 /ImageMask true", bin({0x50}), c.content));
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].size(), c.objects);
    EXPECT_EQ(r.image_files, c.files);
    EXPECT_EQ(r.images, c.files);
  }
  // Counting files does not show what is in them, so the two stencils are also looked at. The
  // first bit of 0x50 is 0 and therefore painted, which makes pixel 0 the fill colour; the objects
  // come in drawing order.
  const Result colours = convert(image_page("/Width 4 /Height 1 /ImageMask true", bin({0x50}),
                                            "q 9 0 0 9 0 0 cm 1 0 0 rg /Im Do 0 0 1 rg /Im Do Q"));
  ASSERT_EQ(colours.pages.at(0).size(), 2u);
  EXPECT_EQ(pixels_of(colours.pages[0][0]).at(0), kRed);
  EXPECT_EQ(pixels_of(colours.pages[0][1]).at(0), (Rgba{0, 0, 255, 255}));
}

TEST(ImageConversion, Placement) {
  constexpr double k = 25.4 / 72;  // millimetres per point
  struct Case {
    const char* what;
    std::string content;
    std::optional<ofd::StBox> boundary;  // none: no object
    std::optional<ofd::CtMatrix> ctm;
    std::optional<double> alpha;
    bool geometry_warning = false;
  };
  // PDF measures y upwards and a Boundary downwards. A picture from y 20 to y 70 on a page 100
  // points high has its top 30 points below the page's top, hence 30 * k in each box. The expected
  // CTM maps the unit square, y downwards, into that box: in the quarter turn a point (u, v) goes
  // to x = 100 v and y = 50 - 50 u, in points, which gives b = -50, c = 100 and f = 50.
  const Case cases[] = {
      {"upright: fills its box, the CTM its sizes", "q 100 0 0 50 10 20 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{100 * k, 0, 0, 50 * k, 0, 0},
       std::nullopt},
      {"mirrored vertically: the same box, drawn upside down", "q 100 0 0 -50 10 70 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{100 * k, 0, 0, -50 * k, 0, 50 * k},
       std::nullopt},
      {"mirrored horizontally", "q -100 0 0 50 110 20 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{-100 * k, 0, 0, 50 * k, 100 * k, 0},
       std::nullopt},
      {"turned a quarter: the box of the turned outline", "q 0 50 -100 0 110 20 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{0, -50 * k, 100 * k, 0, 0, 50 * k},
       std::nullopt},
      // A turn without translation would be drawn unturned by our
      // renderer: the Boundary starts a micrometre to the left instead.
      {"turned and mirrored from the box's corner: shifted a micrometre", "q 0 -50 -100 0 110 70 cm /Im Do Q",
       ofd::StBox{10 * k - 1e-3, 30 * k, 100 * k + 1e-3, 50 * k}, ofd::CtMatrix{0, 50 * k, 100 * k, 0, 1e-3, 0},
       std::nullopt},
      {"degenerate CTM: the warning and no object", "q 0 0 0 0 10 10 cm /Im Do Q", std::nullopt,
       std::nullopt, std::nullopt, true},
      {"fill alpha 0.5", "q /Half gs 100 0 0 50 10 20 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{100 * k, 0, 0, 50 * k, 0, 0}, 0.5},
      {"fill alpha 0.9995: none", "q /Most gs 100 0 0 50 10 20 cm /Im Do Q",
       ofd::StBox{10 * k, 30 * k, 100 * k, 50 * k}, ofd::CtMatrix{100 * k, 0, 0, 50 * k, 0, 0},
       std::nullopt},
      {"hidden optional content converts nothing", "/OC /Off BDC q 100 0 0 50 10 20 cm /Im Do Q EMC",
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obj> objects = image_page(
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", bin({7}), c.content,
        {{6, "<< /Type /OCG /Name (off) >>"}},
        "/ExtGState << /Half << /ca 0.5 >> /Most << /ca 0.9995 >> >> "
        "/Properties << /Off 6 0 R >>");
    // The catalog is replaced by one that lists group 6 as switched off; this relies on the
    // catalog being the first object of the page fixture. The group matters only to the case whose
    // content is marked with /Off.
    objects[0].body = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] "
                      "/D << /OFF [6 0 R] >> >> >>";
    const Result r = convert(objects);
    ASSERT_EQ(r.pages.size(), 1u);
    const bool warned = std::find(r.warnings.begin(), r.warnings.end(), "图像几何非法，已跳过") !=
                        r.warnings.end();
    EXPECT_EQ(warned, c.geometry_warning);
    // The two ways to get no object differ in what is left behind: with a degenerate matrix the
    // image was converted before its place was found unusable, so its file exists, while hidden
    // content is skipped before any conversion and the report counts no image.
    if (c.geometry_warning) {
      EXPECT_EQ(r.image_files, 1u) << "converted and registered all the same";
    }
    if (!c.boundary) {
      EXPECT_TRUE(r.pages[0].empty());
      if (!c.geometry_warning) {
        EXPECT_EQ(r.images, 0u);
      }
      continue;
    }
    ASSERT_EQ(r.pages[0].size(), 1u);
    const ImageObject& o = r.pages[0][0].object;
    ASSERT_TRUE(o.props.boundary);
    const ofd::StBox& b = *o.props.boundary;
    // Page files are written to a micrometre, a Boundary's edges rounded
    // outward: its size may grow by one at each edge.
    const double written = 2e-3;
    EXPECT_NEAR(b.x, c.boundary->x, written);
    EXPECT_NEAR(b.y, c.boundary->y, written);
    EXPECT_NEAR(b.w, c.boundary->w, written);
    EXPECT_NEAR(b.h, c.boundary->h, written);
    // Presence is compared first, with an ASSERT, so that the expected matrix below is only set
    // against one that exists.
    ASSERT_EQ(o.props.ctm.has_value(), c.ctm.has_value());
    if (c.ctm) {
      const ofd::CtMatrix& m = *o.props.ctm;
      for (auto [got, want] : {std::pair{m.a, c.ctm->a}, {m.b, c.ctm->b}, {m.c, c.ctm->c},
                               {m.d, c.ctm->d}, {m.e, c.ctm->e}, {m.f, c.ctm->f}})
        EXPECT_NEAR(got, want, written);
    }
    // An alpha that rounds to full opacity is not written: 0.9995 * 255 is 254.87, which is level
    // 255. For 0.5 the exact level would be 127.5, so either neighbour is half a level away, which
    // is what the tolerance allows.
    EXPECT_EQ(o.props.alpha.has_value(), c.alpha.has_value());
    if (c.alpha && o.props.alpha) {
      EXPECT_NEAR(*o.props.alpha / 255, *c.alpha, 0.5 / 255);  // written as a level
    }
  }
}

}  // namespace image_conversion_test
