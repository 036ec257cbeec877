// DecodeOutput: blocks sized from the share of input read, joined once.
#include "pdf/filters/decode_output.h"

#include <algorithm>
#include <cstring>

namespace ofd::pdf::detail {

DecodeOutput::DecodeOutput(std::size_t estimate, std::size_t cap) : cap_(cap) {
  first_.resize(std::max<std::size_t>(std::min(estimate, cap), 1));
}

std::size_t DecodeOutput::predicted_total() const {
  // The output so far scaled by the input still to come, a little over so
  // that a fair prediction needs no second block (the start of a stream
  // tends to compress worse than the rest, having no history to refer to).
  if (consumed_ == 0 || input_ <= consumed_) return size_ + size_ / 4;
  const double scale = static_cast<double>(input_) / static_cast<double>(consumed_);
  const double total = static_cast<double>(size_) * scale * 1.05 + 4096;
  return total >= static_cast<double>(cap_) ? cap_ : static_cast<std::size_t>(total);
}

void DecodeOutput::start_block(std::size_t need) {
  const std::size_t left = cap_ - size_;  // >= need, checked by room()
  const std::size_t predicted = std::max(predicted_total(), size_);
  const std::size_t want = std::max({predicted - size_, need, kMinBlock, size_ / 4});
  const std::size_t n = std::min(want, left);
  if (more_.empty() && first_used_ <= (size_ + n) / 4) {
    // The first block was a probe: move its bytes to a block of the
    // predicted length, which is then the output itself.
    Bytes bigger;
    bigger.reserve(size_ + n);
    bigger.assign(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(first_used_));
    bigger.resize(size_ + n);
    first_ = std::move(bigger);
    return;
  }
  more_.push_back(Block{std::make_unique_for_overwrite<std::uint8_t[]>(n), n, 0});
}

std::span<std::uint8_t> DecodeOutput::room(std::size_t need) {
  if (need > cap_ - size_) return {};
  std::size_t free = more_.empty() ? first_.size() - first_used_ : more_.back().size - more_.back().used;
  if (free < need) {
    start_block(need);
    free = more_.empty() ? first_.size() - first_used_ : more_.back().size;
  }
  free = std::min(free, cap_ - size_);
  std::uint8_t* at =
      more_.empty() ? first_.data() + first_used_ : more_.back().data.get() + more_.back().used;
  return {at, free};
}

void DecodeOutput::commit(std::size_t n) {
  if (more_.empty()) {
    first_used_ += n;
  } else {
    more_.back().used += n;
  }
  size_ += n;
}

Bytes DecodeOutput::finish() {
  if (more_.empty()) {
    first_.resize(first_used_);
    // Room left over from a prediction a little long stays (copying the
    // output to give back a few percent would cost more than it saves, and
    // would hold both copies at once); more than that is given back.
    if (first_.capacity() - first_.size() > first_.size() / 8 + 4096) first_.shrink_to_fit();
    return std::move(first_);
  }
  Bytes out;
  out.reserve(size_);
  out.assign(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(first_used_));
  first_ = Bytes();
  for (Block& b : more_) {
    out.insert(out.end(), b.data.get(), b.data.get() + b.used);
    b.data.reset();
  }
  more_.clear();
  return out;
}

}  // namespace ofd::pdf::detail
