// A small least-recently-used list; with a handful of entries a linear scan
// beats any map and keeps the order for free (most recent at the back).
#include "render/stamp/stamp_cache.h"

#include <algorithm>
#include <utility>

#include "render/limits.h"

namespace ofd::render {

namespace {

struct Entry {
  StampKey key;
  SharedImage picture;
};

std::vector<Entry>& cache() {
  thread_local std::vector<Entry> entries;
  return entries;
}

bool same_bytes(const StampBytes& a, const StampBytes& b) {
  // Covers a shared buffer as well as two nulls, so the next line is reached with a null only when
  // the other side has bytes.
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool same_font(const base::SharedBuffer& a, const base::SharedBuffer& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::ranges::equal(*a, *b);
}

bool same_key(const StampKey& a, const StampKey& b) {
  // The hash is compared first, so the byte comparisons run only when the hashes agree.
  return a.hash == b.hash && same_bytes(a.signed_value, b.signed_value) && same_font(a.font, b.font);
}

std::uint64_t bytes_of(const Entry& e) { return e.picture ? e.picture->pixels.size() : 0; }

}  // namespace

SharedImage cached_stamp_image(const StampKey& key) {
  auto& entries = cache();
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return same_key(e.key, key); });
  if (it == entries.end()) return nullptr;
  // Moves the hit to the back and keeps the others in order: a hit on a in [a, b, c] leaves [b, c,
  // a].
  std::rotate(it, it + 1, entries.end());
  return entries.back().picture;
}

void remember_stamp_image(const StampKey& key, SharedImage picture) {
  if (!picture || !key.signed_value) return;
  auto& entries = cache();
  std::erase_if(entries, [&](const Entry& e) { return same_key(e.key, key); });
  // Runs after the erase, so an oversized picture also leaves no older picture behind under its
  // key.
  if (picture->pixels.size() > kStampCacheBytes) return;
  entries.push_back({key, std::move(picture)});
  std::uint64_t total = 0;
  for (const Entry& e : entries) total += bytes_of(e);
  // Counts evictions from the front so that one erase removes them together. The newest picture
  // fits the byte budget by itself, so the byte bound cannot evict it.
  std::size_t drop = 0;
  while (entries.size() - drop > kStampCacheEntries || total > kStampCacheBytes) total -= bytes_of(entries[drop++]);
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(drop));
}

std::size_t stamp_cache_size() { return cache().size(); }

void clear_stamp_cache() { cache().clear(); }

}  // namespace ofd::render
