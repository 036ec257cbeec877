// The records of a prepared PDF font, as font loading fills them and the
// page interpreter reads them: PdfFontInfo with its text mode, the CMap
// family, the Type 3 glyph outlines, the decoded glyph of a string, and
// the key fonts are cached under.
//
// A PdfFontInfo is made once per FontKey (PDF font loading) and is then
// immutable, shared read-only by the registry's font cache and every
// caller. Every map here is keyed as font loading builds it; their meaning
// in detail belongs to that loading (widths, encodings, code resolution).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "convert/pdf2ofd/resources/owned_face.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "pdf/cmap/cmap_parser.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// How the interpreter emits a font's text.
enum class FontTextMode : std::uint8_t {
  WithResource = 0,  // text objects that use the font resource `font_id`
  AsOutlines = 1,    // path objects from the face, the Type 3 outlines or a substitute face
  SkipText = 2,      // the font's text is not emitted
};

// Class of the predefined CMap name of a font's Encoding.
enum class CmapFamily : std::uint8_t {
  GbBytes = 0,      // GBK-EUC, GB-EUC, GBPC-EUC, GB18030: byte sequences of the GB encodings
  UniGB = 1,        // UniGB-UCS2, UniGB-UTF16: UCS-2 or UTF-16 code units
  OtherFamily = 2,  // everything else, Identity-H and embedded CMaps included
  SjisBytes = 3,    // the RKSJ CMaps (90ms-RKSJ-H ...): Shift-JIS byte sequences
  EucJpBytes = 4,   // EUC-H, EUC-V, 78-EUC-*, Hojo-EUC-*: EUC-JP byte sequences
  // The Unicode CMaps of the other Adobe collections (UniJIS, UniJIS2004,
  // UniCNS, UniKS; UCS2 and UTF16): UCS-2 or UTF-16 code units, read as
  // UniGB's are.
  OtherUnicode = 5,
};

// The glyph outlines of a Type 3 font, one per usable glyph procedure, in
// glyph space (only the procedures' own cm applied, not the FontMatrix).
struct Type3Glyphs {
  std::vector<std::vector<PathCmd>> outlines;          // in CharProcs order
  std::map<std::string, std::uint16_t> glyph_index;   // glyph name (no "/") -> outline
  double inverse_scale = 1000;                         // 1 / a, a the first FontMatrix number
  double scale = 0.001;                                // a
  CtMatrix matrix;  // the FontMatrix with its first four numbers divided by a
  // Glyph space to text space as the glyphs are drawn: the whole FontMatrix,
  // its translation in text space included (MuPDF draws them so; pdftoppm
  // leaves the translation out).
  CtMatrix placed_matrix() const {
    return CtMatrix{scale, matrix.b * scale, matrix.c * scale, matrix.d * scale, matrix.e, matrix.f};
  }
  // Procedures that paint what one filled outline cannot show (images and
  // image masks, strokes, text, shadings, soft masks, blend modes and
  // alphas of their graphics states, colours of their own), by outline
  // index: run as content for each glyph shown (their outlines then only
  // clip).
  // Null for the other glyphs; empty when the font has none. An uncoloured
  // procedure (d1) keeps no colour operators.
  std::vector<std::shared_ptr<const std::vector<pdf::ContentOp>>> procedures;
  // The font's /Resources for those procedures; null: the resources of the
  // content that shows the text.
  std::shared_ptr<const pdf::Resources> resources;
  // The same dictionary as written, for the names the typed record does not
  // keep (ExtGState, ColorSpace, Shading); set exactly with `resources`.
  std::shared_ptr<const pdf::Dictionary> raw_resources;
};

// The CID -> glyph map of a CID font: none, identity, or a table indexed by
// CID.
struct CidToGid {
  struct None {};
  struct Identity {};
  std::variant<None, Identity, std::vector<std::uint16_t>> value;
};

struct DecodedGlyph;

// A CID's own vertical metrics (W2), in thousandths of the text size: the
// vertical advance w1y (negative: downwards) and the position (vx, vy) of
// the vertical origin from the horizontal one.
struct VerticalMetrics {
  double advance = -1000;
  double origin_x = 500;
  double origin_y = 880;
  friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;
};

// What the standard code resolution gives each single-byte code of one
// font, kept as text is drawn: a long document shows the same few codes
// many thousand times. Safe to fill and read from several threads (the
// record is shared read-only): an entry is written once and then read in
// place. A copied record starts with none, since a copy may be changed
// before it is used.
class ByteCodeMemo {
 public:
  ByteCodeMemo();
  ~ByteCodeMemo();
  ByteCodeMemo(const ByteCodeMemo&);
  ByteCodeMemo& operator=(const ByteCodeMemo&);
  // The glyph kept for `code`; null when none is kept yet.
  const DecodedGlyph* find(std::uint8_t code) const;
  // Keeps `glyph` for `code` unless one is kept (or being kept) already.
  void store(std::uint8_t code, const DecodedGlyph& glyph) const;

 private:
  struct Table;
  std::unique_ptr<Table> table_;
};

struct PdfFontInfo {
  // The OFD font resource id: present exactly when `font_text_mode` is
  // WithResource (an embedded program or a substitute).
  std::optional<std::uint64_t> font_id;
  // The usable program of the PDF font (embedded, possibly repaired,
  // wrapped or converted); null when the font has none.
  SharedFace face;
  // The program as it is stored in the package when that differs from
  // `face`: fitted to the PDF (its advances the PDF's widths, its units per
  // em scaled for them; its characters mapped to the glyphs the text draws
  // where it had no Unicode cmap), so that a reader stepping by its
  // advances and finding glyphs by its cmap draws as the PDF does. Null:
  // `face` is the stored program.
  SharedFace stored_face;
  // "/" and the BaseFont; "/" and the resource name without a BaseFont.
  std::string font_name;
  std::optional<pdf::CMap> cmap;  // the CMap the Encoding embeds as a stream
  CidToGid cid_to_gid;
  std::map<std::uint16_t, std::string> glyph_names;  // glyph names of `face`
  std::unordered_map<std::uint16_t, std::string> to_unicode;
  std::unordered_map<std::uint32_t, std::string> to_unicode_wide;  // of three- and four-byte codes
  std::unordered_map<std::uint16_t, double> widths;  // thousandths of text space
  std::map<std::uint32_t, std::string> differences;  // the Encoding's Differences
  std::unordered_map<std::uint16_t, std::uint16_t> code_to_gid;
  SharedFace unicode_face;     // wide-coverage face for CID text without Unicode map
  SharedFace substitute_face;  // face used when the font's own program is absent
  double default_width = 1000;
  std::shared_ptr<const Type3Glyphs> type3;
  bool has_encoding = false;
  std::uint8_t base_encoding = 0;  // 0 standard or other, 1 WinAnsi, 2 MacRoman
  bool substituted = false;        // `font_id` is a substitute resource
  bool is_dingbats = false;
  bool looks_cjk = false;
  bool cid_keyed = false;
  bool is_type1 = false;
  bool gb1_ordering = false;
  bool japan1_ordering = false;  // Adobe-Japan1: CIDs without ToUnicode have the table's text
  bool founder_template = false;   // the ToUnicode map is a split subset's shared template
  bool has_widths = false;
  bool is_symbol = false;
  bool program_repaired = false;
  // The substitute speaks its program's own codes, not Unicode (the URW
  // Symbol and Zapf Dingbats): its glyphs are drawn by glyph id, never
  // looked up again by the text.
  bool substitute_own_codes = false;
  // The embedded program contains composite glyphs that never end (a
  // cycle, a component past the glyph count, nesting past the bound): set
  // with `program_repaired`.
  bool composite_cycle = false;
  FontTextMode font_text_mode = FontTextMode::AsOutlines;
  CmapFamily cmap_family = CmapFamily::OtherFamily;
  // A Unicode CMap of UTF-16 (a "-UTF16-" name): a surrogate pair is one
  // four-byte code, its character; UCS-2 CMaps map no surrogates.
  bool utf16_cmap = false;
  // A Shift-JIS or EUC-JP CMap whose one-byte codes 0x20-0x7E are the
  // proportional Latin CIDs from 1 (the "pv" and "msp" CMaps), not the
  // half-width ones from 231.
  bool proportional_latin_cmap = false;
  // Vertical writing (a predefined CMap whose name ends in "-V", or an
  // embedded one of WMode 1): glyphs stand upright and advance down the
  // text space's y axis by the DW2 advance (thousandths of the text size,
  // negative: downwards), each glyph's origin half its width left of and
  // `vertical_origin` below the pen (the DW2 origin height), except the
  // CIDs W2 gives metrics of their own (`vertical_metrics`).
  bool vertical = false;
  double vertical_origin = 880;
  double vertical_advance = -1000;
  std::unordered_map<std::uint16_t, VerticalMetrics> vertical_metrics;  // by CID
  ByteCodeMemo byte_codes;
};

using SharedFontInfo = std::shared_ptr<const PdfFontInfo>;

// The program a reader of the package finds for `font`: its stored face,
// else its face (which must be present).
inline const OwnedFace& stored_program(const PdfFontInfo& font) {
  return font.stored_face ? *font.stored_face : *font.face;
}

// The cache key of a font: for a font the resources give by reference, the
// reference's object number (bit 63 clear); for one given inline, a hash of
// the resource name, the resource record and the page with bit 63 set, so
// an inline font is prepared again per page and per resource record.
using FontKey = std::uint64_t;

// One code of a shown string, decoded.
struct DecodedGlyph {
  std::optional<std::string> text;  // UTF-8; none when no source gives the characters
  double width = 0;                 // advance in thousandths of the text size
  std::uint16_t glyph_id = 0xFFFF;  // glyph in the drawing face, or the Type 3 outline index
  bool has_glyph = false;           // `glyph_id` is meaningful
  // The code is the single byte 32, the one code word spacing applies to
  // (ISO 32000-1 9.3.3): never a byte 32 inside a code of several bytes,
  // whatever the code means.
  bool word_space_code = false;
  // A vertical font's W2 metrics of the code's CID; none: its DW2 ones.
  std::optional<VerticalMetrics> vertical_metrics;
};

}  // namespace ofd::pdf2ofd
