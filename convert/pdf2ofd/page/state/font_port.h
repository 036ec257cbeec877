// FontPort: what the page interpreter asks of PDF font preparation and
// text decoding.
//
// The interpreter selects fonts (Tf) and shows strings (Tj, TJ, ', ") but
// knows nothing of font programs, encodings or Unicode recovery; those
// belong to font preparation, which is built above the interpreter and is
// handed to each page through the page services (page_services.h). The
// registry operations the text writers also use (note_used_glyphs,
// note_font_text) are plain operations of the resource registry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/resources/font_info.h"
#include "convert/pdf2ofd/resources/resource_registry.h"
#include "pdf/core/name.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

struct PageContext;

class FontPort {
 public:
  virtual ~FontPort() = default;

  // font_for_resource: the font of resource `name` in `resources` (null:
  // content without resources), prepared for conversion and cached in the
  // registry by its FontKey for the whole conversion, so a later call with
  // the same key gives the same shared record. Null when the resource is
  // missing or its font cannot be loaded; a load failure records the
  // warning "字体 {} 加载失败: {}" (SkippedObject, the page's number; the
  // name with its "/", then the reader's error).
  virtual SharedFontInfo font_for_resource(PageContext& ctx, const pdf::Name& name,
                                           const pdf::Resources* resources) = 0;

  // recover_glyph_unicode: one DecodedGlyph per code of `bytes`, in string
  // order (a code may take one or two bytes); empty when nothing decodes.
  // Called for every non-empty string of a font whose text mode is not
  // SkipText.
  virtual std::vector<DecodedGlyph> recover_glyph_unicode(const PdfFontInfo& font,
                                                          std::span<const std::uint8_t> bytes) = 0;

  // font_id_for_name: the id of the OFD font resource that names `name`
  // without an embedded program, created on first use; the same text
  // always gives the same id. The text-layer writer passes "Type3-{}" names.
  virtual std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name) = 0;
};

}  // namespace ofd::pdf2ofd
