// Reading claimed signing times and certificate dates.
//
// Signers write their signing time in many shapes ("20240102030405Z",
// "2024-01-02T03:04:05+08:00", "2024年01月02日 03:04:05"). The time
// helpers read only the first fourteen ASCII digits as year, month, day,
// hour, minute and second on the UTC calendar; whatever follows (a zone
// offset, a fraction) is ignored on purpose, so every shape of the same
// digits reads as the same instant. Times are signed 64-bit seconds since
// 1970-01-01T00:00:00 UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ofd::sign {

// The ASCII digits '0' to '9' of `text`, in order, at most `n` of them;
// every other character (full-width digits included) is skipped.
std::string take_digits(std::string_view text, std::size_t n);

// The first 14 digits of `text` read as "%Y%m%d%H%M%S" in UTC; none when
// there are fewer than 14 or they name an impossible date or time.
std::optional<std::int64_t> parse_sign_time(std::string_view text);

// The UTC calendar date of an instant as "YYYY-MM-DD" (for example
// 2031-07-09). Years beyond 9999 print with all their digits.
std::string format_cert_date(std::int64_t seconds);

}  // namespace ofd::sign
