// DecodeOutput: the output of a decoder that learns its length only at the
// end (LZW, RunLength, CCITT without a row count).
//
// Bytes are written in place through room() and commit(). The first block
// is a vector sized from the caller's estimate. When it fills, the decoder's
// progress through its input (note_input) predicts the final length:
//   - a first block that was small against that prediction was only a
//     probe: its bytes move once into a vector of the predicted length,
//     which becomes the first block;
//   - otherwise the bytes that follow go into further blocks, left
//     uninitialised, each sized from the prediction and at least a quarter
//     of what came before.
// finish() returns one vector of the exact length. With a fair prediction
// there is one block and nothing is copied but the probe; with a poor one
// each byte is copied once at the end, never once per growth step, and no
// growth is zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pdf/filters/filters.h"

namespace ofd::pdf::detail {

class DecodeOutput {
 public:
  // `estimate` sizes the first block (clamped to `cap`, at least 1 byte);
  // `cap` is the most bytes the output may hold.
  DecodeOutput(std::size_t estimate, std::size_t cap);

  // Writable space of at least `need` bytes after those held, as large as
  // the current block and the cap allow; empty when `need` more bytes would
  // pass the cap. Valid until the next room() or finish().
  std::span<std::uint8_t> room(std::size_t need = 1);
  // Counts `n` bytes of the last room() as written.
  void commit(std::size_t n);

  // The decoder has read `consumed` of its `total` input bytes.
  void note_input(std::size_t consumed, std::size_t total) {
    consumed_ = consumed;
    input_ = total;
  }

  std::size_t size() const { return size_; }

  // All bytes written, in one vector. Its capacity exceeds its size by at
  // most an eighth plus 4 KiB: a first block predicted longer than that is
  // cut to size with one copy.
  Bytes finish();

  // Smallest block made after the first.
  static constexpr std::size_t kMinBlock = 64 * 1024;

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;  // bytes allocated
    std::size_t used = 0;  // bytes written
  };

  std::size_t predicted_total() const;
  void start_block(std::size_t need);

  Bytes first_;                // the first block; first_.size() is its room
  std::size_t first_used_ = 0;
  std::vector<Block> more_;    // the blocks after it, in order
  std::size_t size_ = 0;       // bytes written in all blocks
  std::size_t cap_;
  std::size_t consumed_ = 0;
  std::size_t input_ = 0;
};

}  // namespace ofd::pdf::detail
