/*
 * Turns a font mode word into its enumerator by exact comparison after normalising it.
 */
#include "convert/pdf2ofd/records/pdf2ofd_options.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace ofd::pdf2ofd {

std::optional<FontMode> parse_pdf2ofd_font_mode(std::string_view text) {
  // Inner spaces stay, so " Embed-Only " gives EmbedOnly but "embed only" gives none.
  const std::string word = base::ascii_lower(base::trim_unicode_space(text));
  if (word == "auto") return FontMode::Auto;
  if (word == "embed" || word == "embed-only") return FontMode::EmbedOnly;
  if (word == "outline" || word == "outline-only") return FontMode::OutlineOnly;
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
