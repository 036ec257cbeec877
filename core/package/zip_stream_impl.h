// Feeding large inputs to the streaming compressors.
//
// zlib and libbz2 count their input in `unsigned int`, so an input span
// longer than that is handed over in slices; this is the one place that
// does it for the decoders and the writer's deflate.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

namespace ofd::detail {

// When the stream has used up its input, gives it the next slice of `in`
// (as much as its length field holds); `fed` counts the bytes handed over.
// Works for z_stream and bz_stream, whose next_in/avail_in differ only in
// type. The libraries' input pointers are not const-qualified, but they
// never write through them.
template <typename Stream>
void refill_input(Stream& s, std::span<const std::uint8_t> in, std::size_t& fed) {
  using Length = decltype(s.avail_in);
  if (s.avail_in != 0 || fed >= in.size()) return;
  const std::size_t n = std::min<std::size_t>(in.size() - fed, std::numeric_limits<Length>::max());
  s.next_in = reinterpret_cast<decltype(s.next_in)>(const_cast<std::uint8_t*>(in.data() + fed));
  s.avail_in = static_cast<Length>(n);
  fed += n;
}

}  // namespace ofd::detail
