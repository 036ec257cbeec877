// The metrics and character data of a PDF font, read into its PdfFontInfo
// as steps of font loading (font_loading.h): the ToUnicode map, advance
// widths (simple, MMType1, Type 3 and CID-keyed fonts), the CID system's
// Ordering and the split-subset template test, the Encoding's Differences,
// base encoding and predefined CMap family, the CID -> glyph map, the glyph
// names of the face, codes resolved through glyph names, and the name
// classifications.
//
// Each step only adds to the record, and a bad element takes away only its
// own data, silently; the ToUnicode step is the only one that warns (its
// two NoToUnicode messages). Keys are 16-bit: widths, CIDs and codes above
// 65535 are not stored (ranges stop there), and the whole W walk assigns at
// most kMaxCidWidthAssignments widths, so a W array of many full ranges
// ends instead of running for billions of steps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/resources/font_info.h"
#include "pdf/object/font/font.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// The CID font of a font: itself for CIDFontType0/2; for Type0 the first
// descendant, followed again while it is Type0; null otherwise.
const pdf::Font* cid_font_of(const pdf::Font& font);
bool is_cid_keyed(const pdf::Font& font);

// Step 1: the CID font's CIDToGIDMap as the reader gives it.
void read_cid_to_gid(PdfFontInfo& info, const pdf::Font& font);
// Step 2: the ToUnicode map; warnings name the resource ("/" + name).
void read_to_unicode(PageContext& ctx, PdfFontInfo& info, const pdf::Font& font,
                     std::string_view resource_name);
// Step 3: widths, the default width, has_widths, gb1_ordering, japan1_ordering and the
// split-subset template flag; DW2 and W2 for vertical writing.
void read_widths_and_ordering(pdf::ObjectResolver& resolver, PdfFontInfo& info, const pdf::Font& font);
// The CID widths of a W array (lenient: a bad element costs its entry).
void read_w_array(pdf::ObjectResolver& resolver, std::span<const pdf::Primitive> w,
                  std::unordered_map<std::uint16_t, double>& widths);
// The CID vertical metrics of a W2 array, walked as W is but with three
// numbers a CID (w1y, vx, vy); an entry with a number that is not finite is
// left out. Bounded by kMaxCidWidthAssignments as W is.
void read_w2_array(pdf::ObjectResolver& resolver, std::span<const pdf::Primitive> w2,
                   std::unordered_map<std::uint16_t, VerticalMetrics>& metrics);
// Step 4: has_encoding, differences, font_name, base_encoding,
// cmap_family, cmap, and whether a CID-keyed font writes vertically (a
// predefined CMap named "...-V", or an embedded one of WMode 1).
void read_encoding_data(PdfFontInfo& info, const pdf::Font& font, std::string_view resource_name);
// The class of a predefined CMap name.
CmapFamily cmap_family_of_name(std::string_view name);
// Step 5's widths of a Type 3 font (after its glyphs were converted): the
// Widths array (or a reference to one) scaled by the FontMatrix, in place
// of the widths read before; codes outside it advance by 0, and every code
// by 1000 when there is no array.
void read_type3_widths(pdf::ObjectResolver& resolver, PdfFontInfo& info, const pdf::Dictionary& dict,
                       double scale);
// Step 7: glyph ids 1.. of the face mapped to their post, else CFF charset,
// names.
std::map<std::uint16_t, std::string> face_glyph_names(const OwnedFace& face);
// Step 7: code_to_gid through glyph names (Differences first, then
// StandardEncoding for fonts without a WinAnsi/MacRoman base).
void build_code_to_gid(PdfFontInfo& info);
// Step 7: the CID -> glyph table of a CID-keyed font whose map is absent or
// identity, from the wrapper's map of a wrapped CID-keyed CFF program, else
// from the face's CID-keyed CFF charset.
void synthesize_cid_table(PdfFontInfo& info,
                          const std::optional<std::map<std::uint16_t, std::uint16_t>>& wrapper_cids);
// Step 8: is_dingbats, is_symbol, looks_cjk. A font whose descriptor
// declares it Nonsymbolic is no Symbol font by a name that merely holds
// "symbol"; the Symbol font itself (Symbol, SymbolMT, with a subset prefix
// or a style) always is.
void classify_font_name(PdfFontInfo& info, bool declared_nonsymbolic);

}  // namespace ofd::pdf2ofd
