// CFF header, front INDEXes and DICT fields.
#include "fonts/cff/cff_program.h"

#include <cmath>

#include "base/byte_order.h"
#include "fonts/cff/cff_dict.h"

namespace ofd::fonts {

// Locates the INDEXes at the front of a CFF program and extracts fields from its DICTs.
// read_cff_layout must go in file order, because each INDEX's position follows from the size of
// the one before it. The DICT decoders gather values through parse_cff_dict callbacks and return
// offsets not yet checked against the program's size. units_per_em_after_matrix takes one scale at
// a time, the caller passing the previous result back in as current.
std::optional<CffLayout> read_cff_layout(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 1) return std::nullopt;
  CffLayout l;
  l.name_index_pos = data[2];
  auto names = read_cff_index(data, l.name_index_pos);
  if (!names) return std::nullopt;
  l.name_index = std::move(*names);
  l.top_index_pos = l.name_index.end(l.name_index_pos);
  auto tops = read_cff_index(data, l.top_index_pos);
  if (!tops) return std::nullopt;
  l.top_index = std::move(*tops);
  l.string_index_pos = l.top_index.end(l.top_index_pos);
  auto strings = read_cff_index(data, l.string_index_pos);
  if (!strings) return std::nullopt;
  l.string_index = std::move(*strings);
  // May lie past the end of the data, since read_cff_index does not check that the String INDEX's
  // element bytes are present.
  l.global_subrs_pos = l.string_index.end(l.string_index_pos);
  return l;
}

CffTopDict decode_top_dict(std::span<const std::uint8_t> dict) {
  CffTopDict t;
  // Fields set before a decoding failure stay in t, so complete is the only sign that the DICT was
  // cut short.
  t.complete = parse_cff_dict(dict, [&t](CffOperator op, std::span<const double> v) {
    switch (op) {
      case cff_op::kCharset:
        if (!v.empty()) t.charset = cff_operand_to_uint(v.back());
        break;
      case cff_op::kEncoding:
        if (!v.empty()) t.encoding = cff_operand_to_uint(v.back());
        break;
      case cff_op::kCharStrings:
        if (!v.empty()) t.charstrings = cff_operand_to_uint(v.back());
        break;
      case cff_op::kFdArray:
        if (!v.empty()) t.fdarray = cff_operand_to_uint(v.back());
        break;
      case cff_op::kRos:
        t.ros = true;
        break;
      case cff_op::kPrivate:
        if (v.size() >= 2) {
          const double size = v[v.size() - 2], offset = v[v.size() - 1];
          t.private_dict = std::pair{cff_operand_to_uint(size), cff_operand_to_uint(offset)};
          // Conversion turns negative operands into 0, so the sign is tested on the doubles:
          // operands 40 and -5 give private_dict (40, 0) and leave private_dict_nonnegative as it
          // was.
          if (size >= 0 && offset >= 0) t.private_dict_nonnegative = t.private_dict;
        }
        break;
      case cff_op::kFontMatrix:
        if (!v.empty()) t.font_matrix_scales.push_back(v.front());
        break;
      default:
        break;
    }
  });
  return t;
}

std::uint16_t units_per_em_after_matrix(std::uint16_t current, double scale) {
  // Written as a negation so that NaN also keeps current.
  if (!(scale > 0)) return current;
  const double g = std::round(1.0 / scale);  // halves away from zero
  // Checked before the cast, while g may still be huge or infinite. A scale of 0.001 gives 1000;
  // 0.1 gives 10, which is below 16 and keeps current.
  if (g >= 16 && g <= 16384) return static_cast<std::uint16_t>(g);
  return current;
}

std::optional<std::uint64_t> decode_private_subrs(std::span<const std::uint8_t> private_dict) {
  std::optional<std::uint64_t> subrs;
  // The result is ignored: a Subrs offset seen before a damaged byte is still returned.
  parse_cff_dict(private_dict, [&subrs](CffOperator op, std::span<const double> v) {
    if (op == cff_op::kSubrs && !v.empty()) subrs = cff_operand_to_uint(v.back());
  });
  return subrs;
}

}  // namespace ofd::fonts
