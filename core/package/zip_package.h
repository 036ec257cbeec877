// OFD packages as ZIP archives: reading into a PartMap and writing one out.
//
// open_zip_package() reads every entry of an archive held in memory into a
// PartMap under its normalized name; write_zip_parts() turns a PartMap into
// archive bytes, the same bytes for the same map every time;
// check_declared_sizes() tells a writer whether what it wrote will pass
// the reader's decompression limits. is_encrypted_package() tells a package that carries an encryption
// description part.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"
#include "core/package/zip_writer.h"

namespace ofd {

// How one part stood in the archive it was read from: enough to write its
// entry again by copying, without decompressing and compressing it anew.
struct ZipSourceEntry {
  // The part's buffer as read. The entry is copied only while the part map
  // still holds this very buffer, which is what tells an unchanged part
  // (buffers are immutable; a change stores a new one). Not an owner, so a
  // replaced part's old content is not kept alive by it.
  std::weak_ptr<const std::vector<std::uint8_t>> content;
  bool deflated = false;  // else stored: the content itself is the entry's data
  std::uint32_t crc32 = 0;
  std::vector<std::uint8_t> compressed;  // the raw deflate stream, for deflated entries
};

// The source entries by part path.
using ZipSource = std::map<std::string, ZipSourceEntry, std::less<>>;

// Reads the whole archive `bytes`:
//   - entries in central directory order; names decoded (UTF-8 with flag
//     bit 11, code page 437 otherwise); a name ending in "/" or "\" is a
//     directory and is skipped; the key is normalize_part_path(name), and a
//     later entry replaces an earlier one with the same key;
//   - an archive the reader refuses, or an entry it cannot open (encrypted,
//     unknown method, damaged local header), fails with kind Zip;
//   - an entry whose content cannot be read (damaged or truncated data,
//     CRC-32 mismatch) fails with kind Io;
//   - content beyond the limits of limits.h fails with kind Io, its message
//     naming the limit.
// The first failure ends the read and nothing is returned.
OfdResult<PartMap> open_zip_package(std::span<const std::uint8_t> bytes);

// The same with other decompression limits (tests, fuzzing), and, when
// `source` is given, filling it with the entry of every part that a write
// can copy: stored entries, and deflate entries whose stream ends exactly
// at the end of their compressed data. Other methods are not kept (a write
// deflates those parts).
OfdResult<PartMap> open_zip_package(std::span<const std::uint8_t> bytes,
                                    const PackageReadLimits& limits, ZipSource* source = nullptr);

// Whether open_zip_package() under `limits` would take the archive's
// sizes: the same limits, in the same order, applied to the sizes its
// central directory declares, and the same refusal where one is passed.
// Nothing is decompressed, so it answers for an archive whose declared
// sizes are true, as write_zip_parts() writes them: a writer checks that
// what it made will read. Fails with kind Zip when the archive does not
// open, Io for a refusal.
OfdResult<void> check_declared_sizes(std::span<const std::uint8_t> bytes,
                                     const PackageReadLimits& limits = {});

// True when open_zip_package() reads `bytes` and some part path ends with
// "Encryption.xml" (case-sensitive; any prefix, so "Doc_0/MyEncryption.xml"
// counts). An archive that cannot be read is not encrypted.
bool is_encrypted_package(std::span<const std::uint8_t> bytes);

// The archive of `parts`, one entry per part in map order, named by its key.
// A part that `source` (when given) knows under its key, and whose buffer
// is still the one read, is written by copying its source entry: its
// method, compressed bytes and CRC-32, under this writer's headers, date
// and layout. Every other part whose extension (after the last ".", ASCII
// case folded) is one of gz jpg png jb2 jp2 jpx j2k zip mp4 mp3 avi wmv wav
// jpeg jbig2 j2000 is stored (already compressed); all others are deflated
// at level 6. Fails with kind Zip when an entry cannot be started (a name
// longer than 65,535 bytes) and Io when its content cannot be written (out
// of memory).
OfdResult<std::vector<std::uint8_t>> write_zip_parts(const PartMap& parts,
                                                     const ZipSource* source = nullptr);

// Parts deflated already (PartDeflater), by normal part path.
using DeflatedParts = std::map<std::string, DeflatedPart, std::less<>>;

// The same archive with the parts of `deflated` among those of `parts`: one
// entry per path of either, all in map order, a deflated part's entry
// written from its stream as it is (the bytes write_zip_parts would give
// for its content). A path in both maps is written once, from `parts`.
OfdResult<std::vector<std::uint8_t>> write_zip_parts(const PartMap& parts, const ZipSource* source,
                                                     const DeflatedParts& deflated);

}  // namespace ofd
