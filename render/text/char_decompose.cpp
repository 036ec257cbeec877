// The decomposition table.
#include "render/text/char_decompose.h"

#include <array>

namespace ofd::render {
namespace {

// Splits a character into a base and one mark by scanning a small constant table from front to
// back; a character without a row comes back as itself, so the result holds one or two code points
// and is never empty.
struct Decomposition {
  char32_t ch;
  char32_t base;
  char32_t mark;
};

constexpr std::array<Decomposition, 26> kTable = {{
    {U'\u00C0', U'A', U'\u0300'}, {U'\u00C8', U'E', U'\u0300'}, {U'\u00CC', U'I', U'\u0300'},
    {U'\u00D2', U'O', U'\u0300'}, {U'\u00D9', U'U', U'\u0300'},
    {U'\u00C1', U'A', U'\u0301'}, {U'\u00C9', U'E', U'\u0301'}, {U'\u00CD', U'I', U'\u0301'},
    {U'\u00D3', U'O', U'\u0301'}, {U'\u00DA', U'U', U'\u0301'}, {U'\u00DD', U'Y', U'\u0301'},
    {U'\u00C2', U'A', U'\u0302'}, {U'\u00CA', U'E', U'\u0302'}, {U'\u00CE', U'I', U'\u0302'},
    {U'\u00D4', U'O', U'\u0302'}, {U'\u00DB', U'U', U'\u0302'},
    {U'\u00C3', U'A', U'\u0303'}, {U'\u00D5', U'O', U'\u0303'},
    {U'\u00C4', U'A', U'\u0308'}, {U'\u00CB', U'E', U'\u0308'}, {U'\u00CF', U'I', U'\u0308'},
    {U'\u00D6', U'O', U'\u0308'}, {U'\u00DC', U'U', U'\u0308'},
    {U'\u00C5', U'A', U'\u030A'},
    // SARA AM and LAO AM: nikhahit / niggahita, then the long vowel AA.
    {U'\u0E33', U'\u0E4D', U'\u0E32'}, {U'\u0EB3', U'\u0ECD', U'\u0EB2'},
}};

}  // namespace

std::u32string decompose_for_fallback(std::uint32_t ch) {
  for (const Decomposition& d : kTable)
    if (d.ch == ch) return std::u32string{d.base, d.mark};
  // Parentheses pick the count-and-value constructor; braces would read the 1 as a character and
  // build a string of U+0001 followed by ch.
  return std::u32string(1, static_cast<char32_t>(ch));
}

}  // namespace ofd::render
