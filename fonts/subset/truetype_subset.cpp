// Subset writing: the face is parsed once (glyph count, character lookup),
// everything else works on the raw tables of the face's directory.
//
// Both entry points share one path: load the input (face, directory, the six
// required tables, loca ranges), grow a GlyphClosure from their roots, then
// write the tables from the sorted glyph list. They differ only in where the
// roots come from and what the new cmap maps.
#include "fonts/subset/truetype_subset.h"

#include <limits>

#include "base/byte_order.h"
#include "base/utf8.h"
#include "fonts/sfnt/cmap_build.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/glyf_closure.h"
#include "fonts/subset/glyf_components.h"

namespace ofd::fonts {

namespace {

using base::Bytes;
using detail::GlyphRange;

constexpr std::uint32_t kNoGlyph = std::numeric_limits<std::uint32_t>::max();

struct SubsetInput {
  Bytes font;
  Face face;
  TableDirectory directory;
  Bytes glyf, loca, head, hhea, hmtx, maxp;
  std::vector<GlyphRange> ranges;
  std::uint32_t number_of_hmetrics = 0;  // H
};

std::expected<SubsetInput, FontError> load_subset_input(Bytes font, std::uint32_t face_index) {
  auto face_offset = face_offset_for_index(font, face_index);
  if (!face_offset) return std::unexpected(face_offset.error());
  // The parser refuses a non-zero index on a plain file, where the index
  // means nothing here (the face offset rule ignores it too).
  const std::uint32_t parse_index = is_collection(font) ? face_index : 0;
  // The face lives only as long as this call, within the caller's bytes.
  auto face = Face::borrow(font, parse_index);
  if (!face) return std::unexpected(font_error_from_face(face.error()));
  auto directory = require_truetype(font, *face_offset);
  if (!directory) return std::unexpected(directory.error());

  Bytes tables[6];
  const Tag tags[6] = {make_tag("glyf"), make_tag("loca"), make_tag("head"),
                       make_tag("hhea"), make_tag("hmtx"), make_tag("maxp")};
  for (int i = 0; i < 6; ++i) {
    auto t = find_table(font, *directory, tags[i]);
    if (!t) return std::unexpected(t.error());
    tables[i] = *t;
  }
  SubsetInput in{font,
                 std::move(*face),
                 std::move(*directory),
                 tables[0],
                 tables[1],
                 tables[2],
                 tables[3],
                 tables[4],
                 tables[5],
                 {},
                 0};
  if (in.head.size() < 52) return std::unexpected(FontError::table("head 表过短"));
  if (in.hhea.size() < 36) return std::unexpected(FontError::table("hhea 表过短"));

  const bool long_loca = *base::read_u16(in.head, 50) == 1;
  const std::uint16_t glyph_count = in.face.glyph_count();
  auto ranges = detail::read_loca(in.loca, glyph_count, long_loca, in.glyf.size());
  if (!ranges) return std::unexpected(ranges.error());
  in.ranges = std::move(*ranges);
  in.number_of_hmetrics = *base::read_u16(in.hhea, 34);
  return in;
}

// The 2 bytes of hmtx at `pos`, or 0 outside the table.
std::uint16_t hmtx_u16(Bytes hmtx, std::uint64_t pos) {
  return base::read_u16(hmtx, pos).value_or(0);
}

std::vector<std::uint8_t> glyf_copy(const SubsetInput& in, std::uint16_t g,
                                    const std::vector<std::uint32_t>& new_id) {
  const GlyphRange r = in.ranges[g];
  if (r.empty()) return {};
  const Bytes src = in.glyf.subspan(r.start, r.end - r.start);
  std::vector<std::uint8_t> out(src.begin(), src.end());
  if (out.size() >= 2 && (out[0] & 0x80)) {
    detail::for_each_component(
        out, detail::kFirstComponentOffset, out.size(), [&](const detail::ComponentRecord& c) {
          const std::uint32_t n = c.glyph < new_id.size() ? new_id[c.glyph] : kNoGlyph;
          base::patch_u16(out, static_cast<std::size_t>(c.position + 2),
                          n == kNoGlyph ? 0 : static_cast<std::uint16_t>(n));
          return true;
        });
  }
  return out;
}

// Sorted glyphs of the closure and the renumbering old id -> new id.
struct Renumbering {
  std::vector<std::uint16_t> glyphs;
  std::vector<std::uint32_t> new_id;  // kNoGlyph for glyphs left out
};

Renumbering renumber(const detail::GlyphClosure& closure, std::size_t glyph_count) {
  Renumbering r{closure.sorted(), std::vector<std::uint32_t>(glyph_count, kNoGlyph)};
  for (std::size_t i = 0; i < r.glyphs.size(); ++i)
    r.new_id[r.glyphs[i]] = static_cast<std::uint32_t>(i);
  return r;
}

// The subset file of these glyphs, with a cmap of `char_to_glyph` (new ids).
std::expected<std::vector<std::uint8_t>, FontError> write_subset(
    const SubsetInput& in, const Renumbering& renumbering, const UnicodeToGlyph& char_to_glyph) {
  auto cmap = build_cmap_table(char_to_glyph);
  if (!cmap) return std::unexpected(cmap.error());
  const std::vector<std::uint16_t>& glyphs = renumbering.glyphs;
  const std::vector<std::uint32_t>& new_id = renumbering.new_id;
  const auto count = static_cast<std::uint16_t>(glyphs.size());

  std::vector<std::uint8_t> glyf, loca, hmtx;
  loca.reserve(4 * (std::size_t{count} + 1));
  hmtx.reserve(4 * std::size_t{count});
  const std::uint64_t h = in.number_of_hmetrics;
  for (std::uint16_t g : glyphs) {
    if (glyf.size() > 0xFFFFFFFFu) return std::unexpected(FontError::table("glyf 表过大"));
    base::put_u32(loca, static_cast<std::uint32_t>(glyf.size()));
    const std::vector<std::uint8_t> bytes = glyf_copy(in, g, new_id);
    base::put_bytes(glyf, bytes);
    if (glyf.size() % 2) glyf.push_back(0);

    const std::uint64_t metric = h == 0 ? 0 : std::min<std::uint64_t>(g, h - 1);
    base::put_u16(hmtx, hmtx_u16(in.hmtx, 4 * metric));
    base::put_u16(hmtx, hmtx_u16(in.hmtx, g < h ? 4 * std::uint64_t{g} + 2 : 4 * h + 2 * (g - h)));
  }
  if (glyf.size() > 0xFFFFFFFFu) return std::unexpected(FontError::table("glyf 表过大"));
  base::put_u32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::vector<std::uint8_t> head(in.head.begin(), in.head.end());
  base::patch_u32(head, 8, 0);
  base::patch_u16(head, 50, 1);
  std::vector<std::uint8_t> hhea(in.hhea.begin(), in.hhea.end());
  base::patch_u16(hhea, 34, count);
  std::vector<std::uint8_t> maxp(in.maxp.begin(), in.maxp.end());
  if (maxp.size() >= 6) base::patch_u16(maxp, 4, count);
  std::vector<std::uint8_t> post(32, 0);
  base::patch_u32(post, 0, 0x00030000);

  std::vector<SfntTable> tables;
  tables.push_back({make_tag("head"), std::move(head)});
  tables.push_back({make_tag("hhea"), std::move(hhea)});
  tables.push_back({make_tag("maxp"), std::move(maxp)});
  tables.push_back({make_tag("hmtx"), std::move(hmtx)});
  tables.push_back({make_tag("cmap"), std::move(*cmap)});
  tables.push_back({make_tag("glyf"), std::move(glyf)});
  tables.push_back({make_tag("loca"), std::move(loca)});
  tables.push_back({make_tag("post"), std::move(post)});
  for (const Tag& tag :
       {make_tag("name"), make_tag("OS/2"), make_tag("cvt "), make_tag("fpgm"), make_tag("prep")}) {
    if (!in.directory.contains(tag)) continue;
    auto bytes = find_table(in.font, in.directory, tag);
    if (bytes) tables.push_back({tag, std::vector<std::uint8_t>(bytes->begin(), bytes->end())});
  }
  // Table offsets in the file are 32-bit; only a font of about 4 GiB could
  // pass this, but then assembling must not wrap them.
  std::uint64_t total = 12 + 16 * tables.size();
  for (const auto& t : tables) total += (t.bytes.size() + 3) & ~std::uint64_t{3};
  if (total > 0xFFFFFFFFu) return std::unexpected(FontError::table("glyf 表过大"));
  return assemble_font(std::move(tables));
}

}  // namespace

std::expected<TrueTypeSubset, FontError> subset_truetype(std::span<const std::uint8_t> font,
                                                         std::uint32_t face_index,
                                                         std::string_view text) {
  auto in = load_subset_input(font, face_index);
  if (!in) return std::unexpected(in.error());
  detail::GlyphClosure closure(in->glyf, in->ranges);
  std::map<std::uint32_t, std::uint16_t> old_glyph_of;
  const std::uint16_t glyph_count = in->face.glyph_count();
  for (std::size_t pos = 0; pos < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, pos);
    pos += d.size;
    if (d.code == base::kBadSequence) continue;  // not a character
    const char32_t c = d.code;
    auto g = in->face.glyph_for_char(c);
    if (!g || *g >= glyph_count) continue;
    old_glyph_of[c] = *g;
    closure.add_root(*g);
  }
  const Renumbering r = renumber(closure, glyph_count);

  TrueTypeSubset out;
  for (const auto& [c, g] : old_glyph_of)
    out.char_to_glyph.emplace_hint(out.char_to_glyph.end(), c,
                                   static_cast<std::uint16_t>(r.new_id[g]));
  auto data = write_subset(*in, r, out.char_to_glyph);
  if (!data) return std::unexpected(data.error());
  out.data = std::move(*data);
  out.glyph_count = static_cast<std::uint16_t>(r.glyphs.size());
  return out;
}

std::expected<TrueTypeGlyphSubset, FontError> subset_truetype_glyphs(
    std::span<const std::uint8_t> font, std::uint32_t face_index,
    std::span<const std::uint16_t> glyphs) {
  auto in = load_subset_input(font, face_index);
  if (!in) return std::unexpected(in.error());
  detail::GlyphClosure closure(in->glyf, in->ranges);
  for (std::uint16_t g : glyphs) closure.add_root(g);
  const Renumbering r = renumber(closure, in->face.glyph_count());

  TrueTypeGlyphSubset out;
  for (std::size_t i = 0; i < r.glyphs.size(); ++i)
    out.old_to_new.emplace_hint(out.old_to_new.end(), r.glyphs[i], static_cast<std::uint16_t>(i));
  auto data = write_subset(*in, r, {});
  if (!data) return std::unexpected(data.error());
  out.data = std::move(*data);
  out.glyph_count = static_cast<std::uint16_t>(r.glyphs.size());
  return out;
}

}  // namespace ofd::fonts
