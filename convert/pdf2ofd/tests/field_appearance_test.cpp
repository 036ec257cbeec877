// Field texts drawn by the converter: the text form (one text object in a
// subset of the fallback font) and the outline form (glyph outlines), the
// size, compression and alignment rules, the choice of face, and the
// font resources the subsets become. DejaVu Sans is the fallback font.
//
// The base matrix is the identity, so positions are the PDF points of the
// layout (y up) and sizes are the millimetres the objects carry.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/read_file.h"
#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/document/font_pass.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/annotation_fixtures.h"
#include "fonts/subset/truetype_subset.h"

namespace ofd::pdf2ofd {
namespace field_appearance_test {
namespace {

constexpr double kMm = 25.4 / 72;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::optional<std::vector<std::uint8_t>> dejavu_bytes() {
  auto bytes = base::read_file(kDejaVu);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

struct Field : annotation_fixtures::AnnotPage {
  // `with_bytes`: the fallback font's bytes too (the text form needs them).
  explicit Field(bool with_bytes = true, std::string objects = {}) : AnnotPage(std::move(objects), 3) {
    if (std::optional<std::vector<std::uint8_t>> bytes = dejavu_bytes()) {
      registry.fallback_face = owned_face_from_bytes(*bytes);
      if (with_bytes) registry.fallback_font_bytes = base::share_bytes(*bytes);
    }
  }
  bool ready() const { return registry.fallback_face != nullptr; }
  std::optional<PageObjectGroup> draw(std::string_view text, const AnnotRect& rect, double da_size = 0,
                                      std::int64_t quadding = 0,
                                      std::optional<std::string_view> font = std::nullopt,
                                      const std::optional<ColorValue>& color = std::nullopt) {
    return synthesize_field_appearance(ctx, annot("<< /Subtype /Widget >>"), text, font, da_size, color, quadding, rect);
  }
  // Advance of a character of the fallback face, in font units.
  double advance(char32_t c) const {
    const OwnedFace& f = *registry.fallback_face;
    return *f.face().glyph_advance(f.glyph_for_char(c).value_or(0));
  }
  double em() const { return registry.fallback_face->units_per_em(); }
};

const TextObject* text_of(const std::optional<PageObjectGroup>& group) {
  if (!group || group->size() != 1) return nullptr;
  return std::get_if<TextObject>(&(*group)[0].variant());
}
const PathObject* path_of(const std::optional<PageObjectGroup>& group) {
  if (!group || group->size() != 1) return nullptr;
  return std::get_if<PathObject>(&(*group)[0].variant());
}

#define FIELD_OR_SKIP(f) \
  if (!(f).ready()) GTEST_SKIP() << "DejaVu Sans is not installed"

TEST(FieldAppearance, TextFormSizeRules) {
  struct Case {
    const char* what;
    double da_size;
    double s;  // the size used, points
  };
  // A 20-point-high field: the ceiling is 23, the automatic size 12.4.
  const Case cases[] = {
      {"size 0 is automatic", 0, 12.4},
      {"a negative size is automatic", -5, 12.4},
      {"above the ceiling is automatic", 30, 12.4},
      {"just above the ceiling", 23.5, 12.4},
      {"at the ceiling stays", 23, 23},
      {"a size that fits stays", 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    FIELD_OR_SKIP(f);
    const auto group = f.draw("A", AnnotRect{10, 0, 210, 20}, c.da_size);
    const TextObject* t = text_of(group);
    ASSERT_NE(t, nullptr);
    const double m = c.s * kMm;
    EXPECT_NEAR(*t->size, m, 1e-9);
    ASSERT_EQ(t->text_codes.size(), 1u);
    const TextCode& code = t->text_codes[0];
    EXPECT_EQ(code.text, "A");
    EXPECT_FALSE(code.delta_x.has_value()) << "one character has no DeltaX";
    EXPECT_EQ(code.x, 0);
    EXPECT_NEAR(code.y, 0.8 * m, 1e-9);
    // Left-aligned 0.1 s in from x1; the baseline 0.1 s + s below y2.
    ASSERT_TRUE(t->props.boundary);
    EXPECT_NEAR(t->props.boundary->x, 10 + 0.1 * c.s, 1e-9);
    EXPECT_NEAR(t->props.boundary->y, 20 - 1.1 * c.s - 0.8 * m, 1e-9);
    EXPECT_NEAR(t->props.boundary->w, 0.1, 1e-12) << "the last advance is not part of the width";
    EXPECT_NEAR(t->props.boundary->h, m, 1e-9);
    EXPECT_TRUE(*t->fill);
    EXPECT_FALSE(*t->stroke);
    EXPECT_EQ(t->props.fill_color, ColorFill(ColorValue(color::Rgb{0, 0, 0})));
    EXPECT_FALSE(t->h_scale || t->weight || t->italic || t->props.alpha || t->props.line_width);
    EXPECT_EQ(t->props.id, f.registry.max_unit_id);
  }
}

TEST(FieldAppearance, WideTextIsCompressedIntoTheDeltasAndAligned) {
  // Ten W at 20 points are far wider than 94 % of a 50-point field: the
  // size stays, the ten origins are 0.94 × 50 / 10 = 4.7 apart, and the
  // placed width is 47 for the alignment.
  struct Case {
    std::int64_t quadding;
    double x;
  };
  const Case cases[] = {{0, 2}, {1, 1.5}, {2, 1}, {7, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quadding);
    Field f;
    FIELD_OR_SKIP(f);
    const TextObject* t = nullptr;
    const auto group = f.draw("WWWWWWWWWW", AnnotRect{0, 0, 50, 30}, 20, c.quadding);
    t = text_of(group);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(*t->size, 20 * kMm, 1e-9);
    const auto& dx = t->text_codes[0].delta_x;
    ASSERT_TRUE(dx);
    ASSERT_EQ(dx->size(), 9u);
    for (const double d : *dx) EXPECT_NEAR(d, 4.7, 1e-9);
    EXPECT_NEAR(t->props.boundary->x, c.x, 1e-9);
    EXPECT_NEAR(t->props.boundary->w, 9 * 4.7, 1e-9);
  }
}

TEST(FieldAppearance, NarrowTextKeepsItsAdvances) {
  Field f;
  FIELD_OR_SKIP(f);
  const auto group = f.draw("AB", AnnotRect{0, 0, 200, 30}, 10, 1);
  const TextObject* t = text_of(group);
  ASSERT_NE(t, nullptr);
  const double a = f.advance('A') * 10 / f.em(), b = f.advance('B') * 10 / f.em();
  ASSERT_TRUE(t->text_codes[0].delta_x);
  EXPECT_EQ(t->text_codes[0].delta_x->size(), 1u);
  EXPECT_NEAR((*t->text_codes[0].delta_x)[0], a, 1e-9);
  EXPECT_NEAR(t->props.boundary->x, (200 - (a + b)) / 2, 1e-9) << "centred";
}

TEST(FieldAppearance, LineFeedsStayInTheTextFormAndBreakTheOutlineForm) {
  {
    Field f;
    FIELD_OR_SKIP(f);
    const TextObject* t = nullptr;
    const auto group = f.draw("A\nB", AnnotRect{0, 0, 200, 40}, 10);
    t = text_of(group);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->text_codes.size(), 1u);
    EXPECT_EQ(t->text_codes[0].text, "A\nB");
    EXPECT_EQ(t->text_codes[0].delta_x->size(), 2u);
  }
  // Without the fallback bytes the outline form is drawn: the lowest point
  // of A and of B (both sit on their baseline) are 1.25 s apart. With s = 10
  // the first baseline is 40 - 2.8 - 10.
  Field f(false);
  FIELD_OR_SKIP(f);
  const auto one = f.draw("A", AnnotRect{0, 0, 200, 40}, 10);
  const auto two = f.draw("A\nB", AnnotRect{0, 0, 200, 40}, 10);
  const PathObject* a = path_of(one);
  const PathObject* ab = path_of(two);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(ab, nullptr);
  EXPECT_NEAR(a->props.boundary->y, 40 - 2.8 - 10, 1e-6);
  EXPECT_NEAR(ab->props.boundary->y, 40 - 2.8 - 10 - 12.5, 1e-6);
  EXPECT_EQ(*ab->fill, true);
  EXPECT_EQ(*ab->stroke, false);
  EXPECT_FALSE(ab->rule);
  EXPECT_TRUE(f.registry.public_res.fonts.empty()) << "the outline form registers no font";
}

TEST(FieldAppearance, OutlineLinesStopBelowTheField) {
  // A 20-point field with s = 12.4: the first baseline is 20 - 3.472 - 12.4
  // = 4.128, the next -11.372, below y1, so the walk stops after the first
  // line. A line after an empty line is drawn all the same: the bottom test
  // follows drawn lines only.
  Field f(false);
  FIELD_OR_SKIP(f);
  const AnnotRect rect{0, 0, 200, 20};
  const PathObject* a = nullptr;
  const auto only_a = f.draw("A", rect);
  a = path_of(only_a);
  ASSERT_NE(a, nullptr);
  const auto abc = f.draw("A\nB\nC", rect);
  ASSERT_NE(path_of(abc), nullptr);
  EXPECT_EQ(path_of(abc)->cmds, a->cmds);
  EXPECT_NEAR(a->props.boundary->y, 4.128, 1e-5);
  const auto after_empty = f.draw("\nB", rect);
  ASSERT_NE(path_of(after_empty), nullptr);
  EXPECT_NEAR(path_of(after_empty)->props.boundary->y, 4.128 - 15.5, 1e-5);
}

TEST(FieldAppearance, OutlineAlignmentNeverStartsLeftOfTheField) {
  // Eight W in a 50-point field, s = 12.4: the line is compressed to 47,
  // the inset is 0.28 s = 3.472. Right-aligned it would start at 50 - 3.472
  // - 47 < 0 and starts at x1 instead; centred it starts at 1.5.
  Field f(false);
  FIELD_OR_SKIP(f);
  const AnnotRect rect{0, 0, 50, 20};
  std::vector<double> left;
  for (const std::int64_t q : {0, 1, 2}) {
    const auto group = f.draw("WWWWWWWW", rect, 0, q);
    const PathObject* p = path_of(group);
    ASSERT_NE(p, nullptr) << q;
    left.push_back(p->props.boundary->x);
    EXPECT_LT(p->props.boundary->w, 47) << "the glyphs shrink with the advances";
    EXPECT_GT(p->props.boundary->w, 40);
  }
  EXPECT_NEAR(left[1], left[0] - 3.472 + 1.5, 1e-6);
  EXPECT_NEAR(left[2], left[0] - 3.472, 1e-6);
}

TEST(FieldAppearance, LowCoverageDrawsOutlinesWithGlyphZeroGaps) {
  // DejaVu Sans has no Chinese characters. Two of three characters
  // uncovered: the outline form, the A placed after two advances of glyph 0.
  // One of two uncovered is still the text form.
  Field f;
  FIELD_OR_SKIP(f);
  const AnnotRect rect{0, 0, 300, 20};
  const auto a = f.draw("A", rect, 10);
  ASSERT_NE(text_of(a), nullptr);
  Field g(false);
  const auto outline_a = g.draw("A", rect, 10);
  const auto outline_gap = f.draw("中文A", rect, 10);
  const PathObject* with_gap = path_of(outline_gap);
  ASSERT_NE(with_gap, nullptr) << "fewer than half covered: outlines";
  ASSERT_NE(path_of(outline_a), nullptr);
  const double glyph0 = *f.registry.fallback_face->face().glyph_advance(0) * 10 / f.em();
  EXPECT_NEAR(with_gap->props.boundary->x, path_of(outline_a)->props.boundary->x + 2 * glyph0, 1e-6);
  EXPECT_NE(text_of(f.draw("中A", rect, 10)), nullptr) << "half covered: text";
  // Each conversion says once that field text became outlines.
  for (const Field* field : {&f, &g}) {
    ASSERT_EQ(field->report.warnings.size(), 1u);
    EXPECT_EQ(field->report.warnings[0].kind, WarningKind::FontOutlineFallback);
    EXPECT_EQ(field->report.warnings[0].message, "表单域文本无法以回退字体写为文字，已绘为矢量轮廓（文本不可检索）");
  }
}

TEST(FieldAppearance, SubsetFontsAreSharedByTheirCharacters) {
  // aab and ab have the same subset text; ab and ba different ones but the
  // same subset program, which is stored once; ac a program of its own.
  Field f;
  FIELD_OR_SKIP(f);
  const AnnotRect rect{0, 0, 200, 20};
  const auto font_of = [&](std::string_view text) {
    const auto group = f.draw(text, rect, 10);
    const TextObject* t = text_of(group);
    return t ? *t->font : 0;
  };
  const std::uint64_t ab = font_of("ab");
  const std::uint64_t ba = font_of("ba");
  const std::uint64_t aab = font_of("aab");
  const std::uint64_t ac = font_of("ac");
  EXPECT_NE(ab, 0u);
  EXPECT_EQ(ba, ab);
  EXPECT_EQ(aab, ab);
  EXPECT_NE(ac, ab);
  ASSERT_EQ(f.registry.public_res.fonts.size(), 2u);
  EXPECT_EQ(f.registry.public_res.fonts[0].id, ab);
  EXPECT_EQ(f.registry.public_res.fonts[0].font_name, "Fallback");
  ASSERT_EQ(f.registry.package_files.size(), 2u);
  EXPECT_EQ(f.registry.package_files[0].first, fmt::format("Doc_0/Res/Font_{}.ttf", ab));
  // The registered program is a subset that maps the field's characters.
  const SharedFace subset = owned_face_from_bytes(*f.registry.package_files[0].second);
  ASSERT_TRUE(subset);
  EXPECT_TRUE(subset->glyph_for_char('a') && subset->glyph_for_char('b'));
  EXPECT_FALSE(subset->glyph_for_char('c'));
  EXPECT_LT(subset->glyph_count(), 10);
}

TEST(FieldAppearance, RectanglesAndTextsThatDrawNothing) {
  Field f;
  FIELD_OR_SKIP(f);
  const float nan = std::nanf("");
  // A width that overflows single precision is infinite: warned, nothing drawn.
  EXPECT_FALSE(f.draw("x", AnnotRect{-3e38f, 0, 3e38f, 10}));
  EXPECT_FALSE(f.draw("x", AnnotRect{0, nan, 10, 10}));
  ASSERT_EQ(f.report.warnings.size(), 2u);
  EXPECT_EQ(f.report.warnings[0].message, "表单域矩形非有限（inf×10），跳过其文本");
  EXPECT_EQ(f.report.warnings[0].kind, WarningKind::SkippedObject);
  EXPECT_EQ(f.report.warnings[0].page, 3u);
  EXPECT_EQ(f.report.warnings[1].message, "表单域矩形非有限（10×NaN），跳过其文本");
  // Silent: no height, no width, an inverted rectangle, no text.
  EXPECT_FALSE(f.draw("x", AnnotRect{0, 0, 10, 0}));
  EXPECT_FALSE(f.draw("x", AnnotRect{0, 0, 0, 10}));
  EXPECT_FALSE(f.draw("x", AnnotRect{10, 10, 0, 0}));
  EXPECT_FALSE(f.draw("", AnnotRect{0, 0, 10, 10}));
  EXPECT_EQ(f.report.warnings.size(), 2u);
  EXPECT_EQ(f.registry.max_unit_id, 1000u);
  // No face at all: nothing.
  Field none;
  none.registry.fallback_face = nullptr;
  EXPECT_FALSE(none.draw("x", AnnotRect{0, 0, 10, 10}));
  // A face without the glyphs: the outline form has no command.
  EXPECT_FALSE(f.draw("中文", AnnotRect{0, 0, 100, 10}));
}

TEST(FieldAppearance, TheDaColourFillsEitherForm) {
  Field f;
  FIELD_OR_SKIP(f);
  const ColorValue blue = color::Rgb{0, 0, 255};
  const auto text = f.draw("A", AnnotRect{0, 0, 100, 20}, 10, 0, std::nullopt, blue);
  ASSERT_NE(text_of(text), nullptr);
  EXPECT_EQ(text_of(text)->props.fill_color, ColorFill(blue));
  Field g(false);
  const ColorValue gray = color::Gray{9};
  const auto outline = g.draw("A", AnnotRect{0, 0, 100, 20}, 10, 0, std::nullopt, gray);
  ASSERT_NE(path_of(outline), nullptr);
  EXPECT_EQ(path_of(outline)->props.fill_color, ColorFill(gray));
}

TEST(FieldAppearance, FieldTextsThroughTheSubstituteAppearance) {
  // The widget inherits /DA and /V from its parent; a combo box ignores /Q;
  // a free text uses its own /DA and /Q.
  Field f(true, "5 0 obj << /DA (/F1 20 Tf 0 0 1 rg) /V (Hi) /Q 2 >> endobj");
  FIELD_OR_SKIP(f);
  const auto first_text = [](const std::vector<PageObjectGroup>& groups) -> const TextObject* {
    if (groups.size() != 2 || groups[1].size() != 1) return nullptr;
    return std::get_if<TextObject>(&groups[1][0].variant());
  };
  {
    const pdf::Annot w = f.annot("<< /Subtype /Widget /FT /Tx /Parent 5 0 R >>");
    const auto groups = convert_annotation(f.ctx, w, "Widget", AnnotRect{0, 0, 100, 30});
    const TextObject* t = first_text(groups);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(groups[0].empty()) << "no border, no background";
    EXPECT_NEAR(*t->size, 20 * kMm, 1e-9);
    EXPECT_EQ(t->props.fill_color, ColorFill(ColorValue(color::Rgb{0, 0, 255})));
    EXPECT_EQ(t->text_codes[0].text, "Hi");
    const double width = (f.advance('H') + f.advance('i')) * 20 / f.em();
    EXPECT_NEAR(t->props.boundary->x, 100 - 2 - width, 1e-9) << "right-aligned by the inherited /Q";
  }
  {
    const pdf::Annot combo = f.annot("<< /Subtype /Widget /FT /Ch /Ff 131072 /Parent 5 0 R >>");
    const TextObject* t = nullptr;
    const auto groups = convert_annotation(f.ctx, combo, "Widget", AnnotRect{0, 0, 100, 30});
    t = first_text(groups);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->props.boundary->x, 2, 1e-9) << "a combo box is left-aligned";
  }
  {
    const pdf::Annot note = f.annot("<< /Subtype /FreeText /Contents (Hi) /DA (/F1 10 Tf) /Q 1 >>");
    const auto groups = convert_annotation(f.ctx, note, "FreeText", AnnotRect{0, 0, 100, 30});
    const TextObject* t = first_text(groups);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(groups[0].size(), 1u) << "the free text's rectangle";
    const auto& frame = std::get<PathObject>(groups[0][0].variant());
    EXPECT_LT(*frame.props.id, *t->props.id) << "ids follow the output order";
    const double width = (f.advance('H') + f.advance('i')) * 10 / f.em();
    EXPECT_NEAR(t->props.boundary->x, (100 - width) / 2, 1e-9);
    EXPECT_EQ(t->props.fill_color, ColorFill(ColorValue(color::Rgb{0, 0, 0})));
  }
}

TEST(FieldAppearance, FieldTextsSitAndShowAsViewersDrawThem) {
  // On the rectangle [0 0 100 30] at 12 points: a single-line field (text
  // or combo box) has its capitals centred, its baseline 0.35 s under the
  // middle, 10.8; a multi-line field and a free text start from the top,
  // 1.1 s under it, 16.8. A password shows one asterisk per character.
  struct Case {
    const char* subtype;
    const char* entries;
    const char* text;
    double baseline;
  } const cases[] = {
      {"Widget", "/FT /Tx /V (ab)", "ab", 10.8},
      {"Widget", "/FT /Ch /Ff 131072 /V (ab)", "ab", 10.8},
      {"Widget", "/FT /Tx /Ff 4096 /V (ab)", "ab", 16.8},
      {"FreeText", "/Contents (ab)", "ab", 16.8},
      {"Widget", "/FT /Tx /Ff 8192 /V <FEFF007000E400730073>", "****", 10.8},  // p, ä, s, s
      {"Widget", "/FT /Tx /Ff 12288 /V (ab)", "**", 16.8},   // a multi-line password
      {"Widget", "/FT /Ch /Ff 139264 /V (ab)", "ab", 10.8},  // bit 8192 means nothing there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Field f;
    FIELD_OR_SKIP(f);
    const pdf::Annot a =
        f.annot(fmt::format("<< /Subtype /{} /DA (/Helv 12 Tf 0 g) {} >>", c.subtype, c.entries));
    const auto groups = convert_annotation(f.ctx, a, c.subtype, AnnotRect{0, 0, 100, 30});
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[1].size(), 1u);
    const auto* t = std::get_if<TextObject>(&groups[1][0].variant());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text_codes[0].text, c.text);
    EXPECT_NEAR(t->props.boundary->y + 0.8 * 12 * kMm, c.baseline, 1e-9);
  }
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out + ">";
}

// A TrueType font 5 0 R whose program (object 7) is `program`, hex-encoded.
std::string font_objects(std::span<const std::uint8_t> program, std::string_view file_key) {
  const std::string hex = hex_of(program);
  return fmt::format(
      "5 0 obj << /Type /Font /Subtype /TrueType /BaseFont /Sub /FirstChar 32 /LastChar 32 /Widths [500] "
      "/FontDescriptor 6 0 R >> endobj "
      "6 0 obj << /Type /FontDescriptor /FontName /Sub /Flags 32 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /{} 7 0 R >> endobj "
      "7 0 obj << /Length {} /Filter /ASCIIHexDecode {} >> stream\n{}\nendstream endobj ",
      file_key, hex.size(), file_key == "FontFile3" ? "/Subtype /Type1C" : "", hex);
}

TEST(FieldAppearance, TheFaceComesFromTheFieldsResourcesFirst) {
  // The form's /DR lists F1, a program with only A and B. A value it covers
  // is set as text; one it does not is drawn in outlines of that face, which
  // has none of its glyphs: nothing. The fallback face would have drawn it.
  std::optional<std::vector<std::uint8_t>> dejavu = dejavu_bytes();
  if (!dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  auto subset = fonts::subset_truetype(*dejavu, 0, "AB");
  ASSERT_TRUE(subset);
  const std::string fonts = font_objects(subset->data, "FontFile2");
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the annotation's /Resources" : "the form's /DR");
    const std::string catalog =
        own ? "1 0 obj << /Type /Catalog >> endobj "
            : "1 0 obj << /Type /Catalog /AcroForm 2 0 R >> endobj 2 0 obj << /DR << /Font << /F1 5 0 R >> >> >> endobj ";
    Field f(true, catalog + fonts);
    f.ctx.root_ref = pdf::PlainRef{1, 0};
    ASSERT_FALSE(f.resolver.parse_error());
    const pdf::Annot a = f.annot(own ? "<< /Subtype /Widget /Resources << /Font << /F1 5 0 R >> >> >>"
                                     : "<< /Subtype /Widget >>");
    const AnnotRect rect{0, 0, 100, 20};
    EXPECT_NE(text_of(synthesize_field_appearance(f.ctx, a, "AB", "F1", 10, std::nullopt, 0, rect)), nullptr);
    EXPECT_FALSE(synthesize_field_appearance(f.ctx, a, "CD", "F1", 10, std::nullopt, 0, rect));
    EXPECT_NE(text_of(synthesize_field_appearance(f.ctx, a, "CD", "F2", 10, std::nullopt, 0, rect)), nullptr)
        << "a name the resources lack falls back";
  }
  Field f(true, "1 0 obj << /AcroForm << /DR 3 0 R >> >> endobj 3 0 obj << /Font << /F1 5 0 R >> >> endobj " + fonts);
  EXPECT_FALSE(acroform_default_resources(f.resolver, std::nullopt)) << "no catalog reference";
  const auto dr = acroform_default_resources(f.resolver, pdf::PlainRef{1, 0});
  ASSERT_TRUE(dr);
  EXPECT_TRUE(resource_font_face("F1", f.resolver, *dr));
  EXPECT_FALSE(resource_font_face("F9", f.resolver, *dr));
  EXPECT_FALSE(acroform_default_resources(f.resolver, pdf::PlainRef{3, 0})) << "no /AcroForm";
}

// The bytes of the table `tag` of an sfnt font; empty when it has none.
std::vector<std::uint8_t> sfnt_table(std::span<const std::uint8_t> font, std::string_view tag) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(font[at] << 8 | font[at + 1]); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (font.size() < 12) return {};
  for (std::size_t i = 0, n = u16(4); i < n && 12 + 16 * i + 16 <= font.size(); ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (std::string_view(reinterpret_cast<const char*>(font.data() + entry), 4) != tag) continue;
    const std::size_t offset = u32(entry + 8), length = u32(entry + 12);
    if (offset + length > font.size()) return {};
    return {font.begin() + static_cast<std::ptrdiff_t>(offset),
            font.begin() + static_cast<std::ptrdiff_t>(offset + length)};
  }
  return {};
}

TEST(FieldAppearance, ABareCffProgramIsWrappedFirst) {
  auto otf = base::read_file(kNimbusOtf);
  if (!otf) GTEST_SKIP() << "Nimbus Sans (OpenType) is not installed";
  const std::vector<std::uint8_t> bytes(otf->begin(), otf->end());
  const std::vector<std::uint8_t> cff = sfnt_table(bytes, "CFF ");
  ASSERT_GE(cff.size(), 4u);
  ASSERT_EQ(cff[0], 1);
  ASSERT_EQ(cff[2], 4);
  Field f(true, "1 0 obj << /Font << /F1 5 0 R >> >> endobj " + font_objects(cff, "FontFile3"));
  auto resources = pdf::read_resources(*f.resolver.resolve_object(pdf::PlainRef{1, 0}, pdf::ParseFlags::ANY), f.resolver);
  ASSERT_TRUE(resources);
  const SharedFace face = resource_font_face("F1", f.resolver, *resources);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->glyph_for_char('A') || face->glyph_for_post_name("A"));
}

#undef FIELD_OR_SKIP

TEST(FieldAppearance, DistinctCharactersAlsoMakeTheSubstituteFontSubsets) {
  // The same walk gives the font pass its subset text and its count of
  // characters the face lacks: each counted once, a malformed byte none.
  EXPECT_EQ(distinct_chars("aab\xff" "b\xe4\xb8\xad\xe4\xb8\xad"), "ab\xe4\xb8\xad");
  const std::optional<std::vector<std::uint8_t>> bytes = dejavu_bytes();
  if (!bytes) GTEST_SKIP() << kDejaVu << " is not installed";
  ResourceRegistry registry;
  registry.fallback_font_bytes = base::share_bytes(*bytes);
  registry.substitute_fonts.push_back({"Missing", "aab\xff" "b\xe4\xb8\xad\xe4\xb8\xad", 7, nullptr});
  registry.substitute_fonts.push_back({"Covered", "abba", 8, nullptr});
  EXPECT_EQ(finish_substitute_fonts(registry), (std::vector<MissingGlyphs>{{"Missing", 1}}));
  ASSERT_EQ(registry.package_files.size(), 2u);
  EXPECT_EQ(registry.package_files[0].first, "Doc_0/Res/Font_7.ttf");
  const SharedFace subset = owned_face_from_bytes(*registry.package_files[0].second);
  ASSERT_NE(subset, nullptr);
  for (const char32_t c : {U'a', U'b'}) {
    const std::optional<std::uint16_t> glyph = subset->glyph_for_char(c);
    EXPECT_TRUE(glyph && *glyph != 0) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace field_appearance_test
}  // namespace ofd::pdf2ofd
