// DICT decoding: operand encodings and the real-number nibble text.
//
// The operand list has no size limit of its own: it only grows by bytes read
// from the DICT, so it is bounded by the DICT's length.
#include "fonts/cff/cff_dict.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_order.h"

namespace ofd::fonts {

namespace {

// Parses the text of a real operand; nullopt when it is not a decimal
// number (optional minus, digits with at most one point and at least one
// digit, optional exponent E or E- followed by digits).
std::optional<double> parse_real_text(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  if (text[i] == '-') ++i;
  std::size_t digits = 0, points = 0;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      ++points;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  bool negative_exponent = false;
  if (i < text.size()) {
    ++i;  // 'E'
    if (i < text.size() && text[i] == '-') {
      negative_exponent = true;
      ++i;
    }
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // Syntactically a number, beyond the range of a double.
    const bool negative = text[0] == '-';
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
  }
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t cff_operand_to_uint(double v) {
  if (!(v > 0)) return 0;  // negative, zero and NaN
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

bool parse_cff_dict(std::span<const std::uint8_t> d, const CffDictHandler& handler) {
  std::vector<double> operands;
  std::size_t i = 0;
  const std::size_t n = d.size();
  while (i < n) {
    const std::uint8_t b0 = d[i];
    if (b0 >= 32 && b0 <= 246) {
      operands.push_back(b0 - 139.0);
      i += 1;
    } else if (b0 >= 247 && b0 <= 254) {
      if (i + 1 >= n) return false;
      const int b1 = d[i + 1];
      const int v = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
      operands.push_back(v);
      i += 2;
    } else if (b0 == 28) {
      if (i + 2 >= n) return false;
      operands.push_back(static_cast<double>((d[i + 1] << 8) | d[i + 2]));
      i += 3;
    } else if (b0 == 29) {
      auto v = base::read_i32(d, i + 1);
      if (!v) return false;
      operands.push_back(*v);
      i += 5;
    } else if (b0 == 30) {
      std::string text;
      bool ended = false, invalid = false;
      ++i;
      while (i < n && !ended) {
        const std::uint8_t byte = d[i++];
        for (int nib : {byte >> 4, byte & 0x0F}) {
          if (nib <= 9) {
            text.push_back(static_cast<char>('0' + nib));
          } else if (nib == 0xA) {
            text.push_back('.');
          } else if (nib == 0xB) {
            text.push_back('E');
          } else if (nib == 0xC) {
            text += "E-";
          } else if (nib == 0xE) {
            text.push_back('-');
          } else if (nib == 0xD) {
            invalid = true;
          } else {  // 0xF
            ended = true;
            break;
          }
        }
      }
      if (invalid) return false;
      auto v = parse_real_text(text);
      if (!v) return false;
      operands.push_back(*v);
    } else if (b0 == 12) {
      if (i + 1 >= n) return false;
      handler(cff_escape_op(d[i + 1]), operands);
      operands.clear();
      i += 2;
    } else if (b0 <= 21) {
      handler(b0, operands);
      operands.clear();
      i += 1;
    } else {
      return false;  // reserved: 22..27, 31, 255
    }
  }
  return true;
}

}  // namespace ofd::fonts
