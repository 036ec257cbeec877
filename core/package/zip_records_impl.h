// On-disk records of the ZIP format (PKWARE APPNOTE 6.3), shared by the
// archive reader and writer.
//
// All multi-byte fields are little-endian. The records are read and written
// field by field from byte spans rather than through packed structs, so no
// alignment or host byte order is assumed; the structs below name the fields
// and the k*Size constants give each record's fixed length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofd::detail {

inline constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;           // "PK\3\4"
inline constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;         // "PK\1\2"
inline constexpr std::uint32_t kEndOfCentralDirSig = 0x06054b50;       // "PK\5\6"
inline constexpr std::uint32_t kZip64EndOfCentralDirSig = 0x06064b50;  // "PK\6\6"
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;          // "PK\6\7"

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndOfCentralDirSize = 22;
inline constexpr std::size_t kZip64EndOfCentralDirSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentLength = 0xFFFF;

// Extra field header ids.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;  // ZIP64 extended information
inline constexpr std::uint16_t kAesExtraId = 0x9901;    // WinZip AES

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;       // traditional or AES encryption
inline constexpr std::uint16_t kFlagLzmaEndMarker = 1u << 1;   // LZMA: stream ends with EOS marker
inline constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;  // sizes and CRC follow the data
inline constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;  // PKWARE strong encryption
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;             // name and comment are UTF-8

// Compression methods.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodZstd = 93;
inline constexpr std::uint16_t kMethodXz = 95;
inline constexpr std::uint16_t kMethodAes =
    99;  // WinZip AES; the real method is in its extra field

// The value a 16- or 32-bit field holds when the real one is in ZIP64 records.
inline constexpr std::uint16_t kSaturated16 = 0xFFFF;
inline constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

// End of central directory record (APPNOTE 4.3.16), at the end of the file.
struct EndOfCentralDir {
  std::uint16_t disk_number;      // number of this disk
  std::uint16_t cd_disk;          // disk where the central directory starts
  std::uint16_t entries_on_disk;  // central directory records on this disk
  std::uint16_t total_entries;    // central directory records in all
  std::uint32_t cd_size;          // bytes of the central directory
  std::uint32_t cd_offset;        // offset of the central directory
  std::uint16_t comment_length;   // bytes of the archive comment that follows
};

// ZIP64 end of central directory locator (APPNOTE 4.3.15), right before
// the end record.
struct Zip64Locator {
  std::uint32_t zip64_eocd_disk;    // disk with the ZIP64 end record
  std::uint64_t zip64_eocd_offset;  // offset of the ZIP64 end record
  std::uint32_t total_disks;        // number of disks
};

// ZIP64 end of central directory record (APPNOTE 4.3.14), fixed part.
struct Zip64EndOfCentralDir {
  std::uint64_t record_size;      // size of the rest of this record (after this field)
  std::uint16_t version_made_by;  // host and format version of the writer
  std::uint16_t version_needed;   // version needed to extract
  std::uint32_t disk_number;      // number of this disk
  std::uint32_t cd_disk;          // disk where the central directory starts
  std::uint64_t entries_on_disk;  // central directory records on this disk
  std::uint64_t total_entries;    // central directory records in all
  std::uint64_t cd_size;          // bytes of the central directory
  std::uint64_t cd_offset;        // offset of the central directory
};

// Central directory file header (APPNOTE 4.3.12), fixed part; the name,
// extra field and comment follow it.
struct CentralHeader {
  std::uint16_t version_made_by;      // host system (high byte) and format version
  std::uint16_t version_needed;       // version needed to extract
  std::uint16_t flags;                // general-purpose bit flags
  std::uint16_t method;               // compression method
  std::uint16_t mod_time;             // MS-DOS time
  std::uint16_t mod_date;             // MS-DOS date
  std::uint32_t crc32;                // CRC-32 of the uncompressed data
  std::uint32_t compressed_size;      // or kSaturated32 with the value in ZIP64 extra
  std::uint32_t uncompressed_size;    // or kSaturated32 with the value in ZIP64 extra
  std::uint16_t name_length;          // bytes of the name
  std::uint16_t extra_length;         // bytes of the extra field
  std::uint16_t comment_length;       // bytes of the entry comment
  std::uint16_t disk_start;           // disk of the local header, or kSaturated16
  std::uint16_t internal_attributes;  // bit 0: text file
  std::uint32_t external_attributes;  // host file attributes (Unix mode in the high 16 bits)
  std::uint32_t local_header_offset;  // or kSaturated32 with the value in ZIP64 extra
};

// Local file header (APPNOTE 4.3.7), fixed part; name and extra follow.
struct LocalHeader {
  std::uint16_t version_needed;     // version needed to extract
  std::uint16_t flags;              // general-purpose bit flags
  std::uint16_t method;             // compression method
  std::uint16_t mod_time;           // MS-DOS time
  std::uint16_t mod_date;           // MS-DOS date
  std::uint32_t crc32;              // CRC-32, or 0 with a data descriptor
  std::uint32_t compressed_size;    // or 0 with a data descriptor, or kSaturated32
  std::uint32_t uncompressed_size;  // or 0 with a data descriptor, or kSaturated32
  std::uint16_t name_length;        // bytes of the name
  std::uint16_t extra_length;       // bytes of the extra field
};

// Bounds-checked little-endian reads. `off` is a 64-bit offset from input;
// every read checks it against the span first.
inline bool fits(std::span<const std::uint8_t> b, std::uint64_t off, std::uint64_t len) {
  return off <= b.size() && len <= b.size() - off;
}
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) |
         (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
inline std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint64_t>(le32(b, off)) |
         (static_cast<std::uint64_t>(le32(b, off + 4)) << 32);
}

// Parsers: nullopt when the record does not fit or its signature differs.
std::optional<EndOfCentralDir> parse_end_of_central_dir(std::span<const std::uint8_t> b,
                                                        std::uint64_t off);
std::optional<Zip64Locator> parse_zip64_locator(std::span<const std::uint8_t> b, std::uint64_t off);
std::optional<Zip64EndOfCentralDir> parse_zip64_end_of_central_dir(std::span<const std::uint8_t> b,
                                                                   std::uint64_t off);
std::optional<CentralHeader> parse_central_header(std::span<const std::uint8_t> b,
                                                  std::uint64_t off);
std::optional<LocalHeader> parse_local_header(std::span<const std::uint8_t> b, std::uint64_t off);

// Little-endian appends for the writer.
inline void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
inline void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace ofd::detail
