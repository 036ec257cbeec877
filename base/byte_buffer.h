// Immutable bytes shared between their users, whatever holds them: a
// vector the buffer owns, or memory another owner keeps (a read-only
// mapping of a file, a vector shared already) for as long as the buffer
// lives.
//
// It reads like a const vector of bytes (data, size, iteration, indexing)
// and converts to std::span<const std::uint8_t> wherever one is asked for.
// The bytes never change through it; a mapped file's bytes change only if
// the file is rewritten under the mapping (see mapped_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ofd::base {

class ByteBuffer {
 public:
  explicit ByteBuffer(std::vector<std::uint8_t> bytes)
      : owned_(std::move(bytes)), bytes_(owned_.data(), owned_.size()) {}
  // `bytes` stay valid and unchanged while `keeper` lives.
  ByteBuffer(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper)
      : keeper_(std::move(keeper)), bytes_(bytes) {}
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* begin() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + bytes_.size(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // The same bytes, wherever each side keeps them.
  friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) {
    return equal_bytes(a.bytes_, b.bytes_);
  }
  friend bool operator==(const ByteBuffer& a, const std::vector<std::uint8_t>& b) {
    return equal_bytes(a.bytes_, b);
  }

 private:
  static bool equal_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

  std::vector<std::uint8_t> owned_;
  std::shared_ptr<const void> keeper_;
  std::span<const std::uint8_t> bytes_;
};

using SharedBuffer = std::shared_ptr<const ByteBuffer>;

// A buffer owning `bytes`.
SharedBuffer share_bytes(std::vector<std::uint8_t> bytes);

// A buffer over a vector shared already, which it keeps alive: nothing is
// copied. Null for null.
SharedBuffer share_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

}  // namespace ofd::base
