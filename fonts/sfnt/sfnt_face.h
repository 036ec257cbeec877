// One face of an sfnt font file or collection: the font parser of this
// system.
//
// load_face checks a face once, in this order, and refuses it with a
// FaceError kind:
//   fewer than 4 bytes                                   MalformedFont
//   signature not 00 01 00 00, "true", "OTTO" or "ttcf"  UnknownMagic
//   collection: header or offset entry cut short         MalformedFont
//   collection: face index >= number of faces           FaceIndexOutOfBounds
//   plain file: face index other than 0                  FaceIndexOutOfBounds
//   face: offset table or records cut short, a face
//     signature that is not a font's, a table outside
//     the file                                           MalformedFont
//   head missing, under 54 bytes or unitsPerEm 0         NoHeadTable
//   hhea missing or under 36 bytes                       NoHheaTable
//   maxp missing, under 6 bytes, unknown version,
//     or no glyph                                        NoMaxpTable
// Only sfnt data gets past the signature check, so Type 1, PCF, BDF and other
// formats never count as fonts that parse. After the check every accessor
// works within the bytes; a missing optional table gives an empty result.
//
// A Face shares ownership of its bytes, is immutable and may be copied and
// used from any thread. A borrowed face (Face::borrow) only views bytes its
// caller owns, for work that ends before they do. Glyph outlines are not
// here: see fonts/outline.h.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/byte_buffer.h"
#include "fonts/font_error.h"
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/name.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_tables.h"

namespace ofd::fonts {

// The bytes of a font file, shared by the faces made from it (read, or
// mapped: base/mapped_file.h).
using FontBytes = base::SharedBuffer;

// Number of faces in the file: for a collection the declared count bounded
// by the offset entries that are really present; 1 otherwise (also for data
// that is not a font: load_face decides that).
std::uint32_t face_count(std::span<const std::uint8_t> font);

class Face {
 public:
  static std::expected<Face, FaceError> load(FontBytes data, std::uint32_t face_index);
  // The same checks over bytes the caller keeps alive and unchanged for as
  // long as the face and every copy of it (an OutlineFace made from it
  // included) live; nothing is copied. shared_data() is then null. For a
  // call that reads a font and is done with it: a 17 MB collection is not
  // copied to subset a few glyphs.
  static std::expected<Face, FaceError> borrow(std::span<const std::uint8_t> data,
                                               std::uint32_t face_index);

  std::span<const std::uint8_t> data() const { return bytes_; }
  const FontBytes& shared_data() const { return data_; }
  std::uint32_t face_index() const { return face_index_; }
  // Offset of the face's offset table in the file (0 for a plain font).
  std::uint64_t face_offset() const { return face_offset_; }
  // 0x00010000, "true" (0x74727565) or "OTTO" (0x4F54544F).
  std::uint32_t sfnt_version() const { return sfnt_version_; }

  std::uint16_t glyph_count() const { return maxp_.num_glyphs; }
  std::uint16_t units_per_em() const { return head_.units_per_em; }
  const HeadTable& head() const { return head_; }
  const HheaTable& hhea() const { return hhea_; }

  // Table directory of the face (a tag listed twice keeps its later record).
  const TableDirectory& tables() const { return tables_; }
  // The bytes of a table, or nullopt when the face has none.
  std::optional<std::span<const std::uint8_t>> lookup_table(const Tag& tag) const;

  // The readable cmap subtables in record order (empty without cmap).
  const std::vector<CmapSubtable>& cmap_subtables() const { return cmap_; }
  // The character lookup over the Unicode subtables (cmap.h).
  std::optional<std::uint16_t> glyph_for_char(std::uint32_t code_point) const {
    return lookup_unicode(cmap_, code_point);
  }

  // The name records (name.h); empty without a name table.
  std::vector<NameRecord> name_records() const;

  // Horizontal advance in font units (hmtx.h rules); nullopt without
  // metrics or for a glyph id at or above glyph_count().
  std::optional<std::uint16_t> glyph_advance(std::uint16_t glyph) const;
  const HorizontalMetrics& horizontal_metrics() const { return hmtx_; }

  // Raw OS/2 and post fields; nullopt when the table is absent or too short.
  std::optional<Os2Fields> os2() const;
  std::optional<PostHeader> post() const;

 private:
  Face() = default;
  static std::expected<Face, FaceError> load_over(std::span<const std::uint8_t> bytes,
                                                  FontBytes owner, std::uint32_t face_index);

  FontBytes data_;                       // null for a borrowed face
  std::span<const std::uint8_t> bytes_;  // the file: *data_, or the borrowed bytes
  std::uint32_t face_index_ = 0;
  std::uint64_t face_offset_ = 0;
  std::uint32_t sfnt_version_ = 0;
  TableDirectory tables_;
  HeadTable head_;
  HheaTable hhea_;
  MaxpTable maxp_;
  HorizontalMetrics hmtx_;
  std::vector<CmapSubtable> cmap_;
};

// load_face(bytes, index): Face::load with a copy of the bytes.
std::expected<Face, FaceError> load_face(std::span<const std::uint8_t> bytes,
                                         std::uint32_t face_index);

}  // namespace ofd::fonts
