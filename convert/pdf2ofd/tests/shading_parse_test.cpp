// Shading dictionaries read into parsed shadings: gradient geometry and
// stops, the mesh parameters that are refused, the data of a mesh through
// its whole filter chain, and the Shading entries of a resources
// dictionary.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/page/shading/shading_parse.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"

namespace ofd::pdf2ofd::shading_parse_test {
namespace {

using pdf2ofd_fixtures::Obj;
using shading_fixtures::ObjectFile;

// Hands the object and the file's resolver to the parser, so references such as /Function 11 0 R
// inside the shading can be followed. An empty result means the shading was refused.
std::optional<ParsedShading> parse_object(ObjectFile& file, std::uint64_t id) {
  return parse_shading(file.object(id), file.resolver());
}

// Null both for a refused shading and for one of another kind. The pointer leads into the optional
// passed in, so callers keep the parse result in a named variable; with a temporary it would
// dangle after the statement.
const GradientShading* gradient_of(const std::optional<ParsedShading>& s) {
  return s ? std::get_if<GradientShading>(&s->value) : nullptr;
}

// Writes each stop as position, colour kind and bytes with a trailing space, so two gray stops
// read "0:g0 1:g255 ". A colour that is neither gray nor RGB leaves the position alone and so
// fails the comparison.
std::string stops_text(const std::vector<ColorSegment>& stops) {
  std::string out;
  for (const ColorSegment& s : stops) {
    out += fmt::format("{}:", s.pos);
    if (const auto* g = std::get_if<color::Gray>(&s.color)) out += fmt::format("g{} ", g->value);
    if (const auto* c = std::get_if<color::Rgb>(&s.color)) out += fmt::format("rgb{},{},{} ", c->r, c->g, c->b);
  }
  return out;
}

const char* kLinear = "<< /FunctionType 2 /C0 [0] /C1 [1] >>";

struct GradientCase {
  const char* what;
  std::vector<Obj> objects;  // object 10 is the shading
  bool parses;
  std::array<double, 6> coords{};
  std::string stops;  // empty: not compared
  std::pair<bool, bool> extend{false, false};
};

// The stitched rows work out as follows: a bound of 40 in Domain [0 160] is 40 / 160 = 0.25, and
// the outputs 0.2 and 0.8 become the bytes 51 and 204. With /Encode [1 0 0 1] the first piece runs
// backwards, so it starts at 51 and ends at 0, while the bound still gives two stops at 0.5.
std::vector<GradientCase> gradient_cases() {
  const std::string f = std::string(" /Function ") + kLinear;
  return {
      {"an axial shading fills its fifth and sixth numbers with 0",
       {{10, "<< /ShadingType 2 /Coords [0 0 100 0]" + f + " >>"}}, true, {0, 0, 100, 0, 0, 0}, "0:g0 1:g255 "},
      {"five numbers keep the fifth", {{10, "<< /ShadingType 2 /Coords [0 0 100 0 7]" + f + " >>"}}, true,
       {0, 0, 100, 0, 7, 0}},
      {"a radial shading needs six numbers", {{10, "<< /ShadingType 3 /Coords [0 0 1 2 2]" + f + " >>"}}, false},
      {"ShadingType 2.9 reads as 2", {{10, "<< /ShadingType 2.9 /Coords [1 2 3 4]" + f + " >>"}}, true,
       {1, 2, 3, 4, 0, 0}},
      {"ShadingType 8 is left out", {{10, "<< /ShadingType 8 /Coords [1 2 3 4]" + f + " >>"}}, false},
      {"Coords by reference is left out", {{10, "<< /ShadingType 2 /Coords 11 0 R" + f + " >>"}, {11, "[0 0 1 1]"}},
       false},
      {"Extend as written", {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Extend [false true]" + f + " >>"}}, true,
       {0, 0, 1, 0, 0, 0}, "", {false, true}},
      {"Extend that is not an array", {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Extend true" + f + " >>"}},
       true, {0, 0, 1, 0, 0, 0}, "", {false, false}},
      {"a stream shading serves as well", {{10, "/ShadingType 2 /Coords [0 0 1 0] /Function 11 0 R", ""}, {11, kLinear}},
       true, {0, 0, 1, 0, 0, 0}, "0:g0 1:g255 "},
      {"stitching keeps both stops at a bound, in piece order",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 3 /Functions [11 0 R 12 0 R] "
             "/Bounds [0.5] /Encode [0 1 0 1] >> >>"},
        {11, "<< /FunctionType 2 /C0 [0] /C1 [0.2] >>"},
        {12, "<< /FunctionType 2 /C0 [0.8] /C1 [1] >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:g0 0.5:g51 0.5:g204 1:g255 "},
      {"a reversed Encode pair reverses its piece",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 3 /Functions [11 0 R 12 0 R] "
             "/Bounds [0.5] /Encode [1 0 0 1] >> >>"},
        {11, "<< /FunctionType 2 /C0 [0] /C1 [0.2] >>"},
        {12, "<< /FunctionType 2 /C0 [0.8] /C1 [1] >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:g51 0.5:g0 0.5:g204 1:g255 "},
      {"a stitching function over 0..160 places its bounds within that Domain",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Domain [0 160] /Function << /FunctionType 3 /Domain [0 160] "
             "/Functions [11 0 R 12 0 R] /Bounds [40] /Encode [0 1 0 1] >> >>"},
        {11, "<< /FunctionType 2 /Domain [0 160] /C0 [0] /C1 [0.2] >>"},
        {12, "<< /FunctionType 2 /Domain [0 160] /C0 [0.8] /C1 [1] >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:g0 0.25:g51 0.25:g204 1:g255 "},
      {"a type 2 stop function is linear whatever N",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /C0 [1 0 0] /C1 [0 0 1] /N 3 >> >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:rgb255,0,0 1:rgb0,0,255 "},
      {"a type 2 stop function needs C1",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /C0 [0] >> >>"}}, false},
      {"a function of two outputs is refused",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /C0 [0 0] /C1 [1 1] >> >>"}},
       false},
      {"a stop colour rounds its number as given: 143.5 / 255 in single precision lies below the half",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /C0 [0.5627451] /C1 [1] >> >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:g143 1:g255 "},
      {"CMYK outputs become RGB",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /C0 [0 0 0 1] /C1 [1 0 0 0] >> >>"}},
       true, {0, 0, 1, 0, 0, 0}, "0:rgb0,0,0 1:rgb0,255,255 "},
  };
}

TEST(ShadingParse, Gradients) {
  for (const GradientCase& c : gradient_cases()) {
    SCOPED_TRACE(c.what);
    ObjectFile file(c.objects);
    const std::optional<ParsedShading> s = parse_object(file, 10);
    const GradientShading* g = gradient_of(s);
    // Checked both ways: a case marked as refused fails if a gradient comes out of it.
    ASSERT_EQ(g != nullptr, c.parses);
    if (!g) continue;
    EXPECT_EQ(g->coords, c.coords);
    // Rows that leave the text empty test the coordinates or the extension alone, and their stops
    // may be anything.
    if (!c.stops.empty()) {
      EXPECT_EQ(stops_text(g->segments), c.stops);
    }
    EXPECT_EQ(std::pair(g->extend_start, g->extend_end), c.extend);
  }
}

// The shading has no /Domain of its own, so the 0 to 2 comes from the function. Sampled over 0 to
// 1 instead, the last stop would be 0.5 and give 128, not 255.
TEST(ShadingParse, SampledStopFunctionsGive33StopsOverTheirDomain) {
  // x / 2 over Domain [0 2]: the stop at k/32 is sampled at x = k/16.
  ObjectFile file({{10, "<< /ShadingType 3 /Coords [0 0 0 0 0 1] /Function 11 0 R >>"},
                   {11, "/FunctionType 4 /Domain [0 2] /Range [0 1]", "{ 2 div }"}});
  const std::optional<ParsedShading> parsed = parse_object(file, 10);
  const GradientShading* g = gradient_of(parsed);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->segments.size(), 33u);
  for (int k = 0; k <= 32; ++k) {
    // Positions run over 0 to 1 whatever the function's domain: k = 16 is position 0.5, sampled at
    // x = 1.
    EXPECT_DOUBLE_EQ(g->segments[k].pos, k / 32.0);
    const auto* gray = std::get_if<color::Gray>(&g->segments[k].color);
    ASSERT_NE(gray, nullptr);
    // For k = 1 the value is 255 / 32 = 7.97, which rounds to 8.
    EXPECT_EQ(gray->value, static_cast<int>(std::round(k / 32.0 * 255))) << k;
  }
}

TEST(ShadingParse, SampledStopsHalfwayBetweenTwoSampleBytesKeepTheSideTheirValueLiesOn) {
  // Two RGB samples whose red differs by one: the stop at 0.5 is 143.5 / 255
  // in exact terms, a little below it in single precision, and rounds down
  // (a product rounded to single precision first would land on the half and
  // give 144).
  ObjectFile file({{10, "<< /ShadingType 2 /Coords [0 0 1 0] /Function 11 0 R >>"},
                   {11, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                    std::string("\x90\xB9\xF9\x8F\xB9\xF9", 6)}});
  const std::optional<ParsedShading> parsed = parse_object(file, 10);
  const GradientShading* g = gradient_of(parsed);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->segments.size(), 33u);
  // Red falls from 144 to 143 over the range. Stop 15 is 144 - 15 / 32 = 143.53 and rounds up,
  // stop 17 is 143.47 and rounds down, so stop 16 at 143.5 is the one that tells the two ways of
  // rounding apart.
  EXPECT_EQ(stops_text({g->segments[15], g->segments[16], g->segments[17]}),
            "0.46875:rgb144,185,249 0.5:rgb143,185,249 0.53125:rgb143,185,249 ");
}

// Axial and radial stops in a Separation, DeviceN or Indexed space: the
// function outputs go through the space (its tint transform), sampled at
// 33 points; stops 0, 16 and 32 are compared.
TEST(ShadingParse, GradientStopsInTintSpacesGoThroughTheSpace) {
  struct Row {
    const char* what;
    std::vector<Obj> objects;  // object 10 is the shading
    const char* stops;         // "" when it does not parse
  };
  // Nine input pairs and four outputs. The program used with it drops eight of the nine equal
  // inputs and pushes three zeros, leaving CMYK (t, 0, 0, 0). At t 0.5 the red is 255 * 0.5 =
  // 127.5, which gives 128.
  const char* const kToCyan = "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]";
  const Row rows[] = {
      {"nine DeviceN components over CMYK, both functions calculators",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /ColorSpace [/DeviceN [/a /b /c /d /e /f /g /h /i] /DeviceCMYK "
             "12 0 R] /Function 11 0 R >>"},
        {11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1]",
         "{ dup dup dup dup dup dup dup dup }"},
        {12, kToCyan, "{ pop pop pop pop pop pop pop pop 0 0 0 }"}},
       "0:rgb255,255,255 0.5:rgb128,255,255 1:rgb0,255,255 "},
      {"a Separation over DeviceRGB with a type 2 function",
       {{10, "<< /ShadingType 3 /Coords [0 0 0 0 0 1] /ColorSpace [/Separation /Spot /DeviceRGB << /FunctionType 2 "
             "/Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >> >>"}},
       "0:rgb255,255,255 0.5:rgb255,128,128 1:rgb255,0,0 "},
      {"two DeviceN components from an array of functions",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /ColorSpace [/DeviceN [/A /B] /DeviceRGB 11 0 R] "
             "/Function [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>] >>"},
        {11, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }"}},
       "0:rgb0,255,0 0.5:rgb128,128,0 1:rgb255,0,0 "},
      {"an Indexed space looks its index up",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >> >>"}},
       "0:rgb255,0,0 0.5:rgb0,255,0 1:rgb0,255,0 "},
      {"a function that does not evaluate is refused",
       {{10, "<< /ShadingType 2 /Coords [0 0 1 0] /ColorSpace [/Separation /S /DeviceGray 11 0 R] /Function 12 0 R >>"},
        {11, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }"},
        {12, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop pop }"}},
       ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ObjectFile file(r.objects);
    const std::optional<ParsedShading> parsed = parse_object(file, 10);
    const GradientShading* g = gradient_of(parsed);
    ASSERT_EQ(g != nullptr, r.stops[0] != 0);
    if (g == nullptr) continue;
    // Through a tint space even a type 2 function gives 33 stops, against two in a plain gray
    // space, because the space may bend the colour between the ends.
    ASSERT_EQ(g->segments.size(), 33u);
    // Indices 0, 16 and 32 are the positions 0, 0.5 and 1. In the Indexed row the middle output
    // 0.5 is rounded up to index 1, so it already has the last colour.
    EXPECT_EQ(stops_text({g->segments[0], g->segments[16], g->segments[32]}), r.stops);
  }
}

// Mesh shadings: object 10 is the shading stream; `entries` replace the
// defaults where given.
struct MeshCase {
  const char* what;
  std::string entries;
  bool parses;
  // Also the expected value where a row writes no /BitsPerFlag or one that is no number.
  std::uint32_t bits_per_flag = 8;
};

TEST(ShadingParse, MeshParameters) {
  // Ten Decode numbers are five pairs: x, y and the three RGB components. Rows that change the
  // colour space or the Decode array write both themselves instead of adding this text.
  const std::string base = "/ColorSpace /DeviceRGB /Decode [0 1 0 1 0 1 0 1 0 1] ";
  const MeshCase rows[] = {
      {"a complete type 4", "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 " + base, true},
      {"BitsPerCoordinate 0", "/ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 " + base, false},
      {"BitsPerCoordinate 33", "/ShadingType 4 /BitsPerCoordinate 33 /BitsPerComponent 8 " + base, false},
      {"no BitsPerComponent", "/ShadingType 4 /BitsPerCoordinate 8 " + base, false},
      {"an odd Decode count",
       "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1 0 1 0 1 0]",
       false},
      {"fewer than six Decode numbers",
       "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0 1 0 1]", false},
      {"type 5 with one vertex per row",
       "/ShadingType 5 /VerticesPerRow 1 /BitsPerCoordinate 8 /BitsPerComponent 8 " + base, false},
      {"type 5 with two", "/ShadingType 5 /VerticesPerRow 2 /BitsPerCoordinate 8 /BitsPerComponent 8 " + base, true},
      {"a colour space that does not parse",
       "/ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /ColorSpace /Lab /Decode [0 1 0 1 0 1 0 1 0 1]",
       false},
      {"BitsPerFlag that is no number keeps 8",
       "/ShadingType 6 /BitsPerFlag /x /BitsPerCoordinate 8 /BitsPerComponent 8 " + base, true, 8},
      {"BitsPerFlag as given", "/ShadingType 7 /BitsPerFlag 2 /BitsPerCoordinate 8 /BitsPerComponent 8 " + base,
       true, 2},
      {"a function that does not parse is dropped, not the shading",
       "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /Function << /FunctionType 9 >> " + base, true},
  };
  for (const MeshCase& c : rows) {
    SCOPED_TRACE(c.what);
    ObjectFile file({{10, c.entries, "\x00\x00\x00\x00\x00"}});
    const std::optional<ParsedShading> s = parse_object(file, 10);
    // The variant holds a shared pointer and get_if returns a pointer to that, hence the double
    // step through (*mesh) below. Null covers both a refusal and another kind.
    const auto* mesh = s ? std::get_if<std::shared_ptr<const MeshShading>>(&s->value) : nullptr;
    ASSERT_EQ(mesh != nullptr, c.parses);
    if (!mesh) continue;
    EXPECT_EQ((*mesh)->bits_per_flag, c.bits_per_flag);
    // Holds for every row that parses, as each uses the ten Decode numbers: (10 - 4) / 2 = 3.
    EXPECT_EQ((*mesh)->component_count, 3u);
    // One row does give a /Function, of the unknown type 9. The mesh is kept and its function
    // stays empty.
    EXPECT_FALSE((*mesh)->function.has_value());
  }
}

TEST(ShadingParse, MeshDataIsDecodedThroughTheWholeFilterChain) {
  const std::string entries =
      "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [0 1 0 1 0 1] ";
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end. The LZW and predictor bytes below contain zeros too and need theirs as well.
  const std::string raw("\x00\x10\x20\x30", 4);
  struct Row {
    const char* what;
    std::string entries;
    std::string data;
    // True in the predictor row alone, whose entries hold /DecodeParms but no /Filter. Its
    // /Columns 4 means rows of five bytes, a tag and four data bytes, so five bytes have to come
    // out as the four of raw.
    bool flate;
  };
  const Row rows[] = {
      {"Flate given as an array", entries + "/Filter [/FlateDecode]",
       testsupport::deflate_text(raw), false},
      {"two filters in a row", entries + "/Filter [/ASCIIHexDecode /FlateDecode]",
       shading_fixtures::hex_of(testsupport::deflate_text(raw)), false},
      {"LZW", entries + "/Filter /LZWDecode", std::string("\x80\x00\x02\x02\x01\x84\x04", 7), false},
      {"a predictor undone", entries + "/DecodeParms << /Predictor 12 /Columns 4 >>",
       std::string("\x02\x00\x10\x20\x30", 5), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ObjectFile file({{10, r.entries, r.data, r.flate}});
    const std::optional<ParsedShading> s = parse_object(file, 10);
    const auto* mesh = s ? std::get_if<std::shared_ptr<const MeshShading>>(&s->value) : nullptr;
    ASSERT_NE(mesh, nullptr);
    // Whatever the chain, the same four bytes must come out. With two filters, decoding follows
    // the array: hex first, then Flate, the reverse of how the row built its data.
    EXPECT_EQ(std::string((*mesh)->data->begin(), (*mesh)->data->end()), raw);
  }
}

TEST(ShadingParse, ShadingResourcesByNameAndPosition) {
  const std::string axial = "<< /ShadingType 2 /Coords [0 0 1 0] /Function " + std::string(kLinear) + " >>";
  struct Row {
    const char* what;
    std::string resources;
    // Keys as the map yields them. An entry that fails leaves no key, but in an array it still
    // takes up its position, so the survivor at index 1 stays "1".
    std::vector<std::string> keys;
  };
  const Row rows[] = {
      {"names lose their slash", "<< /Shading << /Sh1 " + axial + " /Bad << /ShadingType 9 >> >> >>", {"Sh1"}},
      {"an array keys by position, references resolved", "<< /Shading [" + axial + " 11 0 R] >>", {"0", "1"}},
      {"positions of entries that fail still count", "<< /Shading [<< /ShadingType 9 >> 11 0 R] >>", {"1"}},
      {"the subdictionary given by reference", "<< /Shading 12 0 R >>", {"A"}},
      {"a function-based shading is kept without looking at its function",
       "<< /Shading << /F << /ShadingType 1 /Function 99 0 R >> >> >>", {"F"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The same three objects serve every case: 10 is the resources dictionary, 11 a good axial
    // shading, and 12 a subdictionary that reaches 11 by one more reference. Object 99, named by
    // the function-based row, does not exist, so that row would fail if the function were read
    // here.
    ObjectFile file({{10, r.resources}, {11, axial}, {12, "<< /A 11 0 R >>"}});
    const auto resources = file.object(10);
    ShadingMap map;
    // Entries are added to a map that the caller supplies, fresh for each row so that the keys of
    // one cannot appear in the next. The dereference relies on object 10 being a dictionary in all
    // rows.
    add_shading_entries(*resources.get_if<pdf::Dictionary>(), file.resolver(), map);
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    EXPECT_EQ(keys, r.keys);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::shading_parse_test
