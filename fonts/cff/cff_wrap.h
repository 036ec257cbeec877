// A bare CFF program wrapped into an OpenType font.
//
// The system's font parser reads CFF outlines only inside an sfnt container
// ("OTTO"). wrap_cff_font builds the smallest such font: the program as its
// "CFF " table and five tables made from the program's summary (units per
// em, glyph count, glyph names): head, hhea, hmtx (all advances 0), maxp
// (version 0.5) and post (version 2.0 with the glyph names). Records carry
// checksum 0 and tables follow each other without padding.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ofd::fonts {

struct WrappedCff {
  // The OpenType font.
  std::vector<std::uint8_t> data;
  // The program's CID -> glyph map; present for a CID-keyed program.
  std::optional<std::map<std::uint16_t, std::uint16_t>> cid_to_glyph;
  // Every glyph the program names.
  std::map<std::uint16_t, std::string> glyph_names;
};

// The wrapped font, or nullopt when the program has no summary
// (read_cff_summary) or the built font does not parse with load_face or
// does not open for outlines (outline.h) on this thread. Obsolete dotsection
// operators in the charstrings and subroutines are rewritten (see
// rewrite_dotsection); a program whose DICTs cannot be scanned for that is
// wrapped unchanged. A glyph name longer than 255 bytes cannot be stored in
// post and that glyph gets post name index 0.
std::optional<WrappedCff> wrap_cff_font(std::span<const std::uint8_t> program);

}  // namespace ofd::fonts
