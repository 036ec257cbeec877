// SASLprep (the stringprep profile for user names and passwords) over ICU,
// for the passwords of revisions 5 and 6 of the standard security handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ofd::pdf {

// The prepared UTF-8 form of a UTF-8 password; none when ICU refuses it
// (prohibited or unassigned code points, bad bidirectional text, or bytes
// that are not UTF-8).
std::optional<std::string> saslprep(std::string_view utf8);

}  // namespace ofd::pdf
