// The table directory of a TrueType face, and writing a TrueType file.
//
// These are the byte-level operations that the TrueType rewriters (subset,
// cmap repair) share: finding a face inside a collection, reading and
// checking one face's table directory, slicing out a table, the sfnt
// checksum, and assembling a single-face TrueType file from tables. They
// touch no table contents except head's checkSumAdjustment. All functions
// are pure over their byte arguments and safe to call from any thread.
//
// The full face parser (glyph counts, cmap, names) is sfnt_face.h; this file
// only knows directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "fonts/font_error.h"
#include "fonts/sfnt/sfnt_tag.h"

namespace ofd::fonts {

// Where one table lies: offset from the start of the whole file (also for a
// face of a collection) and length without padding.
struct TableRange {
  std::size_t offset = 0;
  std::size_t length = 0;
  friend bool operator==(const TableRange&, const TableRange&) = default;
};

// Tag -> range, ordered bytewise by tag. Invariant: offset + length never
// exceeds the file length. A tag listed twice keeps its later record.
using TableDirectory = std::map<Tag, TableRange>;

// True for a collection: a file of at least 16 bytes that begins with
// "ttcf". The face offsets below read the header only when this holds.
bool is_collection(std::span<const std::uint8_t> font);

// Face offset of face `face_index`. A collection must hold at least
// 16 + 4 * face_index bytes (else FontError::Parse "TTC 头损坏"), and the
// offset is the 32-bit value at 12 + 4 * face_index. Any other file has
// face offset 0, whatever the index.
std::expected<std::uint64_t, FontError> face_offset_for_index(std::span<const std::uint8_t> font,
                                                              std::uint32_t face_index);

// Face offset of the first face: the value at byte 12 for a collection of
// at least 16 bytes, else 0.
std::uint64_t first_face_offset(std::span<const std::uint8_t> font);

// Reads the directory of the face whose offset table is at `face_offset`,
// requiring TrueType outlines (sfntVersion 0x00010000 or "true"). The checks
// run in this order; the first failing one decides (R = bytes from the face
// offset to the end of the file):
//   R < 4                                  Parse "文件过短" (also a face
//                                          offset beyond the file)
//   sfntVersion not TrueType ("OTTO" too)  Parse "不是 TrueType 字体（可能是 CFF）"
//   R <= 5                                 Parse "表数量缺失"
//   per record i, in order:
//     tag does not fit                     Parse "表目录越界"
//     offset field does not fit            Parse "表偏移缺失"
//     length field does not fit            Parse "表长度缺失"
//     offset + length > file length        Table "表 {tag} 范围越界"
// Checksums, searchRange, entrySelector and rangeShift are not read.
std::expected<TableDirectory, FontError> require_truetype(std::span<const std::uint8_t> font,
                                                          std::uint64_t face_offset);

// The bytes of table `tag`, or FontError::Table "缺少 {tag} 表".
std::expected<std::span<const std::uint8_t>, FontError> find_table(
    std::span<const std::uint8_t> font, const TableDirectory& directory, const Tag& tag);

// The sfnt checksum: the wrapping sum of the bytes read as big-endian 32-bit
// words, a final partial word padded with zero bytes on the right
// (01 02 03 04 05 -> 0x06020304).
std::uint32_t table_checksum(std::span<const std::uint8_t> bytes);

// One table handed to assemble_font.
struct SfntTable {
  Tag tag;
  std::vector<std::uint8_t> bytes;
};

// A complete single-face TrueType file (sfntVersion 0x00010000) holding
// exactly these tables: sorted stably by tag, each starting on a 4-byte
// boundary after the directory and zero-padded, records carrying each
// table's checksum (0 for "head"), and head's checkSumAdjustment set so that
// the checksum of the whole file is 0xB1B0AFBA. The caller passes a "head"
// table of at least 12 bytes whose checkSumAdjustment is zero; without one
// no adjustment is written.
std::vector<std::uint8_t> assemble_font(std::vector<SfntTable> tables);

// The sfntVersion of TrueType outlines, and the same file under another
// version: "OTTO" (0x4F54544F) for CFF outlines, whose checksum the
// adjustment then also covers.
inline constexpr std::uint32_t kTrueTypeSfntVersion = 0x00010000;
std::vector<std::uint8_t> assemble_font(std::vector<SfntTable> tables, std::uint32_t sfnt_version);

// Face `face_index` of a collection as a font file of its own: its tables,
// copied byte for byte, under a directory of their own with the face's
// sfntVersion (TrueType or "OTTO"), head's checkSumAdjustment made anew.
// A font file names no face, so a collection is never stored as one. Fails
// with Parse "不是字体集合" for a file that is no collection, Parse "TTC 头损坏"
// for an index at or beyond the declared number of faces or a header cut
// short, and with the directory errors of require_truetype (but for its
// outline check: a face with CFF outlines is copied too).
std::expected<std::vector<std::uint8_t>, FontError> collection_face(std::span<const std::uint8_t> font,
                                                                    std::uint32_t face_index);

// The value of the whole-file checksum that checkSumAdjustment arranges.
inline constexpr std::uint32_t kSfntChecksumMagic = 0xB1B0AFBA;

}  // namespace ofd::fonts
