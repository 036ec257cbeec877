// Pdf2OfdOptions: what the caller asks of one PDF to OFD conversion, and the
// font mode word of the front end.
//
// The options are read-only for the whole conversion. The application
// builds them per file: page ranges from the job's page text
// (convert::parse_page_ranges), the font mode from its text mode word
// (parse_pdf2ofd_font_mode), its fallback font file, and the job's
// annotation choice; it leaves the CJK files, the password, outlines and
// attachments at their defaults, having no setting for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "convert/common/page_ranges.h"

namespace ofd::pdf2ofd {

using Bytes = std::vector<std::uint8_t>;
using convert::PageRanges;

// How PDF fonts are carried over. Auto keeps an embedded font program where
// it is usable, else substitutes a system or fallback face, else draws the
// text as outlines; EmbedOnly and OutlineOnly narrow that choice (the
// decisions per mode belong to font loading).
enum class FontMode : std::uint8_t { Auto = 0, EmbedOnly = 1, OutlineOnly = 2 };

// An extra CJK font file with its class word, compared after ASCII
// lower-casing as a whole word: "hei" or "sans" (hei class), "kai" (kai
// class), "song" or "serif" (song class); any other word, or an empty one,
// makes the conversion ignore the entry.
struct CjkFontFile {
  std::string name;
  Bytes data;
  friend bool operator==(const CjkFontFile&, const CjkFontFile&) = default;
};

struct Pdf2OfdOptions {
  std::vector<CjkFontFile> cjk_fonts;
  // A TrueType or OpenType file: the face for text whose font has no usable
  // program, and the source of substitute subsets; null for none. Shared,
  // never copied: it is often a collection of twenty megabytes.
  base::SharedBuffer fallback_font;
  // Pages to convert; absent: every page.
  std::optional<PageRanges> page_ranges;
  // User password of an encrypted PDF; absent: the empty password.
  std::optional<std::string> password;
  bool include_outlines = false;
  bool include_annotations = true;
  bool include_attachments = false;
  FontMode font_mode = FontMode::Auto;
  friend bool operator==(const Pdf2OfdOptions&, const Pdf2OfdOptions&) = default;
};

// The font mode of a word, after trimming Unicode white space and folding
// ASCII case: "auto" Auto, "embed" or "embed-only" EmbedOnly, "outline" or
// "outline-only" OutlineOnly; none for any other text (the empty one
// included): the caller keeps Auto.
std::optional<FontMode> parse_pdf2ofd_font_mode(std::string_view text);

}  // namespace ofd::pdf2ofd
