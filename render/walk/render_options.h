// RenderOptions: what a caller of the renderer wants drawn, and how.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/byte_buffer.h"

namespace ofd::render {

// A font file's bytes, read or mapped (base/mapped_file.h).
using FontData = base::SharedBuffer;
class DecodedImageCache;
class PartFontCache;

struct RenderOptions {
  // Font files loaded after the fallback font for glyph fallback.
  std::vector<FontData> extra_fonts;
  // Layer ID -> visible; overrides the layer's own Visible attribute.
  std::map<std::uint64_t, bool> layer_visibility;
  // The font for text whose own font cannot be found.
  FontData fallback_font;
  // Pixels per millimetre (96 dpi by default); the PDF surface uses 1.0.
  float scale = 3.7795276f;
  // Draw signature stamps and annotation appearances after the content.
  bool draw_annotations = true;
  // Start the raster canvas fully transparent instead of opaque white.
  bool transparent = false;
  // Decoded images kept across the pages drawn with these options (one
  // thread); none: each page decodes its own.
  std::shared_ptr<DecodedImageCache> image_cache;
  // Embedded fonts kept across the pages drawn with these options (one
  // thread); none: each page loads its own.
  std::shared_ptr<PartFontCache> font_cache;
  // Collects, across the pages drawn with these options (one thread), the
  // characters of text that no font could show (not the document's, not
  // the fallback or extra fonts, not an installed one) and that were left
  // blank; blanks, controls and format characters, which show no ink
  // anyway, are not collected. None: not collected.
  std::shared_ptr<std::set<std::uint32_t>> uncovered_chars;
  // Collects, across the pages drawn with these options (one thread), a
  // text for each page whose drawing left something out: to stay within a
  // work budget (render/limits.h), or because the page's file is not in the
  // package; in the order the pages were drawn. None: not collected.
  std::shared_ptr<std::vector<std::string>> warnings;
  // Collects, across the pages drawn with these options (one thread), the
  // texts about the document rather than a page (its signature files that
  // could not be read), each text once. None: they go with the warnings of
  // each page that met them.
  std::shared_ptr<std::vector<std::string>> document_warnings;
};

}  // namespace ofd::render
