// The stamp-picture cache: seal pictures already produced on this thread.
//
// A seal is shown on many pages, and in many files of one batch, so its
// picture (SES parse, decode or nested OFD rendering, knock-out, crop) is
// made once per distinct signature value and fallback font and then taken
// from here. Each thread has its own cache, so no lock is taken; pictures
// are shared only within their thread.
//
// The cache is small and bounded (limits.h): at most kStampCacheEntries
// pictures and kStampCacheBytes of pixels, the least recently used picture
// leaving first; a picture larger than the whole byte budget is not kept.
// An entry is found by the key's 64-bit hash, but a hit also needs the same
// signature value bytes and the same fallback font bytes, so that two
// different seals whose hashes collide never swap pictures. Failed pictures
// are never stored: the next page tries again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_buffer.h"
#include "render/image/image_data.h"

namespace ofd::render {

using StampBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// What a seal picture is made from: the SignedValue.dat bytes and the
// fallback font its nested OFD rendering may use (null when none), with
// their hash computed once by the caller. Both buffers are immutable.
struct StampKey {
  std::uint64_t hash = 0;
  StampBytes signed_value;  // never null
  base::SharedBuffer font;  // null: no fallback font
};

// The picture stored under an equal key (hash and bytes alike), now the
// most recently used; none on a miss. This thread's cache only.
SharedImage cached_stamp_image(const StampKey& key);

// Stores the picture under the key, replacing an entry with an equal key,
// then evicts the least recently used entries over the bounds.
void remember_stamp_image(const StampKey& key, SharedImage picture);

// Pictures held by this thread's cache (for tests and diagnostics).
std::size_t stamp_cache_size();

// Empties this thread's cache.
void clear_stamp_cache();

}  // namespace ofd::render
