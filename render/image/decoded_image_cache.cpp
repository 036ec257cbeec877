#include "render/image/decoded_image_cache.h"

#include <algorithm>

namespace ofd::render {

std::optional<SharedImage> DecodedImageCache::find(const Part& part) {
  auto it = entries_.find(part.get());
  if (it == entries_.end()) return std::nullopt;
  it->second.last_use = ++clock_;
  return it->second.image;
}

void DecodedImageCache::insert(const Part& part, SharedImage image) {
  if (!part) return;
  const std::size_t size = image ? image->pixels.size() : 0;
  if (size > max_bytes_) return;
  if (auto it = entries_.find(part.get()); it != entries_.end()) {
    bytes_ -= it->second.bytes;
    entries_.erase(it);
  }
  evict_to(max_bytes_ - size);
  bytes_ += size;
  entries_.emplace(part.get(), Entry{part, std::move(image), size, ++clock_});
}

void DecodedImageCache::evict_to(std::size_t limit) {
  // Rare (only once the bound is reached), so a scan for the oldest entry
  // is cheaper than keeping an order.
  while (bytes_ > limit && !entries_.empty()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.last_use < b.second.last_use;
    });
    bytes_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

}  // namespace ofd::render
