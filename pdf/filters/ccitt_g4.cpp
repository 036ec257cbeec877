// Group 4 decoding.
//
// T.6 rows use the same mode codes and run tables as two-dimensional Group 3
// rows, so each row is decoded by the shared two-dimensional row decoder;
// this file adds the imaginary white first reference line and the
// end-of-block detection. No row of valid data starts with seven zero bits
// (the longest zero prefix of a mode code is six), so a row start with that
// many zeros is either an end-of-line code or damage. Fill zeros before the
// code are tolerated: a caller that appends an end-of-block code to data
// whose last byte is padded produces exactly that.
#include "pdf/filters/ccitt_g4.h"

namespace ofd::pdf::ccitt {

G4Decoder::G4Decoder(std::span<const std::uint8_t> data, std::uint32_t columns)
    : bits_(data), columns_(columns) {
  reference_.reserve(columns + 1);
  current_.reserve(columns + 1);
}

// Consumes fill zeros and an end-of-line code if one starts here.
bool G4Decoder::at_end_of_line() {
  if (bits_.remaining() < 12 || bits_.peek(7) != 0) return false;
  BitReader probe = bits_;
  std::uint64_t zeros = 0;
  while (!probe.at_end()) {
    if (probe.bit()) {
      if (zeros < 11) return false;
      bits_ = probe;
      return true;
    }
    ++zeros;
  }
  return false;  // nothing but zeros up to the end
}

G4Decoder::Step G4Decoder::next_row() {
  if (stopped_ != Step::Row) return stopped_;
  if (at_end_of_line()) {
    // The second end-of-line code of the end-of-block; a lone one at a row
    // start cannot begin a row either, so it ends the block as well.
    at_end_of_line();
    return stopped_ = Step::EndOfBlock;
  }
  if (bits_.at_end() || !decode_2d_row(bits_, tables_, columns_, reference_, current_)) {
    return stopped_ = Step::Error;
  }
  std::swap(reference_, current_);
  return Step::Row;
}

}  // namespace ofd::pdf::ccitt
