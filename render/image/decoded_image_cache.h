// DecodedImageCache: decoded images kept from page to page of one drawing
// job, so that a logo or background shared by every page of a document is
// decoded once instead of once per page.
//
// Keyed by the package part the image was decoded from. Parts are
// immutable shared buffers, so the same buffer means the same pixels; the
// cache holds the buffer itself, so its address cannot be reused by other
// bytes while the entry lives. Failed decodes are kept too (as null).
//
// Bounded by a number of decoded pixel bytes (kImageCacheBytes unless the
// caller gives another): past it the entries used longest ago are dropped,
// and an image larger than the bound alone is not kept at all. Like a page drawing it belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "render/image/image_data.h"
#include "render/limits.h"

namespace ofd::render {

class DecodedImageCache {
 public:
  using Part = std::shared_ptr<const std::vector<std::uint8_t>>;

  explicit DecodedImageCache(std::size_t max_bytes = kImageCacheBytes) : max_bytes_(max_bytes) {}

  // The image decoded from `part` earlier (null for a failed decode), or
  // none when it is not kept.
  std::optional<SharedImage> find(const Part& part);
  void insert(const Part& part, SharedImage image);

  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    Part part;
    SharedImage image;
    std::size_t bytes = 0;
    std::uint64_t last_use = 0;
  };
  void evict_to(std::size_t limit);

  std::unordered_map<const void*, Entry> entries_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace ofd::render
