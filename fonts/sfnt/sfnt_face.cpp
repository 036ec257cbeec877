// The face check and the accessors of Face.
//
// Counts from the file never drive a loop on their own: the collection's
// face count is only compared with the index (the offset entry must be
// present), and the record loop of the offset table is bounded by a check
// that all numTables records fit before any is read.
#include "fonts/sfnt/sfnt_face.h"

#include <algorithm>

#include "base/byte_order.h"

namespace ofd::fonts {

using base::read_u16;
using base::read_u32;

namespace {

// Builds a Face from font bytes and answers queries on it. Both load and borrow end in load_over,
// which locates the face, checks its offset table, records every table range and then parses head,
// hhea and maxp; the first failing step decides the error. The accessors rely on that work and
// slice by the stored ranges without checking again. Horizontal metrics and cmap are set up once
// at load, while name, OS/2 and post are parsed anew on each call.
constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kTrue = 0x74727565;  // "true"
constexpr std::uint32_t kOtto = 0x4F54544F;  // "OTTO"

bool is_face_signature(std::uint32_t v) {
  return v == kTrueType || v == kTrue || v == kOtto;
}

// Face offset of face `index`, or why there is none.
std::expected<std::uint64_t, FaceError> locate_face(std::span<const std::uint8_t> b,
                                                    std::uint32_t index) {
  auto magic = read_u32(b, 0);
  if (!magic) return std::unexpected(FaceError::MalformedFont);
  if (*magic == kCollectionSignature) {
    auto count = read_u32(b, 8);
    if (!count) return std::unexpected(FaceError::MalformedFont);
    if (index >= *count) return std::unexpected(FaceError::FaceIndexOutOfBounds);
    // Widening before the multiplication keeps a huge index from wrapping: in 32 bits, index
    // 0x40000000 would land on byte 12 again, the entry of face 0.
    auto offset = read_u32(b, 12 + 4 * std::uint64_t{index});
    if (!offset) return std::unexpected(FaceError::MalformedFont);
    return *offset;
  }
  // The signature is tested before the index, so unknown data with index 3 reports UnknownMagic
  // and not an index error.
  if (!is_face_signature(*magic)) return std::unexpected(FaceError::UnknownMagic);
  if (index != 0) return std::unexpected(FaceError::FaceIndexOutOfBounds);
  return 0;
}

}  // namespace

std::uint32_t face_count(std::span<const std::uint8_t> b) {
  auto magic = read_u32(b, 0);
  if (!magic || *magic != kCollectionSignature) return 1;
  auto count = read_u32(b, 8);
  if (!count) return 0;
  // Only whole 4-byte entries count: a 22-byte collection that declares 5 faces yields (22 - 12) /
  // 4 = 2. The minimum never exceeds the 32-bit count, so the cast loses nothing.
  const std::uint64_t present = b.size() >= 12 ? (b.size() - 12) / 4 : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, present));
}

std::expected<Face, FaceError> Face::load(FontBytes data, std::uint32_t face_index) {
  if (!data) return std::unexpected(FaceError::MalformedFont);
  const std::span<const std::uint8_t> b = *data;
  // The span is taken before the move and points at the bytes, not at the handle, so handing over
  // ownership leaves it valid.
  return load_over(b, std::move(data), face_index);
}

std::expected<Face, FaceError> Face::borrow(std::span<const std::uint8_t> data,
                                            std::uint32_t face_index) {
  return load_over(data, nullptr, face_index);
}

std::expected<Face, FaceError> Face::load_over(std::span<const std::uint8_t> b, FontBytes owner,
                                               std::uint32_t face_index) {
  auto located = locate_face(b, face_index);
  if (!located) return std::unexpected(located.error());
  const std::uint64_t at = *located;

  // locate_face only proves that the offset entry exists; its value may lie past the end of the
  // file, and these reads catch that.
  auto version = read_u32(b, at);
  auto num_tables = read_u16(b, at + 4);
  if (!version || !num_tables) return std::unexpected(FaceError::MalformedFont);
  // A collection entry pointing at another collection header or at garbage.
  if (!is_face_signature(*version)) return std::unexpected(FaceError::MalformedFont);
  // One check covers all records: 10 tables at offset 0 need 12 + 160 = 172 bytes. The plain
  // indexing and the dereferenced reads in the loop depend on it.
  if (!base::fits(b.size(), at + 12, 16 * std::uint64_t{*num_tables}))
    return std::unexpected(FaceError::MalformedFont);

  Face f;
  f.data_ = std::move(owner);
  f.bytes_ = b;
  f.face_index_ = face_index;
  f.face_offset_ = at;
  f.sfnt_version_ = *version;
  for (std::uint64_t i = 0; i < *num_tables; ++i) {
    const std::uint64_t rec = at + 12 + 16 * i;
    const Tag tag{b[rec], b[rec + 1], b[rec + 2], b[rec + 3]};
    const std::uint64_t offset = *read_u32(b, rec + 8);
    const std::uint64_t length = *read_u32(b, rec + 12);
    // Offsets count from the start of the file, not from the face. One bad range refuses the whole
    // face, even for a table that is not read here or a record that a later duplicate would
    // replace.
    if (!base::fits(b.size(), offset, length)) return std::unexpected(FaceError::MalformedFont);
    f.tables_[tag] = TableRange{static_cast<std::size_t>(offset), static_cast<std::size_t>(length)};
  }

  // These lookups need bytes_ and tables_ to be filled already. A missing table and one its parser
  // refuses give the same error, and head comes first, so a face lacking all three reports
  // NoHeadTable.
  auto head = f.lookup_table(make_tag("head"));
  auto parsed_head = head ? parse_head(*head) : std::nullopt;
  if (!parsed_head) return std::unexpected(FaceError::NoHeadTable);
  f.head_ = *parsed_head;
  auto hhea = f.lookup_table(make_tag("hhea"));
  auto parsed_hhea = hhea ? parse_hhea(*hhea) : std::nullopt;
  if (!parsed_hhea) return std::unexpected(FaceError::NoHheaTable);
  f.hhea_ = *parsed_hhea;
  auto maxp = f.lookup_table(make_tag("maxp"));
  auto parsed_maxp = maxp ? parse_maxp(*maxp) : std::nullopt;
  if (!parsed_maxp) return std::unexpected(FaceError::NoMaxpTable);
  f.maxp_ = *parsed_maxp;

  // Must follow hhea, which supplies the record count. Without hmtx the default metrics stay, with
  // a count of 0, and every advance is nullopt.
  if (auto hmtx = f.lookup_table(make_tag("hmtx")))
    f.hmtx_ = HorizontalMetrics(*hmtx, f.hhea_.number_of_hmetrics);
  if (auto cmap = f.lookup_table(make_tag("cmap"))) f.cmap_ = load_cmap(*cmap);
  return f;
}

// The result is a view into the face's bytes and must not outlive them. A table of length 0 gives
// an empty span, which is distinct from nullopt.
std::optional<std::span<const std::uint8_t>> Face::lookup_table(const Tag& tag) const {
  auto it = tables_.find(tag);
  if (it == tables_.end()) return std::nullopt;
  // load() checked every range against the bytes.
  return data().subspan(it->second.offset, it->second.length);
}

std::vector<NameRecord> Face::name_records() const {
  auto name = lookup_table(make_tag("name"));
  if (!name) return {};
  return load_name_records(*name);
}

std::optional<std::uint16_t> Face::glyph_advance(std::uint16_t glyph) const {
  // Needed because advance() repeats the last record for any larger id: in a font of 500 glyphs,
  // id 900 would otherwise get a width.
  if (glyph >= glyph_count()) return std::nullopt;
  return hmtx_.advance(glyph);
}

std::optional<Os2Fields> Face::os2() const {
  auto t = lookup_table(make_tag("OS/2"));
  return t ? parse_os2(*t) : std::nullopt;
}

std::optional<PostHeader> Face::post() const {
  auto t = lookup_table(make_tag("post"));
  return t ? parse_post(*t) : std::nullopt;
}

std::expected<Face, FaceError> load_face(std::span<const std::uint8_t> bytes,
                                         std::uint32_t face_index) {
  return Face::load(base::share_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
                    face_index);
}

}  // namespace ofd::fonts
