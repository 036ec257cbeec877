// PartMap: the parts of one OFD package, in memory.
//
// Keys are normal part paths (see part_path.h), ordered by plain byte-wise
// comparison of their UTF-8 text; every walk over the map goes in that
// order, which is what makes written archives reproducible. Values are
// immutable shared buffers: handing a part on shares it, never copies it,
// and the atomic reference count lets another thread keep a part after its
// map is gone. A part changes only by storing a new buffer under its path.
//
// Every function here takes paths in any form (leading "/", "\", "." and
// ".." steps) and normalizes them first; for a path that is already normal
// this costs one scan and no copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/ofd_error.h"

namespace ofd {

// The content of one part. Never null inside a PartMap.
using PartBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// Part path -> content. std::less<> compares std::string through
// char_traits<char>, which orders bytes as unsigned values: byte-wise UTF-8
// order. Being transparent, it lets lookups probe with a string_view.
using PartMap = std::map<std::string, PartBuffer, std::less<>>;

// The part stored under `path`, or null when there is none. When no key
// equals the normalized path exactly, the first key in map order of the same
// byte length that matches it with ASCII letters compared without regard to
// case is taken (other bytes must match exactly), so "doc_0/document.XML"
// finds "Doc_0/Document.xml"; of several such keys, the byte-wise smallest
// wins ("DOC_0/..." before "Doc_0/...").
PartBuffer find_part(const PartMap& parts, std::string_view path);

// True when a part is stored under exactly the normalized `path`; no
// case-insensitive fallback.
bool has_part(const PartMap& parts, std::string_view path);

// Removes the part stored under exactly the normalized `path`, if any.
void remove_part(PartMap& parts, std::string_view path);

// Stores `bytes` under the normalized `path`, replacing any part there (the
// old buffer lives on with its other holders, if any). The vector overload
// takes the bytes over without copying them.
void put_part(PartMap& parts, std::string_view path, std::vector<std::uint8_t> bytes);
void put_part(PartMap& parts, std::string_view path, PartBuffer bytes);

// The main entry OFD.xml: the part stored under exactly "OFD.xml", else the
// first root part whose name is "ofd.xml" in any ASCII case. Fails with
// InvalidPackage "缺少主入口文件 OFD.xml" when there is neither; a part
// such as Sub/OFD.xml never counts.
OfdResult<PartBuffer> find_main_entry(const PartMap& parts);

}  // namespace ofd
