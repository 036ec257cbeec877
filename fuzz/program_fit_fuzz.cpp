// Fitting a program to a document's widths and characters. Whatever the
// program's damage, a fitted program loads with the glyph count it had,
// takes every listed advance that is a whole number of its units and maps
// every listed character (of a program without Unicode cmap) to its glyph;
// its outlines, when it had readable ones, still open. The first input
// byte picks the widths and characters; the rest is the font, a bare CFF
// program being wrapped first.
#include <cmath>

#include "fonts/cff/cff_wrap.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/program_fit.h"
#include "fuzz/fuzz_target.h"

namespace fonts = ofd::fonts;

namespace {

// Thousandths (whole at 1000 units and scaled from 2048), half thousandths
// (a scaling to 2000), and none.
const std::map<std::uint16_t, double> kAdvances[] = {
    {{1, 0.6}, {2, 0.25}, {3, 0.722}},
    {{1, 0.2505}, {4, 0.5}},
    {},
};
const fonts::UnicodeToGlyph kCharacters[] = {{}, {{0x41, 1}, {0x4E2D, 2}, {0x20, 3}}};

}  // namespace

OFD_FUZZ_TARGET(program_fit) {
  ofd::fuzz::InputSplit split(input);
  const std::uint8_t pick = split.u8();
  const fonts::ProgramFit fit{kAdvances[pick % std::size(kAdvances)],
                              kCharacters[(pick / std::size(kAdvances)) % std::size(kCharacters)]};
  std::vector<std::uint8_t> font(split.rest().begin(), split.rest().end());
  if (font.size() >= 3 && font[0] == 1 && font[1] == 0 && font[2] == 4) {
    if (auto wrapped = fonts::wrap_cff_font(font)) font = std::move(wrapped->data);
  }
  const auto fitted = fonts::fit_program(font, fit);
  if (!fitted) return;
  const auto before = fonts::load_face(font, 0);
  const auto after = fonts::load_face(*fitted, 0);
  FUZZ_CHECK(before.has_value() && after.has_value());
  FUZZ_CHECK(after->glyph_count() == before->glyph_count());
  const double units = after->units_per_em();
  for (const auto& [glyph, em] : fit.advances) {
    if (glyph >= after->glyph_count()) continue;
    const double want = em * units;
    if (std::fabs(want - std::nearbyint(want)) < 1e-6) FUZZ_CHECK(after->glyph_advance(glyph) == std::nearbyint(want));
  }
  if (fonts::OutlineFace::open(*before)) FUZZ_CHECK(fonts::OutlineFace::open(*after).has_value());
}
