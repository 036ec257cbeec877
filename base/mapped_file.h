// Regular files mapped into memory read-only, for large files that many
// calls read a little of (a fallback font collection of 20 MB that every
// file of a batch hands to its conversion): the pages come from the
// system's file cache as they are touched, are shared with every other
// process reading the file, and nothing is copied.
//
// map_file makes the checks read_file makes (read_file.h), on the file
// descriptor it maps: only a regular file (a folder, a device, a pipe or a
// socket is refused with the same words), of at most `max_bytes` bytes
// (the same refusal). The mapping is private and read-only, of the size
// the descriptor showed; an empty file gives an empty buffer.
//
// A file cut short while mapped would make a read of the pages past its
// new end raise SIGBUS and end the process. The first mapping installs a
// handler that, for a fault inside one of these mappings, puts a page of
// zeros in place of the lost one and lets the read go on; the mapping is
// then marked cut (mapping_cut), so its owner can map the file again. A
// fault anywhere else goes to the handler that was there before, or ends
// the process as it would have. A file rewritten in place under a mapping
// shows its new bytes, as it does to every reader of a mapped file; files
// that change are told apart by file_identity before they are mapped
// again. Past kMaxGuardedMappings live mappings (limits.h) map_file
// refuses, and callers read the file instead.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "base/byte_buffer.h"

namespace ofd::base {

// What tells one state of a file from another: the file (device and
// inode), its size and its last modification.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names now (links followed), or the
// system's reason.
std::expected<FileIdentity, std::string> file_identity(const std::filesystem::path& path);

struct MappedFile {
  SharedBuffer bytes;
  FileIdentity identity;  // of the file as it was mapped
};

std::expected<MappedFile, std::string> map_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes);

// True once a read inside the buffer's mapping found the file cut short
// under it (the pages past its end then read as zeros); false for any
// buffer that is no mapping.
bool mapping_cut(const ByteBuffer& bytes);

}  // namespace ofd::base
