// Characters a fallback font may lack in precomposed form.
//
// decompose_for_fallback splits the accented Latin capitals that fonts with
// only base letters and combining marks still show, and the two Thai and Lao
// vowels AM that are written as a nikhahit mark followed by AA. The table is
// fixed and deliberately small: lowercase letters, Ñ, Ç, Æ and Ø are left
// whole, and every other character maps to itself.
#pragma once

#include <cstdint>
#include <string>

namespace ofd::render {

// The base letter followed by its combining mark (U+0300 grave, U+0301
// acute, U+0302 circumflex, U+0303 tilde, U+0308 diaeresis, U+030A ring) for
// the capitals À..Ý of the table; U+0E33 -> U+0E4D U+0E32; U+0EB3 -> U+0ECD
// U+0EB2; any other character alone.
std::u32string decompose_for_fallback(std::uint32_t ch);

}  // namespace ofd::render
