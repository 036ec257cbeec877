// Decoders for the compression methods of ZIP entries.
//
// Each decoder turns the complete compressed bytes of one entry into its
// content, writing through OutputBuffer, which enforces the caller's byte
// limit. The decoders never trust sizes from the archive beyond a hint:
// they stop when the compressed stream ends, when the input runs out
// (Truncated) or when the limit is passed (OutputLimit).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ofd::detail {

// The output of one decoding pass: the first `keep_bytes` bytes are kept in
// a buffer reserved for them up front; whatever comes after is only counted,
// through a small scratch area, up to a hard ceiling of max_bytes + 1 (the
// one byte past the limit tells "too long" from "exactly at the limit").
// So an entry whose real size is not known yet costs no more memory than
// what its declared size makes the caller keep, however much it expands:
// the caller learns the real size and decodes again when more came than
// was kept (complete() false).
class OutputBuffer {
 public:
  // Reserves min(keep_bytes, max_bytes) bytes. May throw bad_alloc.
  OutputBuffer(std::uint64_t max_bytes, std::uint64_t keep_bytes);

  // Free space of at most `want` bytes: in the kept buffer while it has
  // room, else in the scratch area; empty once the ceiling is reached. The
  // span stays valid until the next room() call.
  std::span<std::uint8_t> room(std::size_t want = kChunk);
  void commit(std::size_t n);

  // Every byte produced so far, kept or only counted.
  std::uint64_t size() const { return size_; }
  bool over_limit() const { return size_ > max_bytes_; }
  // True when every byte produced was kept.
  bool complete() const { return size_ == buf_.size(); }

  // The CRC-32 of every byte produced so far, kept or only counted.
  std::uint32_t crc32() const;

  // The kept data, in a buffer whose capacity is exactly its length.
  std::vector<std::uint8_t> finish();

  static constexpr std::size_t kChunk = 256 * 1024;
  // The scratch area's first size. Nearly every entry whose size was
  // declared right asks for room once more after its last byte, only to
  // learn that its stream ends there: a full chunk for that, allocated and
  // cleared per entry, cost a package of a thousand pages a quarter of a
  // gigabyte of clearing. The area doubles while the output keeps filling it.
  static constexpr std::size_t kFirstScratch = 4 * 1024;

 private:
  std::vector<std::uint8_t> buf_;  // the kept bytes; capacity = what may be kept
  // Counted bytes land here, overwritten each time; left uninitialised.
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t scratch_size_ = 0;
  std::size_t scratch_handed_ = 0;  // the size of the last room() given out of it
  // The CRC-32 of the bytes produced, followed from the first byte that
  // only was counted (before that, the kept bytes are all there is).
  std::uint32_t crc_ = 0;
  bool crc_started_ = false;
  bool in_scratch_ = false;            // the last room() was handed out of scratch_
  std::uint64_t size_ = 0;
  std::uint64_t keep_;
  std::uint64_t max_bytes_;
  std::uint64_t ceiling_;
};

enum class DecodeStatus { Ok, Truncated, Corrupt, OutputLimit, DecoderMemory, OutOfMemory };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  std::string detail;  // the decoder's own words for Corrupt and DecoderMemory
  // The stream ended exactly at the end of the compressed bytes (no bytes
  // after its end); known for stored and deflate entries, false otherwise.
  bool used_all_input = false;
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
