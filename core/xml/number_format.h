// Text forms of the numbers written into OFD parts.
//
// Every number that a writer of the document model puts into an XML part
// goes through format_number, so one double always has one written form:
// the shortest decimal text that reads back to exactly the same double,
// always in positional notation (never "1e21"), with no trailing fractional
// zero and no lone decimal point. Boxes, matrices and number arrays are
// their numbers in that form joined by single spaces. The functions are
// locale independent (std::to_chars) and cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <span>
#include <string>

namespace ofd {

// The written form of one number.
//   NaN, +inf, -inf -> "0"
//   3.0 -> "3", 0.5 -> "0.5", -0.0 -> "-0", 1e21 -> "1" followed by 21 zeros,
//   1e-7 -> "0.0000001", 0.1 + 0.2 -> "0.30000000000000004".
std::string format_number(double value);

// Appends format_number(value) to out (no separator).
void append_number(std::string& out, double value);

// A box (x, y, width, height in millimetres): four numbers joined by one
// space, e.g. "0 0 210 297".
std::string format_box(double x, double y, double width, double height);

// An affine matrix (a, b, c, d, e, f): six numbers joined by one space,
// e.g. "1 0 0 1 0 0".
std::string format_matrix(double a, double b, double c, double d, double e, double f);

// A number array: the numbers joined by one space; empty text for none.
std::string format_number_array(std::span<const double> values);

// An unsigned integer: decimal digits, no sign, no leading zeros ("0" for 0).
std::string format_u64(std::uint64_t value);

// Reads one number in the grammar every numeric value of an OFD part uses:
//   [+-]? ( digits ("." digits?)? | "." digits ) ([eE] [+-]? digits)?
//   [+-]? ( inf | infinity | nan )            (any letter case)
// The whole text must match; nothing on anything else ("1 ", "0x10", "").
// A value too large for a double reads as an infinity, one too small as zero.
std::optional<double> number_from_text(std::string_view text);

}  // namespace ofd
