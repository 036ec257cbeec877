// RunLengthDecode: a length byte n, then n + 1 literal bytes (n < 128) or
// one byte repeated 257 - n times (n > 128); 128 ends the data. Output is
// capped at kMaxDecodedBytes: each input pair may expand 64 times.
#include <cstring>

#include "pdf/filters/decode_output.h"
#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {

PdfResult<Bytes> detail::decode_run_length_capped(std::span<const std::uint8_t> data,
                                                  std::size_t max_output,
                                                  std::size_t expected_size) {
  DecodeOutput out(detail::first_block_size(data.size(), expected_size), max_output);
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t n = data[i++];
    if (n == 128) break;
    const std::size_t count = n < 128 ? std::size_t{n} + 1 : 257 - std::size_t{n};
    out.note_input(i, data.size());
    const std::span<std::uint8_t> room = out.room(count);
    if (room.empty()) return pdf_fail(detail::output_limit_error("RunLengthDecode"));
    if (n < 128) {
      if (data.size() - i < count) return pdf_fail(PdfReadError::RleError{});
      std::memcpy(room.data(), data.data() + i, count);
      i += count;
    } else {
      if (i == data.size()) return pdf_fail(PdfReadError::RleError{});
      std::memset(room.data(), data[i++], count);
    }
    out.commit(count);
  }
  return out.finish();
}

PdfResult<Bytes> decode_run_length_filter(std::span<const std::uint8_t> data,
                                          std::size_t expected_size) {
  return detail::decode_run_length_capped(data, kMaxDecodedBytes, expected_size);
}

}  // namespace ofd::pdf
