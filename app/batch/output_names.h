// Output file names: the stem of an input path, and names that are unique
// within one batch.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace ofd::app {

// The last component of `input` up to its last dot, a dot that opens the
// component not counting ("report.tar.ofd" → "report.tar", ".ofd" → ".ofd",
// "README" → "README"). Trailing separators and "." components are passed
// over as path components are; "output" when there is no last component (the
// empty path, a root, a path ending in ".."). Bytes that are not UTF-8 are
// replaced by U+FFFD.
std::string output_stem(std::string_view input);

// "{stem}.{extension}", or "{stem}-{n}.{extension}" with the first n from 2
// up that `names` does not hold yet; the name is added to `names`. Names
// compare exactly, letter case included.
std::string unique_output_name(std::set<std::string, std::less<>>& names, std::string_view stem,
                               std::string_view extension);

}  // namespace ofd::app
