// String ids (SIDs) of CFF: the standard strings and the String INDEX.
//
// SIDs 0 to 390 name the standard strings of TN5176 Appendix A (".notdef",
// "space", "exclam", ...); SID 391 and above name element SID - 391 of the
// font's String INDEX.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fonts/cff/cff_index.h"

namespace ofd::fonts {

inline constexpr std::size_t kCffStandardStringCount = 391;

// The standard string of a SID 0..390, nullopt above.
std::optional<std::string_view> standard_string(std::uint64_t sid);

// The SID of a standard string, nullopt for any other text.
std::optional<std::uint16_t> standard_sid(std::string_view text);

// The text of a SID: the standard string up to 390; above, the String INDEX
// element decoded as UTF-8 (invalid sequences become U+FFFD); nullopt when
// there is no such element or its bytes pass the end of the data.
std::optional<std::string> sid_string(std::span<const std::uint8_t> data,
                                      const CffIndex& string_index, std::uint64_t sid);

}  // namespace ofd::fonts
