// RunLengthDecode: a length byte n, then n + 1 literal bytes (n < 128) or
// one byte repeated 257 - n times (n > 128); 128 ends the data. Output is
// capped at kMaxDecodedBytes: each input pair may expand 64 times.
#include <cstring>

#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {

PdfResult<Bytes> detail::decode_run_length_capped(std::span<const std::uint8_t> data,
                                                  std::size_t max_output) {
  Bytes out;
  out.reserve(std::min(data.size() * 2, max_output));
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t n = data[i++];
    if (n == 128) break;
    const std::size_t count = n < 128 ? std::size_t{n} + 1 : 257 - std::size_t{n};
    if (out.size() + count > max_output) {
      return pdf_fail(detail::output_limit_error("RunLengthDecode"));
    }
    if (n < 128) {
      if (data.size() - i < count) return pdf_fail(PdfReadError::RleError{});
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    } else {
      if (i == data.size()) return pdf_fail(PdfReadError::RleError{});
      out.insert(out.end(), count, data[i++]);
    }
  }
  return out;
}

PdfResult<Bytes> decode_run_length_filter(std::span<const std::uint8_t> data) {
  return detail::decode_run_length_capped(data, kMaxDecodedBytes);
}

}  // namespace ofd::pdf
