// The fixed front of a CFF program and its Top and Private DICTs.
//
// A CFF program (TN5176, "Data Layout") begins with a header (major version
// 1, minor, hdrSize, offSize), then the Name INDEX at hdrSize, the Top DICT
// INDEX, the String INDEX and the Global Subr INDEX, each right after the
// previous one. Offsets found in the DICTs count from the program's first
// byte. The readers here serve the summary, the OpenType wrapping and the
// CID-keyed rebuild, which each act on a subset of the DICT operators.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fonts/cff/cff_index.h"

namespace ofd::fonts {

struct CffLayout {
  std::uint64_t name_index_pos = 0;
  CffIndex name_index;
  std::uint64_t top_index_pos = 0;
  CffIndex top_index;
  std::uint64_t string_index_pos = 0;
  CffIndex string_index;
  // Right after the String INDEX; not read here.
  std::uint64_t global_subrs_pos = 0;
};

// nullopt when the data is shorter than 4 bytes, the major version is not 1,
// or one of the Name, Top DICT and String INDEXes cannot be read.
std::optional<CffLayout> read_cff_layout(std::span<const std::uint8_t> data);

// The Top DICT (or a Font DICT) operators acted on. Each later occurrence of
// an operator replaces the earlier one; an operator without enough operands
// records nothing.
struct CffTopDict {
  std::optional<std::uint64_t> charset;      // 15, last operand
  std::optional<std::uint64_t> encoding;     // 16, last operand (0 Standard, 1 Expert, else an offset)
  std::optional<std::uint64_t> charstrings;  // 17, last operand
  std::optional<std::uint64_t> fdarray;      // 12 36, last operand
  bool ros = false;                          // 12 30, presence only
  // 18 Private (size, offset), the last two operands.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> private_dict;
  // The same, recorded only when both operands are >= 0.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> private_dict_nonnegative;
  // First operand of each FontMatrix (12 7), in order.
  std::vector<double> font_matrix_scales;
  // True when decoding reached the end of the DICT bytes.
  bool complete = false;
};

CffTopDict decode_top_dict(std::span<const std::uint8_t> dict);

// Units per em after a FontMatrix whose first element is `scale`: round(1 /
// scale) when the scale is positive and the result lies in 16..16384;
// otherwise `current` unchanged.
std::uint16_t units_per_em_after_matrix(std::uint16_t current, double scale);

// The Subrs offset (19, last operand) of a Private DICT, relative to the
// Private DICT's start.
std::optional<std::uint64_t> decode_private_subrs(std::span<const std::uint8_t> private_dict);

// The bytes [range.first, range.second) of data, which the caller checked.
inline std::span<const std::uint8_t> cff_bytes(std::span<const std::uint8_t> data,
                                               std::pair<std::uint64_t, std::uint64_t> range) {
  return data.subspan(range.first, range.second - range.first);
}

}  // namespace ofd::fonts
