// ASCII85Decode: base-85 groups of five digits ("!" to "u"), "z" for a group
// of four zero bytes, ended by "~>".
//
// The end mark is required: data that simply stops, or that has anything
// but white space after "~>", is refused as a whole (`Ascii85TailError`),
// since a truncated ASCII85 stream cannot be told apart from a damaged one.
#include "pdf/filters/filters_impl.h"

namespace ofd::pdf {
namespace {

bool is_a85_white(std::uint8_t c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

std::unexpected<PdfReadError> tail_error() {
  return pdf_fail(PdfReadError::Ascii85TailError{});
}

}  // namespace

PdfResult<Bytes> decode_ascii85_filter(std::span<const std::uint8_t> data) {
  Bytes out;
  out.reserve(data.size() / 5 * 4 + 4);
  std::size_t i = 0;
  auto skip_white = [&] {
    while (i < data.size() && is_a85_white(data[i])) ++i;
  };
  for (;;) {
    skip_white();
    if (i == data.size()) return tail_error();
    if (data[i] == 'z') {
      out.insert(out.end(), 4, 0);
      ++i;
      continue;
    }
    if (data[i] == '~') break;

    std::uint64_t value = 0;
    int count = 0;
    while (count < 5) {
      skip_white();
      if (i == data.size() || data[i] == '~') break;
      const std::uint8_t c = data[i];
      if (c < '!' || c > 'u') return tail_error();
      value = value * 85 + (c - '!');
      ++count;
      ++i;
    }
    if (count == 5) {
      if (value >> 32) return tail_error();
      for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
      continue;
    }
    // A short group before "~>" or the end: pad with "u" (84).
    if (count >= 2) {
      for (int k = count; k < 5; ++k) value = value * 85 + 84;
      if (value >> 32) return tail_error();
      for (int b = 0; b < count - 1; ++b)
        out.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * b)));
    }
    if (i == data.size()) return tail_error();
    break;  // at "~"
  }
  // data[i] is "~".
  ++i;
  skip_white();
  if (i == data.size() || data[i] != '>') return tail_error();
  ++i;
  skip_white();
  if (i != data.size()) return tail_error();
  return out;
}

}  // namespace ofd::pdf
