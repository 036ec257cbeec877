// Lookup keys of font names.
//
// A font is asked for under many spellings of one name: "SimSun", "宋体",
// "ABCDEF+SimSun-Bold", "Times New Roman PSMT". normalize_font_name turns one
// spelling into an ordered list of keys; the system font index files every
// face under the keys of each of its names, and a request finds a face when
// the two lists share a key.
//
// The keys of a name, in order:
//   1. the folded name: a leading subset tag ("ABCDEF+", six ASCII letters or
//      digits and "+", only when more follows) dropped once; white space
//      (Unicode White_Space) and "," "-" "." "_" dropped; every other
//      character replaced by its full Unicode lower-case mapping, one
//      character at a time without context;
//   2. the folded name with trailing style words stripped one after the
//      other ("bold", "italic", "oblique", "regular", "psmt"; a key that is
//      only the word is kept whole);
//   3. the canonical names of the known aliases among the keys so far
//      ("宋体" -> "simsun", "helvetica" -> "arial", ...).
// No key appears twice. The list is empty exactly when folding leaves
// nothing. Pure functions: no state, no failure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ofd::fonts {

// The keys of one name (UTF-8; an ill-formed sequence folds to U+FFFD).
std::vector<std::string> normalize_font_name(std::string_view name);

// The character folding of step 1 alone, without the subset tag rule.
std::string fold_name_chars(std::string_view name);

}  // namespace ofd::fonts
