// PdfString storage: up to kInlineCapacity bytes inside the value, longer
// strings in a heap buffer. Most strings in real files (dates, IDs, short
// labels) fit inline, and values are built and dropped for every object.
#include "pdf/core/name.h"

#include <utility>

namespace ofd::pdf {

void PdfString::assign(const std::uint8_t* p, std::size_t n) {
  if (n <= kInlineCapacity) {
    heap_.clear();
    heap_.shrink_to_fit();
    if (n != 0) std::memcpy(inline_, p, n);
    inline_len_ = static_cast<std::uint8_t>(n);
  } else {
    heap_.assign(p, p + n);
    inline_len_ = kHeap;
  }
}

PdfString::PdfString(std::vector<std::uint8_t>&& bytes) {
  if (bytes.size() <= kInlineCapacity) {
    assign(bytes.data(), bytes.size());
  } else {
    heap_ = std::move(bytes);
    inline_len_ = kHeap;
  }
}

PdfString::PdfString(PdfString&& o) noexcept
    : inline_len_(o.inline_len_), heap_(std::move(o.heap_)) {
  std::memcpy(inline_, o.inline_, kInlineCapacity);
  o.inline_len_ = 0;
}

PdfString& PdfString::operator=(const PdfString& o) {
  if (this != &o) assign(o.data(), o.size());
  return *this;
}

PdfString& PdfString::operator=(PdfString&& o) noexcept {
  if (this != &o) {
    heap_ = std::move(o.heap_);
    std::memcpy(inline_, o.inline_, kInlineCapacity);
    inline_len_ = o.inline_len_;
    o.heap_.clear();
    o.inline_len_ = 0;
  }
  return *this;
}

}  // namespace ofd::pdf
