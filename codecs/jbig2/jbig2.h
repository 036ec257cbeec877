// JBIG2 decoding: the one entry of our own JBIG2 decoder (ITU-T T.88).
//
// decode_jbig2 turns the bytes of a JBIG2 image into one black-and-white page
// bitmap. It accepts both forms the system meets:
//   - a JBIG2 file (identification string 97 4A 42 32 0D 0A 1A 0A, then a
//     9- or 13-byte header), as stored in OFD packages (.jb2 parts);
//   - an embedded segment stream, the form of PDF JBIG2Decode data: the
//     caller puts the globals stream in front of the page stream and may end
//     it with the 21-byte end-of-page / end-of-file trailer, which is cut off.
//
// The decoder is a pure function: no state survives a call, nothing is
// written except optional debug lines on stderr (environment variables
// JB2_DBG and JB2_DBG_ROWS). It reports failure only as an absent result and
// never stops on corrupt data: the arithmetic decoder reads 0xFF past the end
// of a segment, the bit readers read 0 bits. Every bitmap obeys the caps of
// limits.h, and one call does at most the work its input's size pays for
// (limits.h); past that the page is returned as it stands.
//
// Decoded: page information (with striped pages of open height that grow
// with their stripes), end of stripe, generic regions (arithmetic in all
// four templates with typical prediction and adaptive pixels, and MMR),
// generic refinement regions, symbol dictionaries, text regions, pattern
// dictionaries, halftone regions and tables segments. Not decoded:
// Huffman-coded refinement in dictionaries and text regions, halftone
// skipping, intermediate text regions. A stream whose page needs one of
// these gives no page (a caller reports an image it cannot decode rather
// than show an incomplete one); a damaged segment, by contrast, is passed
// over and the page keeps what the segments before it drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ofd::codecs::jbig2 {

// A 1-bit bitmap: the result, and every intermediate bitmap of the decoder.
struct Jbig2Bitmap {
  // The rows, top row first, `stride` bytes each; the most significant bit of
  // a byte is the leftmost pixel; a set bit is black. Holds exactly
  // stride * height bytes.
  std::vector<std::uint8_t> data;
  // Bytes per row: (width + 7) / 8 for every bitmap the decoder makes.
  std::size_t stride = 0;
  // Pixels per row.
  std::uint32_t width = 0;
  // Rows.
  std::uint32_t height = 0;
  // Bits past `width` in the last byte of a row are spare: clear, except on a
  // page made with default pixel 1, where they are set. Ignore them.
};

// One segment as read from the stream. The data borrows the input.
struct Jbig2Segment {
  std::uint32_t number = 0;             // segment number
  std::uint8_t seg_type = 0;            // low 6 bits of the header flags
  std::vector<std::uint32_t> referred;  // referred-to segments, header order (<= 1024)
  std::span<const std::uint8_t> data;   // segment data; shorter than declared when cut
};

// The decoded page, or nothing when the bytes cannot be read as JBIG2, no
// page was ever made, the page has no pixels (width or height 0), or a
// segment the page needs uses a coding this decoder leaves out.
std::optional<Jbig2Bitmap> decode_jbig2(std::span<const std::uint8_t> bytes);

// What a caller may tighten for one call; the defaults are decode_jbig2's.
struct Jbig2DecodeOptions {
  // Most work units the call may spend. The budget is the lower of this and
  // what the input's size pays for (limits.h), so a caller can only lower
  // it: one that decodes streams by the thousand under heavy
  // instrumentation, where each unit costs many times its usual time, stops
  // each stream sooner. Past the budget the page is returned as it stands.
  std::uint64_t max_work = UINT64_MAX;
};
std::optional<Jbig2Bitmap> decode_jbig2(std::span<const std::uint8_t> bytes,
                                        const Jbig2DecodeOptions& options);

// Reads the segment headers of a sequential segment stream from offset 0.
// Returns the segments in stream order and the input offset after the last
// one read, or nothing when a header is malformed (then no segment is kept).
// A segment whose data runs past the end (the open length 0xFFFFFFFF
// included) takes the bytes that remain and ends the stream.
std::optional<std::pair<std::vector<Jbig2Segment>, std::size_t>> parse_jbig2_segments(
    std::span<const std::uint8_t> bytes);

// Places `region` on `page` with its top-left pixel at (x, y) using a T.88
// combination operator: 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE; the reserved
// values 5 to 7 act as OR. Region pixels outside the page are skipped; only
// `page` changes, and its spare bits are left as they are.
void compose_region(Jbig2Bitmap& page, const Jbig2Bitmap& region, std::int32_t x, std::int32_t y,
                    std::uint8_t op);

}  // namespace ofd::codecs::jbig2
