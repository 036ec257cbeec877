// Unicode recovery: the bytes of one shown string become decoded glyphs,
// each with the text it stands for, the glyph that draws it and its
// advance width.
//
// recover_glyph_unicode chooses one decoding by the font:
//   Type 3        one byte per code; the Differences name (else TeX OT1) of
//                 the byte names the glyph procedure; the text is the
//                 ToUnicode entry of the byte, else the name's character,
//                 also for a name without procedure (which draws nothing);
//   composite, Unicode CMaps (UniGB, UniJIS, UniCNS, UniKS; UCS2, UTF16)
//                 big-endian 16-bit units as text (a surrogate pair is
//                 one character, a lone surrogate unit U+FFFD, a last odd
//                 byte dropped);
//   composite, GB byte CMaps (GBK-EUC ...)  ASCII bytes and GBK pairs (a bad
//                 pair is U+FFFD, a lead without trail dropped);
//   composite, Japanese byte CMaps (RKSJ, EUC)  Shift-JIS or EUC-JP codes,
//                 each its character (else U+FFFD), at the default width;
//   composite, other CMaps (Identity-H, embedded)  codes cut by the CMap's
//                 coverage and the ToUnicode keys, never past the string;
//                 text from ToUnicode, the Adobe-GB1 or Adobe-Japan1 table, or the
//                 wide-coverage face when its advance agrees with the PDF
//                 width within 12 %;
//   simple font whose name looks Chinese, without ToUnicode, whose high
//                 bytes are at least 80 % GBK-shaped pairs: GBK decoding;
//   other simple fonts   ToUnicode, else map_standard_font (code_resolution.h);
//                 a byte 32 left without text there reads as a space.
// The CID and simple decodings end with the character-map pass: a glyph
// without text takes the embedded face's character for its glyph. A text
// is only ever a Unicode scalar value. Nothing fails; nothing is kept
// between calls but the Unicode -> CID map of the Adobe-GB1 table, built
// once, and each simple font's standard resolution of its byte codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/resources/font_info.h"

namespace ofd::pdf2ofd {

std::vector<DecodedGlyph> recover_glyph_unicode(const PdfFontInfo& font,
                                                std::span<const std::uint8_t> bytes);

// The glyph of a CID through the font's CID -> glyph table, else the CID
// itself (0 past the 16-bit range); the glyph of a CID-decoded code whose
// text does not choose another.
std::uint16_t cid_glyph(const PdfFontInfo& font, std::uint32_t cid);
// The CID of a composite-font code through the font's embedded CMap (its
// ranges, then its single codes), else the code itself.
std::uint32_t cid_of_code(const PdfFontInfo& font, std::uint32_t code);

// The Adobe-GB1 table value of a CID; none for an absent CID, U+FFFD or a
// surrogate.
std::optional<std::uint32_t> gb1_cid_to_unicode(std::uint16_t cid);
// The largest CID whose Adobe-GB1 table value is `unicode`; none when no
// CID has it.
std::optional<std::uint16_t> gb1_unicode_to_cid(std::uint32_t unicode);
// The Adobe-Japan1 table value of a CID; none for an absent CID.
std::optional<std::uint32_t> japan1_cid_to_unicode(std::uint16_t cid);
// The smallest CID whose Adobe-Japan1 table value is `unicode` (the
// proportional forms of the Latin letters); none when no CID has it.
std::optional<std::uint16_t> japan1_unicode_to_cid(std::uint32_t unicode);
// The GBK value of a pair; none outside lead 0x81-0xFE and trail 0x40-0xFE
// but 0x7F, for a pair GBK does not define, or a surrogate.
std::optional<std::uint32_t> gbk_to_unicode(std::uint8_t lead, std::uint8_t trail);

// Pairs of high bytes (runs of bytes >= 0x80 of two or more, cut into
// pairs from the run's start) and how many of them are GBK-shaped.
struct GbkPairCount {
  std::size_t hits = 0;
  std::size_t pairs = 0;
};
GbkPairCount count_gbk_pairs(std::span<const std::uint8_t> bytes);

// The advance, in thousandths of the text size, of a composite-font glyph
// whose code is a Unicode value: the Adobe-GB1 width of the character
// (printable ASCII at CID u - 31, else the table's CID), or the
// Adobe-Japan1 width of its CID, else the substitute face's advance of
// `glyph`, else 500 below U+0080 and 1000 above.
double unicode_glyph_width(const PdfFontInfo& font, std::uint32_t unicode, std::uint16_t glyph);

}  // namespace ofd::pdf2ofd
