// Structural test of a JPEG 2000 code stream.
//
// Notation: o is the offset of the marker being looked at (its FF byte), n
// the input length. The loop invariant is o <= n, and every length read from
// the input is at most 32 bits wide, so o + field never overflows size_t and
// each bound is checked before the bytes are read.
//
// The walk follows ITU-T T.800 Annex A: the main header is SIZ followed by
// marker segments (each FF xx, then a 16-bit length counting itself), and
// ends at the first SOT. A tile-part is SOT (Lsot, Isot, Psot, TPsot, TNsot),
// then more segments up to SOD, then data; Psot counts the whole tile-part
// from the SOT marker on, and 0 means "runs to the end of the code stream".
#include "codecs/jpx/detail/jpx_precheck.h"

#include <cstddef>

#include "base/byte_order.h"
#include "codecs/limits.h"

namespace ofd::codecs {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kSoc = 0x4F;
constexpr std::uint8_t kSiz = 0x51;
constexpr std::uint8_t kSot = 0x90;
constexpr std::uint8_t kEoc = 0xD9;

// SIZ: marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz,
// YTOsiz, Csiz; the component records follow. Offsets from the marker.
constexpr std::size_t kSizXsiz = 6;
constexpr std::size_t kSizYsiz = 10;
constexpr std::size_t kSizXOsiz = 14;
constexpr std::size_t kSizYOsiz = 18;
constexpr std::size_t kSizXTsiz = 22;
constexpr std::size_t kSizYTsiz = 26;
constexpr std::size_t kSizXTOsiz = 30;
constexpr std::size_t kSizYTOsiz = 34;
constexpr std::size_t kSizCsiz = 38;
constexpr std::uint32_t kSizFixedLength = 38;  // Lsiz up to and including Csiz

// SOT: marker, Lsot (2), Isot (2), Psot (4), TPsot (1), TNsot (1).
constexpr std::size_t kSotHeaderBytes = 12;
constexpr std::size_t kSotPsot = 6;
// SOT marker and SOD marker: the bytes of a tile-part besides Lsot's segment.
constexpr std::uint32_t kSotSodMarkerBytes = 4;

using base::load_be16;
using base::load_be32;

// The work a decode of `input_bytes` bytes may cost (limits.h).
std::uint64_t work_budget_for(std::size_t input_bytes) {
  return kJpxWorkBase + kJpxWorkPerInputByte * std::uint64_t{input_bytes};
}

// The image area the SIZ segment at `siz` (its marker, `length` its Lsiz)
// declares must be non-empty and within kJpxMaxSide a side, on a grid of
// at most kJpxMaxTiles tiles (a tile offset past the image origin, or a
// tile side of 0, is no grid at all), and its samples and tiles must be
// work the input pays for. OpenJPEG refuses the short and empty cases and
// our shape test the large ones anyway; doing it here means a hostile SIZ
// never reaches the library's allocations.
bool siz_fits(std::span<const std::uint8_t> b, std::size_t siz, std::uint32_t length) {
  if (length < kSizFixedLength) return false;
  const std::uint32_t x1 = load_be32(b, siz + kSizXsiz);
  const std::uint32_t y1 = load_be32(b, siz + kSizYsiz);
  const std::uint32_t x0 = load_be32(b, siz + kSizXOsiz);
  const std::uint32_t y0 = load_be32(b, siz + kSizYOsiz);
  if (!(x1 > x0 && y1 > y0 && x1 - x0 <= kJpxMaxSide && y1 - y0 <= kJpxMaxSide)) return false;
  // The tile grid: OpenJPEG sets up every tile of it, data or not.
  const std::uint64_t xt = load_be32(b, siz + kSizXTsiz);
  const std::uint64_t yt = load_be32(b, siz + kSizYTsiz);
  const std::uint64_t xto = load_be32(b, siz + kSizXTOsiz);
  const std::uint64_t yto = load_be32(b, siz + kSizYTOsiz);
  if (xt == 0 || yt == 0 || xto > x0 || yto > y0) return false;
  const std::uint64_t columns = (x1 - xto + xt - 1) / xt;
  const std::uint64_t rows = (y1 - yto + yt - 1) / yt;
  if (columns * rows > kJpxMaxTiles) return false;
  // Every sample of every declared component is allocated and written
  // whether or not the stream codes it. All factors are below 2^32, the
  // area below 2^28 and the tiles below 2^12, so nothing overflows.
  const std::uint64_t components = load_be16(b, siz + kSizCsiz);
  const std::uint64_t work =
      std::uint64_t{x1 - x0} * (y1 - y0) * components + columns * rows * kJpxTileWork;
  return work <= work_budget_for(b.size());
}

std::optional<std::size_t> find_soc_siz(std::span<const std::uint8_t> b) {
  for (std::size_t p = 0; p + 4 <= b.size(); ++p) {
    if (b[p] == kMarkerPrefix && b[p + 1] == kSoc && b[p + 2] == kMarkerPrefix &&
        b[p + 3] == kSiz) {
      return p;
    }
  }
  return std::nullopt;
}

// Walks the main header from the SIZ marker at `o`; gives the offset of the
// first SOT marker.
std::optional<std::size_t> walk_main_header(std::span<const std::uint8_t> b, std::size_t o) {
  const std::size_t n = b.size();
  const std::size_t siz = o;
  for (;;) {
    if (o + 2 > n || b[o] != kMarkerPrefix) return std::nullopt;
    const std::uint8_t code = b[o + 1];
    if (code == kEoc) return std::nullopt;  // a code stream without any tile
    if (code == kSot) return o;
    if (o + 4 > n) return std::nullopt;
    const std::uint32_t length = load_be16(b, o + 2);
    if (length < 2 || o + 2 + length > n) return std::nullopt;
    if (o == siz && !siz_fits(b, o, length)) return std::nullopt;
    o += 2 + length;
  }
}

// Walks the tile-parts from the SOT marker at `o`.
bool walk_tile_parts(std::span<const std::uint8_t> b, std::size_t o) {
  const std::size_t n = b.size();
  while (o + 2 <= n && b[o] == kMarkerPrefix && b[o + 1] == kSot) {
    if (o + kSotHeaderBytes > n) return false;
    const std::uint32_t lsot = load_be16(b, o + 2);
    if (lsot < 2 || o + 2 + lsot > n) return false;
    const std::uint32_t psot = load_be32(b, o + kSotPsot);
    if (psot == 0xFFFFFFFF) return false;
    // A tile-part may carry no data after SOD (its packets are elsewhere
    // or the tile is empty), so Psot = Lsot + 4 is whole; less cannot hold
    // the SOT segment and the SOD marker.
    if (psot != 0) {
      if (o + psot > n || psot < lsot + kSotSodMarkerBytes) return false;
      o += psot;
      continue;
    }
    // The last tile-part runs to the end; it needs room for its SOD marker.
    return o + lsot + kSotSodMarkerBytes <= n;
  }
  // Fewer than two bytes left, or something other than SOT (normally EOC).
  return true;
}

}  // namespace

std::optional<OPJ_CODEC_FORMAT> jpx_precheck(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::optional<std::size_t> soc = find_soc_siz(bytes);
  if (!soc) return std::nullopt;
  const std::optional<std::size_t> first_sot = walk_main_header(bytes, *soc + 2);
  if (!first_sot || !walk_tile_parts(bytes, *first_sot)) return std::nullopt;
  const bool raw_code_stream = bytes[0] == kMarkerPrefix && bytes[1] == kSoc;
  return raw_code_stream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2;
}

}  // namespace ofd::codecs
