// ZipReader: a ZIP archive held in memory, read through its central directory.
//
// open() checks the end records and the central directory once and lists
// the entries; nothing is decompressed then. open_entry() checks one
// entry's local header and whether the reader can decode it;
// read_zip_entry() decompresses it under a byte limit and checks its CRC-32.
//
// What is read: stored (0), deflate (8), bzip2 (12), LZMA (14, with or
// without end marker), Zstandard (93) and XZ (95) entries; data descriptors
// (the central directory carries the final sizes, so the descriptor itself
// is not needed); ZIP64 end records and ZIP64 extended-information fields;
// archives with bytes prepended (self-extractors), whose recorded offsets
// are all off by the same amount. What is refused: encryption of any kind,
// other methods, multi-disk archives are not assembled (their offsets do not
// fit and fail as damage).
//
// Every count, size and offset from the archive is checked against the real
// bytes in 64-bit arithmetic before use; a damaged archive gives a ZipError,
// never a read outside the span.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/package/zip_error.h"

namespace ofd {

// One central directory record, with ZIP64 values already applied.
struct ZipEntry {
  std::string name;          // decoded: UTF-8 with flag bit 11, else code page 437
  std::uint16_t flags = 0;   // general-purpose bit flags
  std::uint16_t method = 0;  // compression method
  std::uint32_t crc32 = 0;   // CRC-32 of the uncompressed data
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;    // declared; a hint, the data decides
  std::uint64_t local_header_offset = 0;  // in the archive span, prefix already accounted for
};

// An entry ready to decompress: its record and its compressed bytes.
struct ZipEntryData {
  const ZipEntry* entry = nullptr;
  std::span<const std::uint8_t> compressed;  // as many of the recorded bytes as exist
  bool truncated = false;                    // the archive ends before the recorded size
};

class ZipReader {
 public:
  // Reads the end records and the central directory of `archive`, which
  // must outlive the reader. Fails with NotAnArchive or BadCentralDirectory.
  static std::expected<ZipReader, ZipError> open(std::span<const std::uint8_t> archive);

  // The entries in central directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Checks entry `index` for reading: an intact local header inside the
  // archive, no encryption, a method this reader decodes. Fails with
  // BadLocalHeader, Encrypted or UnsupportedMethod.
  std::expected<ZipEntryData, ZipError> open_entry(std::size_t index) const;

 private:
  ZipReader() = default;
  std::span<const std::uint8_t> archive_;
  std::vector<ZipEntry> entries_;
};

// The decompressed content of an opened entry, at most `max_bytes` long.
// `reserve_bytes` is the size the caller expects (a hint: the declared
// size); when it is at most max_bytes and kMaxKeptBeforeSizeKnown (limits.h), that
// much is reserved and kept on a first decoding pass, else nothing is. Output past what was kept is counted, not stored: more than
// max_bytes is refused there and then, and an entry that turns out longer
// than expected but within the limit is decoded a second time into a buffer
// of its real size. The result's capacity is its length. Fails with
// Truncated, CorruptData, ChecksumMismatch, OutputLimit (more than max_bytes
// would come out), DecoderMemory or OutOfMemory. `used_all_input`, when
// given, tells whether the compressed stream ended exactly at the end of
// the entry's compressed bytes (stored and deflate entries only): then those
// bytes are a faithful copy of the content to write again.
std::expected<std::vector<std::uint8_t>, ZipError> read_zip_entry(const ZipEntryData& data,
                                                                  std::uint64_t max_bytes,
                                                                  std::uint64_t reserve_bytes,
                                                                  bool* used_all_input = nullptr);

// What counting an entry found: its size, and its content when that was
// kept.
struct CountedZipEntry {
  std::uint64_t size = 0;
  // The content, exactly as read_zip_entry() under the same `max_bytes`
  // gives it, its CRC-32 checked; absent when it was not kept or its
  // checksum does not match (reading it again reports that).
  std::optional<std::vector<std::uint8_t>> content;
  bool used_all_input = false;  // as read_zip_entry() tells it, with the content
  bool crc_matches = false;     // the CRC-32 of what came out is the recorded one
};

// The first decoding pass of a deflate entry kept at its declared size,
// done ahead of count_zip_entry (on another thread) and handed to it: the
// decoders are deterministic, so the count takes this instead of decoding
// the entry itself when it keeps the entry at that size, and the outcome
// is the same. `content` is none when that pass does not succeed (the
// count then decodes as ever).
struct InflatedAhead {
  std::optional<std::vector<std::uint8_t>> content;
  bool used_all_input = false;
  std::uint32_t crc = 0;  // of the content
};
InflatedAhead inflate_ahead(const ZipEntryData& data);

// How many bytes the opened entry decompresses to, when that is at most
// `max_bytes`, and whether their CRC-32 matches. The content is kept when
// its declared size and its real size are both at most `keep_bytes` (and
// within what read_zip_entry() would keep on its first pass); otherwise
// the output goes through one small scratch buffer, and a stored entry,
// being its compressed bytes, is not decoded. Fails as read_zip_entry
// does, but for ChecksumMismatch. `ahead`, when given, is inflate_ahead()
// of the same entry; its content is moved out when it is used.
std::expected<CountedZipEntry, ZipError> count_zip_entry(const ZipEntryData& data,
                                                         std::uint64_t max_bytes,
                                                         std::uint64_t keep_bytes = 0,
                                                         InflatedAhead* ahead = nullptr);

}  // namespace ofd
