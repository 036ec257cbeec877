// MMR-coded generic regions: the two-dimensional coding of ITU-T T.6 as
// T.88 6.2.6 uses it, with the run-length codes of ITU-T T.4.
//
// The decoder never fails: corrupt data gives a bitmap with whatever was
// decoded. Its loops are bounded by the data, not by what the data says:
// unrecognised bits are dropped one at a time until the reader is 8 bytes
// (mode codes) or 16 bytes (run lengths) past the end, where it supplies 0
// bits, and a row ends after nine codes in a row that do not move it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// Reads bits most significant first; bytes beyond the end of `data` are 0.
struct MmrBitReader {
  std::span<const std::uint8_t> data;  // the coded data (borrowed)
  std::size_t position = 0;            // next byte to load into the buffer
  std::uint32_t buffer = 0;            // loaded bits, newest at the low end
  unsigned count = 0;                  // valid low bits in `buffer`

  // The next n bits (1 to 24) without consuming them.
  std::uint32_t peek(unsigned n) {
    while (count < n) {
      const std::uint32_t byte = position < data.size() ? data[position] : 0u;
      ++position;
      buffer = (buffer << 8) | byte;
      count += 8;
    }
    return (buffer >> (count - n)) & ((1u << n) - 1);
  }
  // Consumes n bits that peek(n) has loaded.
  void consume(unsigned n) { count -= n; }
  // Bytes of the data this reader has consumed, rounded up to whole bytes.
  std::size_t bytes_consumed() const { return position - count / 8; }
};

// One run length of `colour` (0 white, 1 black): any number of make-up codes
// followed by a terminating code. Returns the total read so far when the
// reader runs more than 16 bytes past the end of the data.
std::uint64_t mmr_read_run(MmrBitReader& reader, int colour);

// Decodes a width x height region (1 x 1 beyond the caps) and leaves the
// reader after the data it consumed, after the end-of-block code when there
// was one. `white`, when it is a width x height all-white bitmap, is the
// storage the region is decoded into.
Jbig2Bitmap mmr_decode_region(MmrBitReader& reader, std::uint32_t width, std::uint32_t height,
                              Jbig2Bitmap white = {});

}  // namespace ofd::codecs::jbig2
