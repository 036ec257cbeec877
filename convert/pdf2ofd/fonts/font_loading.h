// PDF font loading: every font that text selects is prepared once per
// FontKey into a PdfFontInfo, and one decision is taken for its text.
//
// load_pdf_font gathers the font's maps and metrics (font_maps.h), its
// program and face, its substitute faces, then decides by the font mode:
//   Auto        embedded program with a face    "embedded", a font resource
//               face without program bytes      "outlined" + FontOutlineFallback
//               no face, Type 3 glyphs          "outlined"
//               no face, a substitute face      "substituted" ("system" when a
//                                               system face serves the name,
//                                               else "fallback"), a resource
//               nothing                         "outlined" + FontOutlineFallback
//   EmbedOnly   a face                          as Auto
//               no face (Type 3 too)            "skipped" + SkippedObject
//   OutlineOnly always                          "outlined", no resource
// and records the FontOutcome and the counters. The program chain: the
// embedded program (FontFile, FontFile2, FontFile3; an MMType1 font's own
// descriptor) parses as sfnt (a TrueType program whose composites the
// repair rewrites is taken rewritten), else a bare CFF program (01 00 04)
// or a Type 1 program converted to CFF is wrapped as OpenType. Any failure
// in the chain is silent: it leaves the font without a face, and the
// decision above reports what follows. The built-in encoding of a Type 1
// program, or of a bare name-keyed CFF one, counts as Differences the PDF
// does not set, for a Type 1 font without Encoding or with Differences on
// no named base; on a StandardEncoding base only for the codes whose
// standard name the program lacks. A simple font's face that has no
// cmap, no CFF table and no glyph name is dropped as unusable.
//
// font_for_resource finds the resource's font, keys it (font_key) and
// serves the cached record, or loads and caches it: a referenced font is
// prepared once per document (its object number), an inline one once per
// page and resource record. The outcome, the counters and the warnings of
// a font therefore come once per key, with the page of its first use.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/resources/font_info.h"
#include "pdf/core/name.h"
#include "pdf/object/font/font.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// The cache key: a referenced font's object number (bit 63 clear); for an
// inline font a serial number per loaded font record and page with bit 63
// set, issued by the registry (which holds the record for the conversion).
FontKey font_key(ResourceRegistry& registry, const pdf::MaybeRef<pdf::Font>& font, std::uint64_t page);

PdfFontInfo load_pdf_font(PageContext& ctx, FontKey key, const pdf::Font& font, const pdf::Name& name);

SharedFontInfo prepare_resource_font(PageContext& ctx, const pdf::Name& name,
                                     const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
