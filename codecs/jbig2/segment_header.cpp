// Segment header reading (T.88 7.2), sequential organisation only.
//
// A header is: segment number (4), flags (1), referred-to count and
// retention flags (1, or 4 + ceil((count + 1) / 8) in the long form), the
// referred-to numbers (1, 2 or 4 bytes each, by this segment's own number),
// the page association (1 or 4) and the data length (4). Every field must lie
// inside the input, else the whole parse fails; only the data itself may be
// cut short, and a cut (or an open length of 0xFFFFFFFF) ends the stream with
// the bytes that remain. A file in random-access organisation is parsed as
// if it were sequential: its headers then run into its data and usually fail.
#include <cstdint>

#include "base/byte_order.h"
#include "codecs/jbig2/jbig2.h"
#include "codecs/limits.h"

namespace ofd::codecs::jbig2 {

std::optional<std::pair<std::vector<Jbig2Segment>, std::size_t>> parse_jbig2_segments(
    std::span<const std::uint8_t> bytes) {
  std::vector<Jbig2Segment> segments;
  std::uint64_t pos = 0;
  // Fewer than 6 bytes cannot begin a header; up to 5 trailing bytes are
  // left over, as some writers pad their streams.
  while (bytes.size() - pos >= 6) {
    Jbig2Segment seg;
    seg.number = base::load_be32(bytes, pos);
    const std::uint8_t flags = bytes[pos + 4];
    seg.seg_type = flags & 0x3F;
    const bool long_page_field = (flags & 0x40) != 0;
    pos += 5;

    const unsigned form = bytes[pos] >> 5;
    std::uint64_t count = 0;
    if (form <= 4) {
      count = form;
      pos += 1;
    } else if (form == 7) {
      if (!base::fits(bytes.size(), pos, 4)) return std::nullopt;
      count = base::load_be32(bytes, pos) & 0x1FFFFFFF;
      pos += 4 + (count + 1 + 7) / 8;  // the retention bits follow the count
    } else {
      return std::nullopt;  // forms 5 and 6 do not exist
    }

    const unsigned ref_size = seg.number <= 256 ? 1 : (seg.number <= 65536 ? 2 : 4);
    const std::uint64_t kept = count < kMaxReferredSegments ? count : kMaxReferredSegments;
    if (!base::fits(bytes.size(), pos, kept * ref_size)) return std::nullopt;
    seg.referred.reserve(static_cast<std::size_t>(kept));
    for (std::uint64_t i = 0; i < kept; ++i) {
      seg.referred.push_back(base::load_be(bytes, pos + i * ref_size, ref_size));
    }
    // The numbers beyond the kept ones are skipped over, but must still be
    // in the input like every other header field.
    if (!base::fits(bytes.size(), pos, count * ref_size)) return std::nullopt;
    pos += count * ref_size;

    const unsigned page_size = long_page_field ? 4 : 1;
    if (!base::fits(bytes.size(), pos, page_size + 4)) return std::nullopt;
    pos += page_size;
    const std::uint64_t length = base::load_be32(bytes, pos);
    pos += 4;

    const std::uint64_t remaining = bytes.size() - pos;
    if (length > remaining) {
      seg.data = bytes.subspan(static_cast<std::size_t>(pos));
      segments.push_back(std::move(seg));
      pos = bytes.size();
      break;
    }
    seg.data = bytes.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(length));
    segments.push_back(std::move(seg));
    pos += length;
  }
  return std::make_pair(std::move(segments), static_cast<std::size_t>(pos));
}

}  // namespace ofd::codecs::jbig2
