// Graphics-state parameter dictionaries and patterns.
#include <gtest/gtest.h>

#include <string>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/ext_gstate.h"
#include "pdf/object/pattern.h"
#include "pdf/tests/content_describe.h"
#include "pdf/tests/fake_resolver.h"

namespace ofd::pdf::ext_gstate_pattern_test {
namespace {

using testing::describe;
using testing::FakeResolver;
using testing::pdf_value;

// Object 5 the number 0.5, 6 the integer 1, 7 a stream, 8 free.
const char* const kObjects =
    "5 0 obj 0.5 endobj 6 0 obj 1 endobj 7 0 obj << /Length 0 >> stream\n\nendstream endobj";

// One row of the Fields table. Nothing in a row says whether the read should succeed: `expect` is
// compared with fields_of on success and with the formatted error on failure, so "" means a
// successful read that set no field.
struct GsCase {
  const char* what;
  const char* dict;
  bool tolerant;
  const char* expect;  // a rendering of the fields read, or the error text
};

// Prints the fields in the fixed order of the lines below, whatever their order in the dictionary,
// so an expected string has to follow this order. Unset fields leave no trace, which is how a row
// shows that a value was dropped.
std::string fields_of(const GraphicsStateParameters& g) {
  std::string out;
  const auto add = [&out](const char* name, const std::string& v) {
    out += std::string(out.empty() ? "" : " ") + name + "=" + v;
  };
  if (g.line_width) add("LW", fmt_pdf_number(*g.line_width));
  if (g.line_cap) add("LC", std::to_string(static_cast<int>(*g.line_cap)));
  if (g.line_join) add("LJ", std::to_string(static_cast<int>(*g.line_join)));
  // The dash pattern is wrapped back into an array for printing, so `/D 5` shows as "[5]": the
  // reader has turned a lone value into a list of one.
  if (g.dash_pattern) add("D", fmt_primitive(Primitive(Array(*g.dash_pattern))));
  // The first test asks whether the key was read, the second gives its value; an explicit false is
  // therefore printed as "OP=false" and differs from a missing key.
  if (g.overprint) add("OP", *g.overprint ? "true" : "false");
  if (g.overprint_fill) add("op", *g.overprint_fill ? "true" : "false");
  if (g.font) {
    add("Font", std::to_string(g.font->first.id.id) + " " + fmt_pdf_number(g.font->second));
  }
  if (g.blend_mode) add("BM", fmt_primitive(*g.blend_mode));
  if (g.smask) add("SMask", fmt_primitive(*g.smask));
  if (g.fill_alpha) add("ca", fmt_pdf_number(*g.fill_alpha));
  // Printing the leftovers makes a row fail when a key is dropped, or is both read into a field
  // and left here.
  if (!g.other_entries.empty()) add("rest", fmt_primitive(Primitive(g.other_entries)));
  return out;
}

TEST(GraphicsStateParameters, Fields) {
  // The references used here matter. /LC 6 0 R is refused although object 6 holds the valid
  // integer 1, so it is the reference itself that is rejected, while /LW 5 0 R is followed. /SMask
  // 9 0 R names an object that does not exist and still succeeds, because it is kept unresolved.
  // Object 7, used as a font, is merely an empty stream, so reading /Font does not depend on what
  // the reference leads to.
  const GsCase cases[] = {
      {"no Type", "<< /LW 2 >>", false, "LW=2"},
      {"Type ExtGState stays in the rest", "<< /Type /ExtGState /ca 0.5 >>", false,
       "ca=0.5 rest=</Type=/ExtGState>"},
      {"Type Pattern", "<< /Type /Pattern >>", false,
       "Expected to find value ExtGState for key Type. Found Pattern instead."},
      {"Type as a string", "<< /Type (ExtGState) >>", false,
       "Expected primitive Name, found primitive String instead."},
      {"LW by reference", "<< /LW 5 0 R >>", false, "LW=0.5"},
      {"LW null", "<< /LW null >>", false, ""},
      {"LW a free object", "<< /LW 8 0 R >>", false, ""},
      {"LC 1", "<< /LC 1 >>", false, "LC=1"},
      {"LC 3, tolerated", "<< /LC 3 >>", true, ""},
      {"LC 3", "<< /LC 3 >>", false,
       "Can't parse field line_cap of struct Option < LineCap >, caused by\n  Unknown variant "
       "'3' for enum LineCap"},
      {"LC -1", "<< /LC -1 >>", false,
       "Can't parse field line_cap of struct Option < LineCap >, caused by\n  Unknown variant "
       "'-1' for enum LineCap"},
      {"LC by reference is refused", "<< /LC 6 0 R >>", false,
       "Can't parse field line_cap of struct Option < LineCap >, caused by\n  Expected primitive "
       "Integer, found primitive Reference instead."},
      {"D array", "<< /D [[3 2] 0] >>", false, "D=[[3, 2], 0]"},
      {"D a single value", "<< /D 5 >>", false, "D=[5]"},
      {"Font", "<< /Font [7 0 R 12] >>", false, "Font=7 12"},
      {"Font of one element", "<< /Font [7 0 R] >>", false,
       "Can't parse field font of struct Option < (Ref < Font >, f32) >, caused by\n  expected "
       "array of length 2 (found 1)"},
      {"Font of three elements", "<< /Font [7 0 R 12 1] >>", false,
       "Can't parse field font of struct Option < (Ref < Font >, f32) >, caused by\n  expected "
       "array of length 2 (found 3)"},
      {"Font with an inline dictionary", "<< /Font [<< >> 12] >>", false,
       "Can't parse field font of struct Option < (Ref < Font >, f32) >, caused by\n  Expected "
       "primitive Reference, found primitive Dictionary instead."},
      {"BM and SMask kept as found", "<< /BM [/Multiply /Screen] /SMask 9 0 R >>", false,
       "BM=[/Multiply, /Screen] SMask=@9"},
      {"SMask None", "<< /SMask /None >>", false, "SMask=/None"},
      {"TR, SA and unknown keys stay in the rest", "<< /TR /Identity /SA true /XY 1 >>", false,
       "rest=</TR=/Identity, /SA=true, /XY=1>"},
      {"OP and op are different keys", "<< /OP true /op false >>", false, "OP=true op=false"},
  };
  for (const GsCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderOptions options;
    options.tolerate_optional_errors = c.tolerant;
    // A new resolver for each row keeps cached reads from passing between rows. The options are
    // copied in, so they have to be set before this line.
    FakeResolver resolver(kObjects, options);
    // Object 8 is not in kObjects; without this mark the lookup would fail with NullRef instead of
    // FreeObject.
    resolver.mark_free(8);
    // pdf_value gives null for text it cannot parse, so a typing mistake in a row reaches the
    // reader as a null value, not as a parse error.
    auto gs = read_graphics_state_parameters(pdf_value(c.dict), resolver);
    EXPECT_EQ(gs ? fields_of(*gs) : fmt_pdf_read_error(gs.error()), c.expect);
  }
  // The error names Stream, not Reference: a reference passed as the whole value is followed
  // before its kind is checked.
  FakeResolver resolver(kObjects);
  EXPECT_EQ(fmt_pdf_read_error(
                read_graphics_state_parameters(Primitive(PlainRef{7, 0}), resolver).error()),
            "Expected primitive Dictionary, found primitive Stream instead.");
}

TEST(GraphicsStateParameters, NameMap) {
  FakeResolver resolver(kObjects);
  auto map = read_name_map_graphics_state_parameters(
      pdf_value("<< /GS0 << /LW 1 >> /GS1 << /ca 0.2 >> >>"), resolver);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 2u);
  // One bad entry fails the whole map; it is not left out.
  EXPECT_FALSE(read_name_map_graphics_state_parameters(pdf_value("<< /GS0 5 >>"), resolver));
  EXPECT_TRUE(read_name_map_graphics_state_parameters(Primitive(), resolver)->empty());
}

TEST(Pattern, TilingShadingAndRefusals) {
  // /Length below is computed from this string (12 bytes here), so the content can be edited
  // without breaking the stream.
  const std::string cell = "0 0 5 5 re f";
  // Object 3, the shading, is left undefined on purpose of the read below: object 2 must be
  // readable without following /Shading. Object 4 is a reference to a reference.
  FakeResolver resolver(
      "1 0 obj << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >> /Length " +
      std::to_string(cell.size()) + " >> stream\n" + cell +
      "\nendstream endobj "
      "2 0 obj << /PatternType 2 /Shading 3 0 R /Matrix [1 0 0 1 5 5] >> endobj "
      "4 0 obj 2 0 R endobj");
  // The constructor stops at the first object it cannot parse, which would otherwise surface later
  // as a missing object.
  ASSERT_FALSE(resolver.parse_error());
  auto tiling = resolver.resolve<Pattern>(PlainRef{1, 0});
  ASSERT_TRUE(tiling) << fmt_pdf_read_error(tiling.error());
  const auto& t = std::get<Pattern::Tiling>(tiling->value->value);
  EXPECT_EQ(t.stream.info.paint_type, 1);
  EXPECT_EQ(t.stream.info.x_step, 10.0f);
  // An empty /Resources dictionary still counts as present.
  EXPECT_TRUE(t.stream.info.resources);
  EXPECT_EQ(describe(t.ops), "AppendRect(0,0,5,5) Fill(NonZero)");

  auto shading = read_pattern(Primitive(PlainRef{2, 0}), resolver);
  ASSERT_TRUE(shading);
  const auto& d = std::get<PatternDict>(shading->value);
  EXPECT_EQ(d.matrix, (Matrix{1, 0, 0, 1, 5, 5}));
  EXPECT_FALSE(d.paint_type);
  EXPECT_FALSE(d.x_step);

  EXPECT_EQ(fmt_pdf_read_error(read_pattern(pdf_value("[1 2]"), resolver).error()),
            "Expected primitive Dictionary or Stream, found primitive Array instead.");
  // One reference is followed, not a chain: 4 leads to `2 0 R`, and that second reference is
  // reported as the wrong kind although object 2 is a valid pattern.
  EXPECT_EQ(fmt_pdf_read_error(read_pattern(Primitive(PlainRef{4, 0}), resolver).error()),
            "Expected primitive Dictionary or Stream, found primitive Reference instead.");

  // With tolerance on, a name where /XStep needs a number leaves the field unset and the pattern
  // is still read; StrictXStep reads the same dictionary with the default options.
  ReaderOptions tolerant;
  tolerant.tolerate_optional_errors = true;
  FakeResolver lenient({}, tolerant);
  auto absent = read_pattern(pdf_value("<< /XStep /A >>"), lenient);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(std::get<PatternDict>(absent->value).x_step);
}

TEST(Pattern, StrictXStep) {
  FakeResolver resolver;
  auto p = read_pattern(pdf_value("<< /XStep /A >>"), resolver);
  ASSERT_FALSE(p);
  EXPECT_EQ(fmt_pdf_read_error(p.error()),
            "Can't parse field x_step of struct Option < f32 >, caused by\n  Expected primitive "
            "Number, found primitive Name instead.");
}

}  // namespace
}  // namespace ofd::pdf::ext_gstate_pattern_test
