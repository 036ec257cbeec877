// OFD packages as ZIP archives: reading into a PartMap and writing one out.
//
// open_zip_package() reads every entry of an archive held in memory into a
// PartMap under its normalized name; write_zip_parts() turns a PartMap into
// archive bytes, the same bytes for the same map every time.
// is_encrypted_package() tells a package that carries an encryption
// description part.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/limits.h"
#include "core/error/ofd_error.h"
#include "core/package/part_map.h"

namespace ofd {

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

// The same with other decompression limits (tests, fuzzing).
OfdResult<PartMap> open_zip_package(std::span<const std::uint8_t> bytes,
                                    const PackageReadLimits& limits);

// True when open_zip_package() reads `bytes` and some part path ends with
// "Encryption.xml" (case-sensitive; any prefix, so "Doc_0/MyEncryption.xml"
// counts). An archive that cannot be read is not encrypted.
bool is_encrypted_package(std::span<const std::uint8_t> bytes);

// The archive of `parts`, one entry per part in map order, named by its key.
// Parts whose extension (after the last ".", ASCII case folded) is one of
// gz jpg png jb2 jp2 jpx j2k zip mp4 mp3 avi wmv wav jpeg jbig2 j2000 are
// stored (already compressed); all others are deflated at level 6. Fails
// with kind Zip when an entry cannot be started (a name longer than 65,535
// bytes) and Io when its content cannot be written (out of memory).
OfdResult<std::vector<std::uint8_t>> write_zip_parts(const PartMap& parts);

}  // namespace ofd
