// Text code layout: pen steps, DeltaX and DeltaY, document glyph ids,
// CGTransforms, fallback mapping, narrowing and the object's matrix.
#include "render/walk/text_layout.h"

#include <gtest/gtest.h>

#include "core/model/page_object.h"
#include "render/tests/text_fixtures.h"

namespace ofd::render::text_layout_test {
namespace {

// How the object's font was found.
enum class Chosen {
  Embedded,    // its embedded file
  System,      // an installed font of its name: document ids are checked
  Substitute,  // the fallback font: document ids are never used
};

struct Want {
  double x, y, scale_x;
  std::uint32_t glyph;
};

struct LayoutCase {
  const char* what;
  Chosen chosen;
  TextCode code;
  std::vector<Want> want;
  double h_scale = 1;
  std::optional<CtMatrix> ctm = std::nullopt;
  Point origin = {0, 0};
};

TextCode code(double x, std::string text, std::optional<std::vector<double>> dx = std::nullopt,
              std::optional<std::vector<double>> dy = std::nullopt,
              std::optional<std::vector<std::uint64_t>> glyphs = std::nullopt, std::vector<CgTransform> transforms = {}) {
  TextCode c;
  c.x = x;
  c.text = std::move(text);
  c.delta_x = std::move(dx);
  c.delta_y = std::move(dy);
  c.glyphs = std::move(glyphs);
  c.transforms = std::move(transforms);
  return c;
}

CgTransform transform(std::uint64_t pos, std::uint64_t count, std::vector<std::uint64_t> glyphs) {
  CgTransform t;
  t.code_position = pos;
  t.code_count = count;
  t.glyphs = std::move(glyphs);
  return t;
}

// At Size 4 in a 1000-unit em: A, B, C are 2 mm wide (glyphs 1, 2, 3), W 5 mm
// (4), X 8 mm (5), N 3 mm (6).
text_fixtures::FontSpec font_spec() {
  return {{{{U'A'}, 500}, {{U'B'}, 500}, {{U'C'}, 500}, {{U'W'}, 1250}, {{U'X'}, 2000}, {{U'N'}, 750}}};
}

const std::vector<double> d(std::initializer_list<double> v) { return v; }

TEST(TextLayout, PositionsGlyphsAndScales) {
  const CgTransform one_to_one = transform(0, 2, {2, 1});
  const CgTransform ligature = transform(0, 2, {6});
  const CgTransform long_t = transform(0, 1, {1, 2});
  const LayoutCase cases[] = {
      {"natural advances", Chosen::Embedded, code(10, "AB"), {{10, 0, 1, 1}, {12, 0, 1, 2}}},
      {"HScale widens advances and glyphs", Chosen::Embedded, code(10, "AB"), {{10, 0, 2, 1}, {14, 0, 2, 2}}, 2},
      {"the last DeltaX repeats", Chosen::Embedded, code(10, "ABC", d({5})),
       {{10, 0, 1, 1}, {15, 0, 1, 2}, {20, 0, 1, 3}}},
      {"DeltaY alone is vertical text", Chosen::Embedded, code(10, "ABC", std::nullopt, d({3, 3})),
       {{10, 0, 1, 1}, {10, 3, 1, 2}, {10, 6, 1, 3}}},
      {"one-to-one transform: the document's ids", Chosen::Embedded,
       code(10, "ABC", d({5}), std::nullopt, std::nullopt, {one_to_one}),
       {{10, 0, 1, 2}, {15, 0, 1, 1}, {20, 0, 1, 3}}},
      {"one-to-one transform, fallback font: mapped, same places", Chosen::Substitute,
       code(10, "ABC", d({5}), std::nullopt, std::nullopt, {one_to_one}),
       {{10, 0, 1, 1}, {15, 0, 1, 2}, {20, 0, 1, 3}}},
      {"ligature: one glyph, the inner code takes no DeltaX", Chosen::Embedded,
       code(10, "ABC", d({3, 3}), std::nullopt, std::nullopt, {ligature}),
       {{10, 0, 1, 6}, {13, 0, 1, 3}}},
      {"ligature, fallback font: both mapped and fitted into the room", Chosen::Substitute,
       code(10, "ABC", d({3, 3}), std::nullopt, std::nullopt, {ligature}),
       {{10, 0, 0.75, 1}, {11.5, 0, 0.75, 2}, {13, 0, 1, 3}}},
      {"long transform: its glyphs spread by DeltaX, the pen stays", Chosen::Embedded,
       code(10, "AC", d({4, 3}), std::nullopt, std::nullopt, {long_t}),
       {{10, 0, 1, 1}, {14, 0, 1, 2}, {13, 0, 1, 3}}},
      {"room 3 mm for a 5 mm glyph: 0.6", Chosen::Embedded, code(10, "WA", d({3})), {{10, 0, 0.6, 4}, {13, 0, 1, 1}}},
      {"room 3 mm for an 8 mm glyph: never under half", Chosen::Embedded, code(10, "XA", d({3})),
       {{10, 0, 0.5, 5}, {13, 0, 1, 1}}},
      {"HScale 2: the 10 mm glyph in 3 mm of room, never under half", Chosen::Embedded, code(10, "WA", d({3})),
       {{10, 0, 1, 4}, {13, 0, 2, 1}}, 2},
      {"HScale 2: 7 mm of room for the 10 mm glyph, narrowed to 0.7", Chosen::Embedded, code(10, "WA", d({7})),
       {{10, 0, 1.4, 4}, {17, 0, 2, 1}}, 2},
      {"HScale 0.5 stepping by the narrowed advances: not narrowed again", Chosen::Embedded,
       code(10, "WA", d({2.5})), {{10, 0, 0.5, 4}, {12.5, 0, 0.5, 1}}, 0.5},
      {"last code without room, embedded: not narrowed", Chosen::Embedded, code(10, "AAN", d({2, 2})),
       {{10, 0, 1, 1}, {12, 0, 1, 1}, {14, 0, 1, 6}}},
      {"last code without room, substitute: the regular ASCII delta", Chosen::Substitute, code(10, "AAN", d({2, 2})),
       {{10, 0, 1, 1}, {12, 0, 1, 1}, {14, 0, 2.0 / 3, 6}}},
      {"last code, irregular deltas: not narrowed", Chosen::System, code(10, "AAAN", d({2, 3, 2})),
       {{10, 0, 1, 1}, {12, 0, 1, 1}, {15, 0, 1, 1}, {17, 0, 1, 6}}},
      {"a document id past the glyph count: mapped", Chosen::Embedded,
       code(10, "A", std::nullopt, std::nullopt, std::vector<std::uint64_t>{999}), {{10, 0, 1, 1}}},
      {"an embedded font's id is trusted", Chosen::Embedded,
       code(10, "A", std::nullopt, std::nullopt, std::vector<std::uint64_t>{2}), {{10, 0, 1, 2}}},
      {"an installed font's id for another letter: mapped", Chosen::System,
       code(10, "A", std::nullopt, std::nullopt, std::vector<std::uint64_t>{2}), {{10, 0, 1, 1}}},
      {"the fallback font never uses the document's ids", Chosen::Substitute,
       code(10, "A", std::nullopt, std::nullopt, std::vector<std::uint64_t>{2}), {{10, 0, 1, 1}}},
      {"a character no font covers: its step still counts", Chosen::Embedded, code(10, "A\U0010FFFDB"),
       {{10, 0, 1, 1}, {14, 0, 1, 2}}},
      {"the CTM maps positions, the Boundary moves them", Chosen::Embedded, code(0, "AB"),
       {{15, 15, 1, 1}, {19, 15, 1, 2}}, 1, CtMatrix{2, 0, 0, 2, 10, 10}, {5, 5}},
  };
  const SharedFont font = text_fixtures::load_text_font(font_spec());
  ASSERT_TRUE(font);
  for (const LayoutCase& c : cases) {
    RenderContext ctx;
    ctx.font_cache[1] = font;
    if (c.chosen == Chosen::Embedded) ctx.font_files[1] = "Doc_0/Res/font.ttf";
    if (c.chosen == Chosen::Substitute) {
      ctx.fallback_font = font;
      ctx.loaded_fonts.push_back(font);
    }
    TextLayoutInput in;
    in.font_id = 1;
    in.chosen = font;
    in.size = 4;
    in.h_scale = c.h_scale;
    in.ctm = c.ctm;
    in.origin = c.origin;
    const auto got = layout_text_codes(ctx, {c.code}, in);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.want[i].x, 1e-9) << c.what << ", glyph " << i;
      EXPECT_NEAR(got[i].y, c.want[i].y, 1e-9) << c.what << ", glyph " << i;
      EXPECT_NEAR(got[i].scale_x, c.want[i].scale_x, 1e-9) << c.what << ", glyph " << i;
      EXPECT_EQ(got[i].scale_y, 1.0) << c.what;
      EXPECT_EQ(got[i].glyph_id, c.want[i].glyph) << c.what << ", glyph " << i;
      EXPECT_EQ(got[i].font, font) << c.what;
      EXPECT_EQ(got[i].own_font, c.chosen == Chosen::Embedded) << c.what;
    }
  }
}

TEST(TextLayout, EveryTextCodeStartsAfresh) {
  const SharedFont font = text_fixtures::load_text_font(font_spec());
  ASSERT_TRUE(font);
  RenderContext ctx;
  ctx.font_cache[1] = font;
  TextLayoutInput in;
  in.font_id = 1;
  in.chosen = font;
  in.size = 4;
  in.v_scale = 3;
  TextCode second = code(50, "C", d({9}));
  second.y = 7;
  const auto got = layout_text_codes(ctx, {code(10, "AB", d({5})), second}, in);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].x, 50);
  EXPECT_EQ(got[2].y, 7);
  EXPECT_EQ(got[2].ch, static_cast<std::uint32_t>('C'));
  EXPECT_EQ(got[2].scale_y, 3);
  EXPECT_FALSE(got[2].own_font) << "an installed font is not the object's own embedded font";
}

TEST(TextLayout, NoChosenFontTakesEveryGlyphFromTheLoadedFonts) {
  const SharedFont fallback = text_fixtures::load_text_font(font_spec());
  RenderContext ctx;
  ctx.fallback_font = fallback;
  ctx.loaded_fonts.push_back(fallback);
  ctx.font_files[1] = "Doc_0/Res/missing.ttf";
  TextLayoutInput in;
  in.font_id = 1;
  in.size = 4;
  const auto got = layout_text_codes(ctx, {code(0, "B", std::nullopt, std::nullopt, std::vector<std::uint64_t>{1})}, in);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].glyph_id, 2u);
  EXPECT_EQ(got[0].font, fallback);
  EXPECT_FALSE(got[0].own_font);
}

// Glyph lists are written as CGTransform mappings: the text code read back
// from its written form lays out glyph for glyph as the list did, with
// each way of choosing the font (the converter to PDF places what this
// layout gives, so it draws both forms alike too).
TEST(TextLayout, GlyphListsWrittenAsMappingsLayOutAlike) {
  using G = std::vector<std::uint64_t>;
  struct Case {
    TextCode code;
    bool list_kept = false;  // longer than the text: it stays a list
  };
  const Case cases[] = {
      {code(10, "ABC", d({5}), std::nullopt, G{3, 1, 2})},
      {code(10, "ABC", std::nullopt, std::nullopt, G{2})},  // shorter than the text
      {code(10, "AB", std::nullopt, std::nullopt, G{2, 1, 3, 3}), true},
      {code(10, "AWB", d({3}), std::nullopt, G{999, 4, 1})},  // an id past the glyph count
      {code(10, "ABCA", d({3, 3, 3}), std::nullopt, G{2, 2, 3, 1}, {transform(1, 2, {6})})},  // ligature
      {code(10, "ABC", d({4}), std::nullopt, G{3, 2, 1}, {transform(0, 1, {1, 2})})},        // long mapping
      {code(10, "A\xff" "B", std::nullopt, std::nullopt, G{3, 1, 1})},  // a malformed byte is one character
  };
  const SharedFont font = text_fixtures::load_text_font(font_spec());
  ASSERT_TRUE(font);
  for (const Chosen chosen : {Chosen::Embedded, Chosen::System, Chosen::Substitute}) {
    for (const auto& [c, list_kept] : cases) {
      TextObject object;
      object.text_codes = {c};
      auto element = write_text_object(object, 1);
      const auto& attributes = element.children.back().attributes;
      EXPECT_EQ(std::ranges::any_of(attributes, [](const XmlAttribute& a) { return a.name == "Glyphs"; }), list_kept)
          << c.text;
      auto back = parse_text_object(element);
      ASSERT_TRUE(back.has_value());
      const TextCode& written = back->text_codes.at(0);
      EXPECT_EQ(written.glyphs.has_value(), list_kept) << c.text;
      RenderContext ctx;
      ctx.font_cache[1] = font;
      if (chosen == Chosen::Embedded) ctx.font_files[1] = "Doc_0/Res/font.ttf";
      if (chosen == Chosen::Substitute) {
        ctx.fallback_font = font;
        ctx.loaded_fonts.push_back(font);
      }
      TextLayoutInput in;
      in.font_id = 1;
      in.chosen = font;
      in.size = 4;
      const auto want = layout_text_codes(ctx, {c}, in);
      const auto got = layout_text_codes(ctx, {written}, in);
      ASSERT_EQ(got.size(), want.size()) << c.text;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].glyph_id, want[i].glyph_id) << c.text << ", glyph " << i;
        EXPECT_EQ(got[i].x, want[i].x) << c.text << ", glyph " << i;
        EXPECT_EQ(got[i].y, want[i].y) << c.text << ", glyph " << i;
        EXPECT_EQ(got[i].scale_x, want[i].scale_x) << c.text << ", glyph " << i;
        EXPECT_EQ(got[i].ch, want[i].ch) << c.text << ", glyph " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ofd::render::text_layout_test
