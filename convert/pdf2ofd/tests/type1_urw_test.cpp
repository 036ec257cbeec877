// The Type 1 to CFF conversion over the URW base 35 fonts (Debian's
// fonts-urw-base35): every .t1 program converts, the CFF wraps into a font
// that FreeType opens, and every glyph's outline matches the glyph of the
// same name in the font's OpenType twin, made from the same sources.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "convert/pdf2ofd/fonts/type1_to_cff.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "convert/pdf2ofd/tests/type1_fixtures.h"
#include "fonts/cff/cff_summary.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::pdf2ofd::type1_urw_test {
namespace {

using type1_fixtures::Bytes;

const std::filesystem::path kType1Dir = "/usr/share/fonts/type1/urw-base35";
const std::filesystem::path kOpenTypeDir = "/usr/share/fonts/opentype/urw-base35";

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> type1_programs() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kType1Dir, ec)) {
    if (entry.path().extension() == ".t1") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Glyph name -> glyph id of a name-keyed CFF program.
std::map<std::string, std::uint16_t> cff_names(std::span<const std::uint8_t> cff) {
  std::map<std::string, std::uint16_t> out;
  auto summary = fonts::read_cff_summary(cff);
  if (!summary) return out;
  for (std::size_t g = 0; g < summary->glyph_names.size(); ++g) {
    if (summary->glyph_names[g]) out.emplace(*summary->glyph_names[g], static_cast<std::uint16_t>(g));
  }
  out.emplace(".notdef", 0);
  return out;
}

// The largest distance between corresponding points of two outlines, or
// none when their shapes (segment kinds in order) differ.
std::optional<double> outline_distance(const fonts::GlyphOutline& a, const fonts::GlyphOutline& b) {
  if (a.segments.size() != b.segments.size()) return std::nullopt;
  double worst = 0;
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const auto& s = a.segments[i];
    const auto& t = b.segments[i];
    if (s.kind != t.kind) return std::nullopt;
    for (double d : {s.x - t.x, s.y - t.y, s.x1 - t.x1, s.y1 - t.y1, s.x2 - t.x2, s.y2 - t.y2}) {
      worst = std::max(worst, std::abs(d));
    }
  }
  return worst;
}

fonts::GlyphOutline segments_of(const std::vector<PathCmd>& path) {
  using K = fonts::OutlineSegment::Kind;
  fonts::GlyphOutline out;
  for (const PathCmd& c : path) {
    if (const auto* m = std::get_if<path_cmd::MoveTo>(&c)) {
      out.segments.push_back({K::MoveTo, 0, 0, 0, 0, m->x, m->y});
    } else if (const auto* l = std::get_if<path_cmd::LineTo>(&c)) {
      out.segments.push_back({K::LineTo, 0, 0, 0, 0, l->x, l->y});
    } else if (const auto* q = std::get_if<path_cmd::CubicTo>(&c)) {
      out.segments.push_back({K::CubicTo, q->x1, q->y1, q->x2, q->y2, q->x3, q->y3});
    } else {
      out.segments.push_back({K::Close});
    }
  }
  return out;
}

// FreeType delivers unscaled outlines in whole font units. Both sides are
// the same design coordinates, so the only difference allowed is the
// rounding of a coordinate that a charstring computes as a fraction (div):
// below one unit, a thousandth of the em.
constexpr double kToleranceUnits = 1.0;

// Dingbats and Symbol ship as OpenType twins of a later revision than their
// Type 1 programs (font version 2.0 against 1.x), with other outlines for
// some glyphs. For those glyphs FreeType's own reading of the Type 1
// program is the reference.
bool twin_of_other_revision(const std::string& file) {
  return file == "D050000L.t1" || file == "StandardSymbolsPS.t1";
}

TEST(Type1Urw, EveryBaseFontConvertsLoadsAndMatchesItsOpenTypeTwin) {
  const auto programs = type1_programs();
  if (programs.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  EXPECT_EQ(programs.size(), 35u);
  for (const auto& path : programs) {
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    const Bytes program = read_file(path);
    auto cff = convert_type1_font(program);
    ASSERT_TRUE(cff.has_value()) << cff.error().message;
    auto wrapped = fonts::wrap_cff_font(*cff);
    ASSERT_TRUE(wrapped.has_value()) << "FreeType opens the wrapped program";
    SharedFace face = owned_face_from_bytes(wrapped->data);
    ASSERT_NE(face, nullptr);

    const Bytes twin_bytes = read_file(kOpenTypeDir / path.filename().replace_extension(".otf"));
    auto twin = fonts::Face::load(base::share_bytes(twin_bytes), 0);
    ASSERT_TRUE(twin.has_value());
    auto twin_cff = twin->lookup_table(fonts::make_tag("CFF "));
    ASSERT_TRUE(twin_cff.has_value());
    const auto twin_glyphs = cff_names(*twin_cff);
    auto twin_outlines = fonts::OutlineFace::open(*twin);
    ASSERT_TRUE(twin_outlines.has_value());

    std::size_t compared = 0, against_type1 = 0;
    for (const auto& [gid, name] : wrapped->glyph_names) {
      const auto it = twin_glyphs.find(name);
      if (it == twin_glyphs.end()) continue;
      std::vector<PathCmd> ours;
      face->append_glyph_outline(gid, CtMatrix{}, ours);
      const fonts::GlyphOutline mine = segments_of(ours);
      const auto theirs = twin_outlines->glyph_outline(it->second);
      ++compared;
      auto d = outline_distance(mine, theirs.value_or(fonts::GlyphOutline{}));
      if ((!d || *d > kToleranceUnits) && twin_of_other_revision(file)) {
        ++against_type1;
        const auto reference = type1_fixtures::freetype_outline(program, name);
        d = outline_distance(mine, reference.value_or(fonts::GlyphOutline{}));
      }
      ASSERT_TRUE(d.has_value()) << name << ": other segments";
      ASSERT_LE(*d, kToleranceUnits) << name;
    }
    EXPECT_GE(compared, 190u) << "every glyph the twin has too";
    EXPECT_LT(against_type1, compared);
  }
}

// The PFB and the hexadecimal forms of a program are the same program.
TEST(Type1Urw, PfbAndHexadecimalFormsConvertToTheSameProgram) {
  const auto programs = type1_programs();
  if (programs.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (const char* file : {"NimbusSans-Regular.t1", "P052-Italic.t1", "StandardSymbolsPS.t1"}) {
    SCOPED_TRACE(file);
    const Bytes program = read_file(kType1Dir / file);
    const auto parts = type1_fixtures::split_t1(program);
    ASSERT_TRUE(parts.has_value());
    auto plain = convert_type1_font(program);
    ASSERT_TRUE(plain.has_value());
    auto from_pfb = convert_type1_font(type1_fixtures::pfb(*parts));
    ASSERT_TRUE(from_pfb.has_value()) << from_pfb.error().message;
    EXPECT_EQ(*from_pfb, *plain);
    auto from_hex = convert_type1_font(type1_fixtures::hex_eexec(*parts));
    ASSERT_TRUE(from_hex.has_value()) << from_hex.error().message;
    EXPECT_EQ(*from_hex, *plain);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::type1_urw_test
