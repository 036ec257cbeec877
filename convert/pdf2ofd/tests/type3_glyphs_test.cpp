// Type 3 glyph procedures to outlines, in PDF files written in the test.
#include "convert/pdf2ofd/fonts/type3_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/open_pdf.h"

namespace ofd::pdf2ofd::type3_glyphs_test {
namespace {

using pdf2ofd_fixtures::Obj;
using M = path_cmd::MoveTo;
using L = path_cmd::LineTo;
using C = path_cmd::CubicTo;
using Z = path_cmd::Close;

// A PDF whose object 10 is a Type 3 font with the given FontMatrix and
// CharProcs entries; extra objects from 20 on.
struct Type3Pdf {
  // Goes into the dictionary verbatim, so a test can also put something there that is no array.
  // The default makes 1000 glyph units one unit of text space.
  std::string font_matrix = "[0.001 0 0 0.001 0 0]";
  std::string char_procs;  // the CharProcs dictionary's entries, or a value
  std::string font_entries;  // more entries of the font dictionary
  // Appended after the font as they are; each number must differ from 10 and from those one_page
  // takes.
  std::vector<Obj> extra;

  // Writes the font into a whole PDF, opens it again and hands the parsed dictionary to
  // convert_type3_font, so procedures pass through the real parser and stream filters. An empty
  // result has two meanings: the file could not be opened or the font not found, or the converter
  // found nothing usable. A test that expects no result cannot tell these apart.
  std::optional<Type3Glyphs> convert() const {
    std::vector<Obj> objects = pdf2ofd_fixtures::one_page("", "");
    // The encoding names only /a, yet a CharProcs entry such as /f still gets an index in the
    // tests below: glyphs are counted from CharProcs, not from the codes.
    objects.push_back({10, fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                                       "/FontMatrix {} /CharProcs {} /FirstChar 65 /LastChar 65 "
                                       "/Widths [1000] /Encoding << /Differences [65 /a] >> {} >>",
                                       font_matrix, char_procs, font_entries)});
    objects.insert(objects.end(), extra.begin(), extra.end());
    const auto bytes = pdf2ofd_fixtures::build_pdf(objects);
    // The resolver is built on the storage held by `opened`, so `opened` has to stay in scope
    // until the conversion has returned.
    auto opened = pdf::open_pdf_with_repair(bytes, {}, {});
    if (!opened) return std::nullopt;
    pdf::DocumentResolver resolver(*opened->storage);
    // The page has no resources that name the font, so it is fetched directly by its number,
    // object 10 generation 0.
    auto font = resolver.resolve_object(pdf::PlainRef{10, 0}, pdf::ParseFlags::ANY);
    if (!font) return std::nullopt;
    // The pointer comes from `font`, which therefore must outlive the call that reads the
    // dictionary.
    const auto* dict = font->get_if<pdf::Dictionary>();
    if (dict == nullptr) return std::nullopt;
    return convert_type3_font(*dict, resolver);
  }
};

// One glyph /a drawn by `procedure`.
Type3Pdf one_glyph(const std::string& procedure) {
  Type3Pdf pdf;
  pdf.char_procs = "<< /a 20 0 R >>";
  // The middle string holds further entries of the stream's dictionary, a /Filter for instance;
  // empty means the procedure is stored as plain text. Callers may still add objects from 21 on.
  pdf.extra = {{20, "", procedure}};
  return pdf;
}

// Outlines are in glyph units: the procedure's own cm is applied, the FontMatrix is not. For "1 0
// 0 1 10 0 cm 2 0 0 2 0 0 cm 1 1 m" the later cm acts first, so (1, 1) becomes (2, 2) and then
// (12, 2). The turning cm sends (x, y) to (-y, x), so corner (11, 1) lands on (-1, 11). A path
// counts even if no operator paints it. After h an l continues without a new move, whereas after a
// paint it starts one.
TEST(Type3Glyphs, GlyphProceduresBecomeOutlines) {
  const struct {
    const char* what;
    const char* procedure;
    std::vector<PathCmd> outline;
  } cases[] = {
      {"a filled triangle", "1000 0 d0 0 0 m 10 0 l 5 8 l h f", {M{0, 0}, L{10, 0}, L{5, 8}, Z{}}},
      {"cm scales the points", "2 0 0 2 0 0 cm 1 1 m 2 2 l S", {M{2, 2}, L{4, 4}}},
      {"Q restores the matrix q saved", "q 2 0 0 2 0 0 cm Q 1 1 m", {M{1, 1}}},
      {"cm applies before the matrix in force", "1 0 0 1 10 0 cm 2 0 0 2 0 0 cm 1 1 m", {M{12, 2}}},
      {"a Q without q keeps the first matrix", "Q Q 3 3 m", {M{3, 3}}},
      {"a first l is a move", "5 5 l 6 6 l", {M{5, 5}, L{6, 6}}},
      {"an l to the current point adds nothing", "1 1 m 1 1 l", {M{1, 1}}},
      // pdftoppm draws the rectangle scaled like any other path.
      {"re under a scaling cm: every corner mapped",
       "2 0 0 2 0 0 cm 1 1 10 10 re f",
       {M{2, 2}, L{22, 2}, L{22, 22}, L{2, 22}, Z{}}},
      {"re under a turning cm", "0 1 -1 0 0 0 cm 1 1 10 10 re f", {M{-1, 1}, L{-1, 11}, L{-11, 11}, L{-11, 1}, Z{}}},
      {"c, v and y",
       "0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y",
       {M{0, 0}, C{1, 2, 3, 4, 5, 6}, C{5, 6, 7, 8, 9, 10}, C{11, 12, 13, 14, 13, 14}}},
      {"a curve without a current point starts at its first control point",
       "1 2 3 4 5 6 c",
       {M{1, 2}, C{1, 2, 3, 4, 5, 6}}},
      {"h without a current point adds nothing", "h 1 1 m h 2 2 l", {M{1, 1}, Z{}, L{2, 2}}},
      {"painting flushes: each painted path follows the last",
       "0 0 m 1 0 l S 5 5 m 6 5 l f* 9 9 m n",
       {M{0, 0}, L{1, 0}, M{5, 5}, L{6, 5}, M{9, 9}}},
      {"after a paint the next l is a move again",
       "0 0 m 1 0 l f 2 2 l",
       {M{0, 0}, L{1, 0}, M{2, 2}}},
      {"colour, line style and text operators draw nothing",
       "1 0 0 rg 2 w [1 1] 0 d BT /F1 12 Tf (x) Tj ET 0 0 m 1 1 l f",
       {M{0, 0}, L{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto glyphs = one_glyph(c.procedure).convert();
    ASSERT_TRUE(glyphs.has_value());
    ASSERT_EQ(glyphs->outlines.size(), 1u);
    // Compared command by command and without tolerance, which works because the inputs and
    // matrices here are small whole numbers that doubles hold exactly.
    EXPECT_EQ(glyphs->outlines[0], c.outline);
    EXPECT_EQ(glyphs->glyph_index.at("a"), 0);
  }
}

// The unit square's part x0..x1, y0..y1 of a 10 x 10 glyph square.
std::vector<PathCmd> square(double x0, double y0, double x1, double y1) {
  // Starts at the lower left and runs counter-clockwise, the order in which re gives its corners.
  // The tests compare commands in order, so the same square begun at another corner would not
  // match.
  return {M{x0, y0}, L{x1, y0}, L{x1, y1}, L{x0, y1}, Z{}};
}
// The order of the parts matters: the procedure's own path comes before a later mask, and
// rectangles of an upper row before those of a lower one.
std::vector<PathCmd> joined(std::initializer_list<std::vector<PathCmd>> parts) {
  std::vector<PathCmd> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A mask fills the unit square, which the cm scales to 0..10. Two pixels with rows \x40 are bits
// 01: the left one paints, and three equal rows merge into x 0..5, y 0..10. Four pixels in rows
// \x6F and \x9F are bits 0110 and 1001: pixels 0 and 3 paint in the top half, pixels 1 and 2 in
// the bottom half, giving three rectangles.
TEST(Type3Glyphs, AnImageMaskAddsTheRectanglesOfItsPaintedPixels) {
  // Each mask is drawn over the square 0..10; its rows run from the top
  // (the padding bits of a row are 1).
  const std::string checker = [] {
    std::string rows;
    // \xAA and \x55 are alternating bits in opposite phase, so no painted pixel has a painted
    // neighbour beside, above or below it. Nothing merges: 32 pixels in each of 64 rows give 2048
    // rectangles, enough to exceed the bound and fall back to the whole square.
    for (int y = 0; y < 64; ++y) rows += std::string(8, y % 2 ? '\x55' : '\xAA');
    return rows;
  }();
  // Two outcomes must stay distinct: a mask that is too costly or in a fax coding becomes its
  // whole square, while one whose Flate data is broken adds nothing. The mask past the pixel bound
  // has no data at all, so its square cannot come from samples.
  const struct {
    const char* what;
    std::string procedure;
    std::string xobject;  // the dictionary entries of image XObject /Im (object 21), if any
    std::string data;
    std::vector<PathCmd> outline;
  } cases[] = {
      {"a 0 sample paints", "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true ID \x7F\nEI Q", "", "",
       square(0, 0, 10, 10)},
      {"a 1 sample does not", "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true ID \x80\nEI Q", "", "", {}},
      {"Decode [1 0] turns that round",
       "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true /D [1 0] ID \x80\nEI Q", "", "",
       square(0, 0, 10, 10)},
      {"the same run in each row is one rectangle",
       "q 10 0 0 10 0 0 cm BI /W 2 /H 3 /IM true ID \x40\x40\x40\nEI Q", "", "",
       square(0, 0, 5, 10)},
      {"runs that differ from row to row stay apart",
       "q 10 0 0 10 0 0 cm BI /W 4 /H 2 /IM true ID \x6F\x9F\nEI Q", "", "",
       joined({square(0, 5, 2.5, 10), square(7.5, 5, 10, 10), square(2.5, 0, 7.5, 5)})},
      {"the mask through the procedure's matrix",
       "q 10 0 0 -10 5 10 cm BI /W 1 /H 1 /IM true ID \x7F\nEI Q",
       "",
       "",
       {M{5, 10}, L{15, 10}, L{15, 0}, L{5, 0}, Z{}}},
      {"with the procedure's own path",
       "0 0 1 1 re f q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true ID \x7F\nEI Q", "", "",
       joined({square(0, 0, 1, 1), square(0, 0, 10, 10)})},
      {"an image that is no mask adds nothing",
       "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x7F\nEI Q",
       "",
       "",
       {}},
      {"an image-mask XObject of the font's resources", "q 10 0 0 10 0 0 cm /Im Do Q",
       "/Width 1 /Height 1 /ImageMask true", std::string(1, '\0'), square(0, 0, 10, 10)},
      {"a fax-coded mask: its whole square", "q 10 0 0 10 0 0 cm /Im Do Q",
       "/Width 8 /Height 8 /ImageMask true /Filter /CCITTFaxDecode", "xx", square(0, 0, 10, 10)},
      {"a mask past the pixel bound: its whole square", "q 10 0 0 10 0 0 cm /Im Do Q",
       "/Width 2048 /Height 1024 /ImageMask true", "", square(0, 0, 10, 10)},
      {"a mask of too many rectangles: its whole square", "q 10 0 0 10 0 0 cm /Im Do Q",
       "/Width 64 /Height 64 /ImageMask true", checker, square(0, 0, 10, 10)},
      {"a mask whose data does not decode adds nothing",
       "q 10 0 0 10 0 0 cm /Im Do Q",
       "/Width 8 /Height 8 /ImageMask true /Filter /FlateDecode",
       "xx",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Type3Pdf pdf = one_glyph(c.procedure);
    // Inline cases leave the entries empty and get neither a resource dictionary nor object 21.
    if (!c.xobject.empty()) {
      pdf.font_entries = "/Resources << /XObject << /Im 21 0 R >> >>";
      pdf.extra.push_back({21, "/Type /XObject /Subtype /Image " + c.xobject, c.data});
    }
    auto glyphs = pdf.convert();
    ASSERT_TRUE(glyphs.has_value());
    // A procedure that draws nothing still yields one glyph, with an empty outline; it is not
    // dropped like an unusable one.
    ASSERT_EQ(glyphs->outlines.size(), 1u);
    EXPECT_EQ(glyphs->outlines[0], c.outline);
  }
}

// A fill under d1 needs only its outline, since d1 glyphs take the colour of the text and their
// own colour operators are ignored. Under d0 the glyph's colour counts, so the same fill is kept
// once it sets one. Strokes, images and text are kept in either case. In the last case the d0
// stands inside a comment, so d1 must still drop the colour.
TEST(Type3Glyphs, ProceduresThatPaintMoreThanAnOutlineAreKeptAsContent) {
  const struct {
    const char* what;
    const char* procedure;
    bool kept;
    std::size_t colour_operators;  // left in the kept operations
  } cases[] = {
      {"a fill only", "1000 0 0 0 10 10 d1 0 0 10 10 re f", false, 0},
      {"an uncoloured fill with a colour", "1000 0 0 0 10 10 d1 1 0 0 rg 0 0 10 10 re f", false, 0},
      {"a coloured fill with a colour", "1000 0 d0 1 0 0 rg 0 0 10 10 re f", true, 1},
      {"a stroke", "1000 0 0 0 10 10 d1 2 w 0 0 m 10 10 l S", true, 0},
      {"an inline image mask, d1 dropping the colour",
       "1000 0 0 0 10 10 d1 /CS0 cs 1 sc q 10 0 0 10 0 0 cm BI /W 1 /H 1 /IM true ID \x80\nEI Q", true, 0},
      {"an XObject", "1000 0 d0 /Im Do", true, 0},
      {"text", "1000 0 d0 BT /F1 12 Tf (x) Tj ET", true, 0},
      {"d1 after a d0-like word is still d1", "%d0x\n1000 0 0 0 10 10 d1 1 g 0 0 m 1 1 l S", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto glyphs = one_glyph(c.procedure).convert();
    ASSERT_TRUE(glyphs.has_value());
    ASSERT_EQ(glyphs->outlines.size(), 1u);
    if (!c.kept) {
      // Without any kept procedure the list is empty altogether, rather than holding one null
      // entry per glyph.
      EXPECT_TRUE(glyphs->procedures.empty());
      continue;
    }
    ASSERT_EQ(glyphs->procedures.size(), 1u);
    ASSERT_TRUE(glyphs->procedures[0]);
    const auto& ops = *glyphs->procedures[0];
    // Both cs and sc are counted, so the expected 0 for the inline mask under d1 shows that the
    // colour space goes together with the colour.
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(ops, [](const pdf::ContentOp& op) {
                return std::holds_alternative<pdf::op::FillColor>(op) ||
                       std::holds_alternative<pdf::op::FillColorSpace>(op);
              })),
              c.colour_operators);
  }
  // The font's resources come with kept procedures only.
  for (const bool kept : {true, false}) {
    // Both procedures begin with d0, so the difference comes from what they paint: an XObject
    // against a fill without a colour.
    Type3Pdf pdf = one_glyph(kept ? "1000 0 d0 /Im Do" : "1000 0 d0 0 0 1 1 re f");
    pdf.font_entries = "/Resources << /XObject << /Im 21 0 R >> >>";
    pdf.extra.push_back({21, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", "\x80"});
    auto glyphs = pdf.convert();
    ASSERT_TRUE(glyphs.has_value());
    // The resources are null for an outline-only font, so callers must test the pointer before
    // reading from it.
    ASSERT_EQ(glyphs->resources != nullptr, kept);
    if (kept) {
      EXPECT_EQ(glyphs->resources->xobjects.size(), 1u);
    }
  }
}

// The first number becomes the scale and the first four are divided by it, so a is exactly 1. For
// [0.01 0.002 0.003 0.02 5 6] the scale is 0.01 and the matrix about [1 0.2 0.3 2 5 6]. A first
// number of 0 would divide by zero, hence the fallback.
TEST(Type3Glyphs, FontMatrixGivesScaleAndMatrix) {
  const struct {
    const char* what;
    const char* matrix;
    // The f suffix matters: 0.001f widened to double differs from 0.001, so the exact comparison
    // below tells a scale read from the file from the fallback.
    double scale;
    CtMatrix expected;
  } cases[] = {
      {"the usual matrix", "[0.001 0 0 0.001 0 0]", 0.001f, {1, 0, 0, 1, 0, 0}},
      {"skew and translation: four numbers divided, the translation kept", "[0.01 0.002 0.003 0.02 5 6]", 0.01f,
       {1, 0.002f / 0.01f, 0.003f / 0.01f, 0.02f / 0.01f, 5, 6}},
      {"a first number 0 falls back", "[0 0 0 0.001 0 0]", 0.001, {1, 0, 0, 1, 0, 0}},
      {"five numbers fall back", "[1 0 0 1 0]", 0.001, {1, 0, 0, 1, 0, 0}},
      {"a name among seven elements leaves six numbers", "[/x 0.5 0 0 0.5 0 0]", 0.5f, {1, 0, 0, 1, 0, 0}},
      {"not an array falls back", "5", 0.001, {1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is irrelevant here, but the procedure has to be usable, as a font without a usable
    // one gives no result.
    Type3Pdf pdf = one_glyph("0 0 m");
    pdf.font_matrix = c.matrix;
    auto glyphs = pdf.convert();
    ASSERT_TRUE(glyphs.has_value());
    EXPECT_EQ(glyphs->scale, c.scale) << "read numbers are 32-bit floats; the fallback is 0.001";
    EXPECT_DOUBLE_EQ(glyphs->inverse_scale, 1 / glyphs->scale);
    // The quotients are compared with a tolerance because they carry 32-bit rounding; the
    // translation is not divided and its whole numbers are exact.
    EXPECT_NEAR(glyphs->matrix.b, c.expected.b, 1e-6);
    EXPECT_NEAR(glyphs->matrix.c, c.expected.c, 1e-6);
    EXPECT_NEAR(glyphs->matrix.d, c.expected.d, 1e-6);
    EXPECT_EQ(glyphs->matrix.a, 1);
    EXPECT_EQ(glyphs->matrix.e, c.expected.e);
    EXPECT_EQ(glyphs->matrix.f, c.expected.f);
  }
}

// Left out are a string instead of a stream (/b), data that does not inflate (/c), an unknown
// operator (/d) and a reference to an absent object (/e). /d is dropped whole, although a valid
// path precedes the bad word. Indices have no gaps: /f, sixth in the dictionary, gets 1 because
// only /a before it is usable.
TEST(Type3Glyphs, UnusableProceduresAreLeftOutAndIndicesCountUsableOnes) {
  Type3Pdf pdf;
  // CharProcs is given as a reference here, so the converter also has to resolve the dictionary
  // itself.
  pdf.char_procs = "21 0 R";
  pdf.extra = {{21, "<< /a 22 0 R /b 23 0 R /c 24 0 R /d 25 0 R /e 99 0 R /f 26 0 R >>"},
               {22, "", "0 0 m 1 0 l f"},
               {23, "(not a stream)"},
               {24, "/Filter /FlateDecode", "this is no deflate data"},
               {25, "", "0 0 m 1 0 l bogus f"},
               {26, "", "2 2 m"}};
  auto glyphs = pdf.convert();
  ASSERT_TRUE(glyphs.has_value());
  ASSERT_EQ(glyphs->outlines.size(), 2u);
  EXPECT_EQ(glyphs->glyph_index, (std::map<std::string, std::uint16_t>{{"a", 0}, {"f", 1}}));
  EXPECT_EQ(glyphs->outlines[1], (std::vector<PathCmd>{M{2, 2}}));

  const struct {
    const char* what;
    const char* char_procs;
  } none[] = {{"no usable procedure", "<< /b 23 0 R >>"}, {"CharProcs not a dictionary", "[1 2]"},
              {"CharProcs a reference to nothing", "98 0 R"}};
  for (const auto& c : none) {
    // The copy keeps objects 21 to 26, so /b still points at an existing string rather than at
    // nothing.
    Type3Pdf empty = pdf;
    empty.char_procs = c.char_procs;
    EXPECT_FALSE(empty.convert().has_value()) << c.what;
  }
}

TEST(Type3Glyphs, BoundsOnTheMatrixStackAndTheOutline) {
  // Matrices past the stack's bound are not saved, and their Q restore
  // nothing: the cm inside them stays in force only until the Q of the last
  // saved level.
  std::string deep;
  for (std::size_t i = 0; i < kMaxSavedStates + 10; ++i) deep += "q ";
  deep += "2 0 0 2 0 0 cm ";
  // As many Q as q, so the first matrix is back in force before the move: the point stays (1, 1),
  // where a scale left over would give (2, 2).
  for (std::size_t i = 0; i < kMaxSavedStates + 10; ++i) deep += "Q ";
  deep += "1 1 m";
  auto glyphs = one_glyph(deep).convert();
  ASSERT_TRUE(glyphs.has_value());
  EXPECT_EQ(glyphs->outlines[0], (std::vector<PathCmd>{M{1, 1}}));

  // The operations go straight to the outline function, 100 more than the bound. The resolver that
  // finds nothing and the null resources suffice because a MoveTo names no object.
  std::vector<pdf::ContentOp> many(kMaxPathCommands + 100, pdf::op::MoveTo{{1, 1}});
  pdf::NoResolver resolver;
  // An outline that is too long is cut at the bound, not thrown away.
  EXPECT_EQ(type3_glyph_outline(many, resolver, nullptr).size(), kMaxPathCommands);
}

// 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, and it rounds to
// 16777216. The name and the boolean vanish without leaving a gap or a 0, and the rest keep their
// order. This is why a FontMatrix of seven elements with one name among them still reads as six
// numbers.
TEST(Type3Glyphs, ReadNumberListSkipsWhatIsNotANumber) {
  const std::vector<pdf::Primitive> elements = {pdf::Primitive::integer(16777217), pdf::Primitive::number(0.5f),
                                                pdf::Primitive::name("x"), pdf::Primitive::boolean(true),
                                                pdf::Primitive::integer(-3)};
  EXPECT_EQ(read_number_list(elements), (std::vector<double>{16777216.0, 0.5, -3.0}))
      << "an Integer goes through a 32-bit float";
}

}  // namespace
}  // namespace ofd::pdf2ofd::type3_glyphs_test
