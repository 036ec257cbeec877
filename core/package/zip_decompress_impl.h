// Decoders for the compression methods of ZIP entries.
//
// Each decoder turns the complete compressed bytes of one entry into its
// content, writing through OutputBuffer, which enforces the caller's byte
// limit. The decoders never trust sizes from the archive beyond a hint:
// they stop when the compressed stream ends, when the input runs out
// (Truncated) or when the limit is passed (OutputLimit).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ofd::detail {

// A growing output buffer with a hard ceiling of max_bytes + 1 bytes: the
// one byte past the limit tells "too long" from "exactly at the limit".
class OutputBuffer {
 public:
  // Reserves `reserve_bytes` (clamped to the ceiling). May throw bad_alloc.
  OutputBuffer(std::uint64_t max_bytes, std::uint64_t reserve_bytes);

  // Free space of at most `want` bytes after the data held; empty once the
  // ceiling is reached. The reserved space is handed out first; only when
  // it is full does the buffer grow. The span stays valid until the next
  // room() call.
  std::span<std::uint8_t> room(std::size_t want = kChunk);
  void commit(std::size_t n) { size_ += n; }

  std::size_t size() const { return size_; }
  bool over_limit() const { return size_ > max_bytes_; }

  // The data, in a buffer whose capacity is exactly its length.
  std::vector<std::uint8_t> finish();

  static constexpr std::size_t kChunk = 256 * 1024;
  // Smallest step by which the buffer grows past its reservation.
  static constexpr std::size_t kMinGrowth = 64 * 1024;

 private:
  void grow();

  std::vector<std::uint8_t> buf_;  // buf_.size() >= size_; the tail is scratch space
  std::size_t size_ = 0;
  std::uint64_t max_bytes_;
  std::uint64_t ceiling_;
};

enum class DecodeStatus { Ok, Truncated, Corrupt, OutputLimit, DecoderMemory, OutOfMemory };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  std::string detail;  // the decoder's own words for Corrupt and DecoderMemory
};

// True for the methods decode_entry() handles.
bool is_supported_method(std::uint16_t method);

// Human name of a method, for messages ("deflate", "bzip2", ...).
std::string method_name(std::uint16_t method);

// Decodes `in` compressed with `method` into `out`. `flags` and
// `declared_size` matter only to LZMA, whose streams may end without an end
// marker at the recorded size.
DecodeResult decode_entry(std::uint16_t method, std::uint16_t flags, std::uint64_t declared_size,
                          std::span<const std::uint8_t> in, OutputBuffer& out);

}  // namespace ofd::detail
