// Group 4 fax decoding (ITU-T T.6): every row two-dimensionally coded
// against the row above it, the first against an imaginary white row, and
// the image ended by an end-of-block code (two end-of-line codes).
//
// The decoder hands out rows one at a time as change lists, so a caller can
// stop at a row limit, and tells an end-of-block apart from damage.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf/filters/ccitt_rows.h"

namespace ofd::pdf::ccitt {

class G4Decoder {
 public:
  enum class Step {
    Row,         // a row was decoded; `changes()` holds it
    EndOfBlock,  // the end-of-block code was read; no row
    Error,       // invalid code, or the data ended before an end-of-block
  };

  // `columns` is 1 to 65535; `data` must outlive the decoder.
  G4Decoder(std::span<const std::uint8_t> data, std::uint32_t columns);

  // Decodes the next row. After `Row`, the row becomes the reference line
  // of the next call. After `EndOfBlock` or `Error` the decoder stays there.
  Step next_row();

  // Bits read so far.
  std::uint64_t bit_position() const { return bits_.position(); }

  // The change list of the row the last `Row` step decoded.
  std::span<const std::uint16_t> changes() const { return reference_; }

 private:
  bool at_end_of_line();

  BitReader bits_;
  CodeTables tables_;
  std::uint32_t columns_;
  std::vector<std::uint16_t> reference_;
  std::vector<std::uint16_t> current_;
  Step stopped_ = Step::Row;
};

}  // namespace ofd::pdf::ccitt
