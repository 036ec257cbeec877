// Structural test of a JPEG 2000 code stream, run before OpenJPEG sees it.
//
// Internal to codecs/jpx. The test walks the marker segments of the main
// header and the tile-part headers (never the entropy-coded data), so damaged
// or truncated input is refused for the cost of reading a few headers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <openjpeg.h>

namespace ofd::codecs {

// Finds the first SOC marker immediately followed by SIZ (FF 4F FF 51) and
// checks the code stream from there (boxes of a JP2 file before its code
// stream are not examined). All fields are big-endian.
//
// Refused, giving nothing: fewer than 4 bytes; no FF 4F FF 51; a SIZ segment
// too short for its fixed fields, giving a width or height of 0 or above
// kJpxMaxSide, a tile grid of more than kJpxMaxTiles tiles, or more samples
// and tiles than the input's size pays for (kJpxWorkBase,
// kJpxWorkPerInputByte, kJpxTileWork); in the main header a byte other than FF
// where a marker is due, EOC before any tile-part, a segment length below 2 or
// running past the end; in a tile-part header fewer than 12 bytes, Lsot below
// 2 or running past the end, Psot FFFFFFFF, Psot running past the end or
// leaving no byte after SOT and SOD, or a last tile-part (Psot 0) with no data
// before the optional closing EOC.
//
// On success, the codec format OpenJPEG is to use: the raw code stream
// format when the input starts with SOC (FF 4F), the JP2 file format
// otherwise (so a code stream behind any other bytes goes to the JP2 reader,
// which refuses what is not a JP2 file).
std::optional<OPJ_CODEC_FORMAT> jpx_precheck(std::span<const std::uint8_t> bytes);

}  // namespace ofd::codecs
