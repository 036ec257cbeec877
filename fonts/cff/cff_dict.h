// CFF DICT decoding.
//
// A DICT (TN5176, "DICT Data") is a sequence of operands followed by an
// operator. parse_cff_dict decodes the bytes and calls a handler with each
// operator and the operands collected before it; the operand list is
// emptied after every operator. Decoding stops, returning false, at a
// reserved byte (22..27, 31, 255), at an operand or escape operator cut by
// the end of the bytes, or at a real number that is not a decimal number;
// what the handler received before stays in effect. Reaching the end of
// the bytes returns true.
//
// Operand encodings: 32..246 (v - 139), 247..250 and 251..254 (two bytes),
// 28 (two bytes, read unsigned 0..65535), 29 (signed 32-bit), 30 (real,
// packed BCD nibbles: 0-9 digits, a ".", b "E", c "E-", e "-", f end, d
// invalid; data ending inside the number uses the digits so far).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace ofd::fonts {

// An operator: one byte 0..21, or 12 followed by a second byte, kept as
// kCffEscape + that byte.
using CffOperator = std::uint16_t;
inline constexpr CffOperator kCffEscape = 0x0C00;
constexpr CffOperator cff_escape_op(std::uint8_t b1) {
  return kCffEscape | b1;
}

// Top and Private DICT operators this system acts on.
namespace cff_op {
inline constexpr CffOperator kCharset = 15;
inline constexpr CffOperator kEncoding = 16;
inline constexpr CffOperator kCharStrings = 17;
inline constexpr CffOperator kPrivate = 18;
inline constexpr CffOperator kSubrs = 19;
inline constexpr CffOperator kFontMatrix = cff_escape_op(7);
inline constexpr CffOperator kRos = cff_escape_op(30);
inline constexpr CffOperator kFdArray = cff_escape_op(36);
inline constexpr CffOperator kFdSelect = cff_escape_op(37);
}  // namespace cff_op

using CffDictHandler = std::function<void(CffOperator op, std::span<const double> operands)>;

bool parse_cff_dict(std::span<const std::uint8_t> dict_bytes, const CffDictHandler& handler);

// An operand taken as an offset, size, count or SID: truncated toward zero,
// negative values and NaN giving 0, values of 2^64 or more the largest
// 64-bit value.
std::uint64_t cff_operand_to_uint(double operand);

}  // namespace ofd::fonts
