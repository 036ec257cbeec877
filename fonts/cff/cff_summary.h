// What a CFF program says about its glyphs: count, units per em, names or
// CIDs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ofd::fonts {

struct CffSummary {
  // One entry per glyph: the glyph names of a name-keyed font; all absent
  // for a CID-keyed font; glyph 0 always absent.
  std::vector<std::optional<std::string>> glyph_names;
  // Present exactly for a CID-keyed font (Top DICT with ROS): CID -> glyph,
  // glyph 0 not entered, a later glyph with the same CID replacing an
  // earlier one.
  std::optional<std::map<std::uint16_t, std::uint16_t>> cid_to_glyph;
  // Elements of the CharStrings INDEX, at least 1.
  std::uint16_t glyph_count = 0;
  // From the FontMatrix (Top DICT, then the first Font DICT of a CID-keyed
  // font), 1000 by default.
  std::uint16_t units_per_em = 1000;
};

// The summary, or nullopt when the header, the front INDEXes, the first Top
// DICT (which must decode to its end), the CharStrings INDEX (at least one
// element) or a custom charset cannot be read. A name-keyed font without
// charset (or with offset 0, ISOAdobe) names glyph g (1 <= g <= 228) with
// standard string g; the Expert charsets (offsets 1 and 2) give no names.
std::optional<CffSummary> read_cff_summary(std::span<const std::uint8_t> data);

}  // namespace ofd::fonts
