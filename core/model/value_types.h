// The text value forms of OFD attributes and element text: boxes (ST_Box),
// points (ST_Pos), matrices (CTM), reference identifiers (ST_RefID), number
// arrays (ST_Array), unsigned integer arrays and the DeltaX/DeltaY advance
// lists with their "g" repeat form. Path data (AbbreviatedData) has its own
// header, path_data.h.
//
// Every form but ST_RefID is first cut into white-space separated tokens
// (detail/value_tokens.h): leading, trailing and repeated white space is
// harmless, a comma is not a separator. Failures are OfdError kind Parse;
// each message quotes the whole text given. ST_RefID and delta lists that do
// not read are simply absent. Locations (ST_Loc) stay plain text and are
// resolved with resolve_loc.
//
// Writing: format_box and format_matrix (core/xml/number_format.h) for boxes
// and matrices, format_number_list below for number arrays.
//
// Schema: GB/T 33190-2016, Definitions.xsd (ST_Box, ST_Pos, ST_RefID, ST_Array).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/limits.h"

namespace ofd {

// A rectangle: origin (x, y), width w, height h. Values are kept as read; a
// negative size or a non-finite number is left for the consumer to judge.
struct StBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;

  friend bool operator==(const StBox&, const StBox&) = default;
};

// The affine matrix [a b 0; c d 0; e f 1]: (x, y) maps to
// (a*x + c*y + e, b*x + d*y + f).
struct CtMatrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;

  friend bool operator==(const CtMatrix&, const CtMatrix&) = default;
};

// A reference to an object identifier of the document.
struct StRefId {
  std::uint64_t value = 0;

  friend bool operator==(const StRefId&, const StRefId&) = default;
};

// A point (ST_Pos): (x, y).
using StPos = std::pair<double, double>;

// Every token as a number, in order; an empty or blank text gives the empty
// list. A token that is not a number: Parse "数字串含非法数字: '{}'" (whole text).
OfdResult<std::vector<double>> parse_number_list(std::string_view text);

// The numbers by format_number joined by one space ("" for none); a
// non-finite value is written "0".
std::string format_number_list(std::span<const double> numbers);

// Exactly four numbers x y w h. A bad token is reported first (the message
// of parse_number_list); any other count: Parse "矩形区域应为 4 个数字: '{}'".
OfdResult<StBox> parse_box(std::string_view text);

// Exactly six numbers a b c d e f. A bad token first; any other count:
// Parse "变换矩阵应为 6 个数字: '{}'".
OfdResult<CtMatrix> parse_matrix(std::string_view text);

// The first two tokens as (x, y); later tokens are ignored. Messages, each
// quoting the whole text: "坐标缺少 X 分量: '{}'" (no token),
// "坐标缺少 Y 分量: '{}'" (one token), "非法坐标: '{}'" (a coordinate that is
// not a number).
OfdResult<StPos> parse_pos(std::string_view text);

// Leading "#" characters (any number) are skipped; the rest must be an
// optional "+" and decimal digits fitting 64 bits. Anything else (white
// space included) is absent: "#12" -> 12, " 12" -> none.
std::optional<std::uint64_t> parse_refid(std::string_view text);

// Every token as an unsigned 64-bit decimal (optional "+"). Absent when a
// token does not read; callers report that with their own message.
std::optional<std::vector<std::uint64_t>> parse_unsigned_list(std::string_view text);

// A DeltaX / DeltaY list with the repeat form expanded: "g N V" (g or G as a
// token of its own) appends V N times. "1 g 3 0.5 2" -> 1 0.5 0.5 0.5 2.
// Absent when a token does not read, a repeat lacks its count or value, or
// the list would exceed kMaxDeltaEntries entries.
std::optional<std::vector<double>> parse_delta_list(std::string_view text);

}  // namespace ofd
