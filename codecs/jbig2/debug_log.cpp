// Debug lines of the JBIG2 decoder. Bytes that a short segment lacks are
// shown as 0.
#include "codecs/jbig2/detail/debug_log.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "codecs/jbig2/detail/bitmap_ops.h"

namespace ofd::codecs::jbig2 {

namespace {

// Each log function tests its switch before it formats anything, so with the switch unset a call
// costs one environment lookup; otherwise it builds one line and hands it to write_line.
bool switch_on(const char* name) {
  return std::getenv(name) != nullptr;
}

std::uint8_t byte_or_zero(const Jbig2Segment& seg, std::size_t i) {
  return i < seg.data.size() ? seg.data[i] : std::uint8_t{0};
}

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

void log_generic_segment(const Jbig2Segment& seg) {
  if (!switch_on("JB2_DBG")) return;
  // The region information fills bytes 0 to 16, so the generic region flags are byte 17; 0x01
  // there prints flags=01 and mmr=true.
  const std::uint8_t flags = byte_or_zero(seg, 17);
  write_line(fmt::format("DBG generic seg{} len={} flags={:02x} b17={:02x} mmr={}", seg.number,
                         seg.data.size(), flags, flags, (flags & 1) != 0));
}

void log_generic_result(const Jbig2Segment& seg, const Jbig2Bitmap& region) {
  if (!switch_on("JB2_DBG_ROWS")) return;
  // Counting walks the region's whole buffer, so it stays behind the switch test.
  write_line(fmt::format("DBG generic seg{} {}x{} blacks={}", seg.number, region.width,
                         region.height, count_black_bits(region)));
}

void log_refinement_segment(const Jbig2Segment& seg) {
  if (!switch_on("JB2_DBG_ROWS")) return;
  // The low three bits of byte 16 are the combination operator: 0x0A prints op=2.
  write_line(fmt::format("DBG refine seg{} len={} op={} flags={:02x}", seg.number, seg.data.size(),
                         byte_or_zero(seg, 16) & 7, byte_or_zero(seg, 17)));
}

}  // namespace ofd::codecs::jbig2
