// read_cff_summary: glyph count, units per em, glyph names or CID map.
//
// The glyph count comes from the CharStrings INDEX, which holds at most
// 65535 elements, so every per-glyph vector here is bounded by it.
#include "fonts/cff/cff_summary.h"

#include "fonts/cff/cff_charset.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_strings.h"

namespace ofd::fonts {

namespace {

// Last glyph named by the predefined ISOAdobe charset (SIDs 1..228).
constexpr std::uint32_t kIsoAdobeLastSid = 228;

}  // namespace

std::optional<CffSummary> read_cff_summary(std::span<const std::uint8_t> data) {
  auto layout = read_cff_layout(data);
  if (!layout) return std::nullopt;
  auto top_range = layout->top_index.element(0, data.size());
  if (!top_range) return std::nullopt;
  const CffTopDict top = decode_top_dict(cff_bytes(data, *top_range));
  if (!top.complete) return std::nullopt;

  CffSummary s;
  for (double scale : top.font_matrix_scales)
    s.units_per_em = units_per_em_after_matrix(s.units_per_em, scale);
  if (top.ros && top.fdarray && *top.fdarray != 0) {
    // A damaged FDArray only loses the Font DICT's matrix.
    if (auto fds = read_cff_index(data, *top.fdarray))
      if (auto fd = fds->element(0, data.size()))
        for (double scale : decode_top_dict(cff_bytes(data, *fd)).font_matrix_scales)
          s.units_per_em = units_per_em_after_matrix(s.units_per_em, scale);
  }

  if (!top.charstrings) return std::nullopt;
  auto charstrings = read_cff_index(data, *top.charstrings);
  if (!charstrings || charstrings->count() == 0) return std::nullopt;
  s.glyph_count = static_cast<std::uint16_t>(charstrings->count());
  s.glyph_names.assign(s.glyph_count, std::nullopt);
  if (top.ros) s.cid_to_glyph.emplace();

  const std::uint64_t charset = top.charset.value_or(0);
  if (charset == 0) {
    if (!top.ros) {
      for (std::uint32_t g = 1; g <= kIsoAdobeLastSid && g < s.glyph_count; ++g)
        s.glyph_names[g] = std::string(*standard_string(g));
    }
  } else if (charset > 2) {
    auto values = read_charset(data, charset, s.glyph_count);
    if (!values) return std::nullopt;
    for (std::size_t i = 0; i < values->size(); ++i) {
      const auto glyph = static_cast<std::uint16_t>(i + 1);
      if (top.ros) {
        (*s.cid_to_glyph)[(*values)[i]] = glyph;
      } else {
        s.glyph_names[glyph] = sid_string(data, layout->string_index, (*values)[i]);
      }
    }
  }
  return s;
}

}  // namespace ofd::fonts
