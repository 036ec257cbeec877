// Program fitting: widths on whole units of the program's own size or of a
// scaled one, outlines kept through the scaling (simple and composite
// glyphs, offsets that outgrow their bytes), CFF programs, characters
// mapped in programs without a Unicode cmap, and the cases that leave the
// program as it is.
#include "fonts/subset/program_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fonts/cff/cff_wrap.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/truetype_subset.h"
#include "fonts/tests/cff_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::program_fit_test {
namespace {

using fixtures::Buf;

Face face_of(const Buf& font) {
  auto face = load_face(font, 0);
  EXPECT_TRUE(face.has_value());
  return std::move(*face);
}

// Every outline point of every glyph of `fitted` lies within `slack` units
// of the same point of `source` scaled by `k`.
void expect_outlines_scaled(const Buf& source, const Buf& fitted, double k, double slack) {
  const Face a = face_of(source), b = face_of(fitted);
  auto oa = OutlineFace::open(a);
  auto ob = OutlineFace::open(b);
  ASSERT_TRUE(oa && ob);
  for (std::uint16_t g = 0; g < a.glyph_count(); ++g) {
    const auto sa = oa->glyph_outline(g);
    const auto sb = ob->glyph_outline(g);
    ASSERT_EQ(sa.has_value(), sb.has_value()) << "glyph " << g;
    if (!sa) continue;
    ASSERT_EQ(sa->segments.size(), sb->segments.size()) << "glyph " << g;
    for (std::size_t i = 0; i < sa->segments.size(); ++i) {
      const OutlineSegment& p = sa->segments[i];
      const OutlineSegment& q = sb->segments[i];
      ASSERT_EQ(p.kind, q.kind) << "glyph " << g;
      EXPECT_NEAR(q.x, p.x * k, slack) << "glyph " << g << " point " << i;
      EXPECT_NEAR(q.y, p.y * k, slack) << "glyph " << g << " point " << i;
      EXPECT_NEAR(q.x1, p.x1 * k, slack) << "glyph " << g << " point " << i;
      EXPECT_NEAR(q.y1, p.y1 * k, slack) << "glyph " << g << " point " << i;
    }
  }
}

TEST(ProgramFit, AProgramOf2048UnitsIsScaledTo2000SoThatThousandthsAreWholeUnits) {
  REQUIRE_SYSTEM_FONT(dejavu, fixtures::kDejaVuSans);
  // Printable ASCII and accented letters, which DejaVu draws as composites.
  std::string text;
  for (char c = 0x20; c < 0x7f; ++c) text += c;
  text += "éÀöñ";
  auto subset = subset_truetype(dejavu, 0, text);
  ASSERT_TRUE(subset.has_value());
  const Face source = face_of(subset->data);
  ASSERT_EQ(source.units_per_em(), 2048);

  // A producer's widths: the advances rounded to 1/1000 em.
  std::map<std::uint16_t, double> widths;
  for (const auto& [c, g] : subset->char_to_glyph)
    widths[g] = std::nearbyint(*source.glyph_advance(g) * 1000.0 / 2048) / 1000;
  const auto fitted = fit_program(subset->data, {widths, {}});
  ASSERT_TRUE(fitted.has_value());
  const Buf out(fitted->begin(), fitted->end());
  const Face face = face_of(out);
  EXPECT_EQ(face.units_per_em(), 2000);
  EXPECT_EQ(face.glyph_count(), source.glyph_count());
  const double k = 2000.0 / 2048;
  for (const auto& [g, em] : widths)
    EXPECT_EQ(*face.glyph_advance(g), std::nearbyint(em * 2000)) << g;
  // .notdef is not listed: its own advance, scaled.
  EXPECT_NEAR(*face.glyph_advance(0), *source.glyph_advance(0) * k, 0.5);
  EXPECT_NEAR(face.hhea().ascender, source.hhea().ascender * k, 0.5);
  EXPECT_NEAR(face.hhea().descender, source.hhea().descender * k, 0.5);
  // Points round to the new grid (half a unit), a composite adds its
  // rounded offset, and the outline reader halves two neighbouring
  // off-curve points in whole units on both sides.
  expect_outlines_scaled(subset->data, out, k, 1.5);
  EXPECT_EQ(table_checksum(out), kSfntChecksumMagic);
  // The font pass subsets the stored program again: the advances stay.
  auto again = subset_truetype(out, 0, "AV");
  ASSERT_TRUE(again.has_value());
  const Face cut = face_of(again->data);
  EXPECT_EQ(*cut.glyph_advance(again->char_to_glyph.at('A')),
            std::nearbyint(widths.at(subset->char_to_glyph.at('A')) * 2000));
}

// A font of 1000 units per em: glyph 0 empty, 1 and 2 squares, 3 a
// composite of glyph 1 placed at (dx, 0) in bytes; advances 100 + g.
Buf built_font(int side = 700, int dx = 10) {
  fixtures::GlyfFont f;
  f.glyphs.push_back({});
  f.glyphs.push_back(fixtures::square_glyph(0, 0, side, side));
  f.glyphs.push_back(fixtures::square_glyph(-50, -20, 300, 400));
  Buf composite = fixtures::composite_glyph({{1}});
  composite[14] = static_cast<std::uint8_t>(dx);  // the x offset byte
  f.glyphs.push_back(composite);
  f.cmap = fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{0x41, 1}, {0x42, 2}, {0x43, 3}})}});
  return f.build();
}

struct Case {
  const char* what;
  Buf font;
  std::map<std::uint16_t, double> widths;
  int units;                                   // of the result; 0: no result
  std::map<std::uint16_t, int> advances = {};  // of the result
};

TEST(ProgramFit, WhenTheProgramIsRewrittenOrLeftAsItIs) {
  Buf short_glyph = built_font();
  const Case cases[] = {
      {"the widths are the program's advances: nothing to change",
       built_font(),
       {{1, 0.101}, {2, 0.102}},
       0},
      {"widths on whole units: only the advances change",
       built_font(),
       {{1, 0.25}, {2, 0.5}},
       1000,
       {{0, 100}, {1, 250}, {2, 500}, {3, 103}}},
      {"half thousandths need 2000 units: everything doubles",
       built_font(),
       {{1, 0.2505}},
       2000,
       {{0, 200}, {1, 501}, {2, 204}, {3, 206}}},
      {"ids past the glyphs and widths that are no length are ignored",
       built_font(),
       {{9, 0.5}, {2, -1}, {3, std::nan("")}},
       0},
      {"a point that would leave the 16-bit range keeps the size: the width is rounded",
       built_font(20000),
       {{1, 0.2505}},
       1000,
       {{1, 250}, {2, 102}}},
      {"nothing listed", built_font(), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto fitted = fit_program(c.font, {c.widths, {}});
    ASSERT_EQ(fitted.has_value(), c.units != 0);
    if (!fitted) continue;
    const Buf out(fitted->begin(), fitted->end());
    const Face face = face_of(out);
    EXPECT_EQ(face.units_per_em(), c.units);
    for (const auto& [g, advance] : c.advances) EXPECT_EQ(*face.glyph_advance(g), advance) << g;
    expect_outlines_scaled(c.font, out, c.units / 1000.0, 0.0);
  }
}

// The glyf record of glyph `g`, through loca in the format head names.
Buf glyph_bytes(const Face& face, unsigned g) {
  const auto head = *face.lookup_table(make_tag("head"));
  const Buf loca(face.lookup_table(make_tag("loca"))->begin(), face.lookup_table(make_tag("loca"))->end());
  const auto glyf = *face.lookup_table(make_tag("glyf"));
  const bool long_offsets = head[51] == 1;
  const std::size_t a = long_offsets ? fixtures::be32(loca, 4 * g) : 2 * fixtures::be16(loca, 2 * g);
  const std::size_t b = long_offsets ? fixtures::be32(loca, 4 * g + 4) : 2 * fixtures::be16(loca, 2 * g + 2);
  return Buf(glyf.begin() + static_cast<std::ptrdiff_t>(a), glyf.begin() + static_cast<std::ptrdiff_t>(b));
}

Buf glyf_of(const Face& face) {
  const auto glyf = face.lookup_table(make_tag("glyf"));
  return glyf ? Buf(glyf->begin(), glyf->end()) : Buf{};
}

// `font` with the 16-bit value at `pos` of table `tag` replaced.
Buf patched(Buf font, const Tag& tag, std::size_t pos, std::uint16_t value) {
  const auto range = face_of(font).tables().at(tag);
  font[range.offset + pos] = static_cast<std::uint8_t>(value >> 8);
  font[range.offset + pos + 1] = static_cast<std::uint8_t>(value);
  return font;
}

TEST(ProgramFit, ScaledOffsetsThatOutgrowTheirBytesTakeWords) {
  // dx 100 doubles to 200, past a signed byte.
  const Buf font = built_font(700, 100);
  const auto fitted = fit_program(font, {{{1, 0.2505}}, {}});
  ASSERT_TRUE(fitted.has_value());
  const Buf out(fitted->begin(), fitted->end());
  expect_outlines_scaled(font, out, 2.0, 0.0);
  const Face face = face_of(out);
  const Buf glyph = glyph_bytes(face, 3);
  ASSERT_GE(glyph.size(), 16u);
  EXPECT_EQ(glyph[11] & 0x01, 0x01) << "ARG_1_AND_2_ARE_WORDS";
  EXPECT_EQ(static_cast<int>(glyph[14] << 8 | glyph[15]), 200);
}

TEST(ProgramFit, GlyphsThatCannotAllBeReadForCertainKeepTheProgramsSize) {
  fixtures::GlyfFont cut_glyph = fixtures::GlyfFont{};
  cut_glyph.glyphs.push_back({});
  Buf cut = fixtures::square_glyph(0, 0, 500, 500);
  cut.resize(cut.size() - 5);  // the y coordinates end early
  cut_glyph.glyphs.push_back(cut);
  fixtures::GlyfFont long_loca = fixtures::GlyfFont{};
  long_loca.glyphs = {{}, fixtures::square_glyph(0, 0, 500, 500)};
  long_loca.long_loca = true;
  const Buf long_font = long_loca.build();
  const struct {
    const char* what;
    Buf font;
  } cases[] = {
      {"a glyph cut short", cut_glyph.build()},
      {"long offsets under an unknown format", patched(long_font, make_tag("head"), 50, 256)},
      {"an offset that goes back", patched(long_font, make_tag("loca"), 4, 0xFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto fitted = fit_program(c.font, {{{1, 0.2505}}, {}});
    ASSERT_TRUE(fitted.has_value());
    const Face face = face_of(Buf(fitted->begin(), fitted->end()));
    EXPECT_EQ(face.units_per_em(), 1000);
    EXPECT_EQ(face.glyph_advance(1), 250) << "the width rounded at the program's own size";
    EXPECT_EQ(glyf_of(face), glyf_of(face_of(c.font))) << "glyf as it was";
  }
  EXPECT_FALSE(fit_program(fixtures::collection_of({built_font()}), {{{1, 0.25}}, {}}).has_value())
      << "collections are not rewritten";
}

TEST(ProgramFit, ACffProgramKeepsItsOutlinesAndTakesTheWidthsAtItsOwnSize) {
  // A wrapped bare CFF program carries advances of 0.
  const auto wrapped = wrap_cff_font(cff_fixtures::cff_program(cff_fixtures::simple_spec(3)));
  ASSERT_TRUE(wrapped.has_value());
  const Buf font(wrapped->data.begin(), wrapped->data.end());
  const auto fitted = fit_program(font, {{{1, 0.6}, {2, 0.3335}}, {}});
  ASSERT_TRUE(fitted.has_value());
  const Buf out(fitted->begin(), fitted->end());
  const Face face = face_of(out);
  EXPECT_EQ(face.sfnt_version(), 0x4F54544Fu);
  EXPECT_EQ(face.units_per_em(), 1000);
  EXPECT_EQ(*face.glyph_advance(1), 600);
  EXPECT_EQ(*face.glyph_advance(2), 334) << "rounded: CFF outlines are not scaled";
  EXPECT_EQ(*face.glyph_advance(0), 0);
  EXPECT_EQ(table_checksum(out), kSfntChecksumMagic);
  expect_outlines_scaled(font, out, 1.0, 0.0);
}

TEST(ProgramFit, CharactersAreMappedWhereTheProgramHasNoUnicodeSubtable) {
  const auto wrapped = wrap_cff_font(cff_fixtures::cff_program(cff_fixtures::simple_spec(3)));
  ASSERT_TRUE(wrapped.has_value());
  const Buf bare_cff(wrapped->data.begin(), wrapped->data.end());
  // A symbolic TrueType program: its only subtable is (3, 0) at F041.
  fixtures::GlyfFont symbolic;
  symbolic.glyphs = {
      {}, fixtures::square_glyph(0, 0, 500, 500), fixtures::square_glyph(0, 0, 300, 300)};
  symbolic.cmap = fixtures::cmap_of({{3, 0, fixtures::cmap_f4({{0xF041, 1}, {0xF042, 2}})}});
  const Buf symbol_font = symbolic.build();

  struct CmapCase {
    const char* what;
    Buf font;
    UnicodeToGlyph characters;
    bool rewritten;
  };
  const CmapCase cases[] = {
      {"a bare CFF program gets its first cmap", bare_cff, {{'A', 1}, {'B', 2}}, true},
      {"a symbolic program keeps its subtable beside the new one",
       symbol_font,
       {{'A', 1}, {0x20AC, 2}},
       true},
      {"a program with a Unicode subtable answers itself", built_font(), {{'A', 2}}, false},
      {"past U+FFFF, glyph 0 and glyphs past the count are not listed",
       bare_cff,
       {{0x1F600, 1}, {'C', 0}, {'D', 7}},
       false},
  };
  for (const CmapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto fitted = fit_program(c.font, {{}, c.characters});
    ASSERT_EQ(fitted.has_value(), c.rewritten);
    if (!fitted) continue;
    const Buf out(fitted->begin(), fitted->end());
    const Face face = face_of(out);
    for (const auto& [ch, glyph] : c.characters) EXPECT_EQ(face.glyph_for_char(ch), glyph) << ch;
    // Advances and outlines are untouched.
    const Face before = face_of(c.font);
    for (std::uint16_t g = 0; g < face.glyph_count(); ++g)
      EXPECT_EQ(face.glyph_advance(g), before.glyph_advance(g));
    expect_outlines_scaled(c.font, out, 1.0, 0.0);
    // Every old record still reaches its subtable, in platform order.
    const auto& subtables = face.cmap_subtables();
    for (const CmapSubtable& old : before.cmap_subtables()) {
      const auto kept = std::ranges::find_if(subtables, [&](const CmapSubtable& t) {
        return t.platform_id == old.platform_id && t.encoding_id == old.encoding_id;
      });
      ASSERT_NE(kept, subtables.end());
      EXPECT_EQ(lookup_cmap(*kept, 0xF041), lookup_cmap(old, 0xF041));
    }
    EXPECT_TRUE(std::ranges::is_sorted(subtables, {}, [](const CmapSubtable& t) {
      return std::pair(t.platform_id, t.encoding_id);
    }));
  }
}

TEST(ProgramFit, AdvancesAndCharactersTogether) {
  const auto wrapped = wrap_cff_font(cff_fixtures::cff_program(cff_fixtures::simple_spec(3)));
  ASSERT_TRUE(wrapped.has_value());
  const auto fitted = fit_program(wrapped->data, {{{1, 0.5}}, {{'x', 1}}});
  ASSERT_TRUE(fitted.has_value());
  const Face face = face_of(Buf(fitted->begin(), fitted->end()));
  EXPECT_EQ(face.glyph_advance(1), 500);
  EXPECT_EQ(face.glyph_for_char('x'), 1);
}

}  // namespace
}  // namespace ofd::fonts::program_fit_test
