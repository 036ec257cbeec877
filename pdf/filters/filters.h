// Stream filter decoders: each undoes one filter on an in-memory buffer,
// seeing only bytes, its parameter record (filter_params.h) and errors; the
// object model reaches them through `apply_filter` (filter_apply.h).
//
// Image data keeps its last, image-specific filter for the dedicated entry
// points (`decode_dct_filter`, `decode_flate_filter`, `decode_lzw_filter`,
// `decode_ccitt_filter`, and `decode_jbig2_filter` in decoder_hooks.h).
//
// Every decoder takes the encoded bytes by reference and returns a new
// buffer; none keeps state between calls or reads a process-wide setting,
// so they may run on any thread. A failing decoder returns no partial
// output (the Flate fallbacks aside) and leaves the input untouched, so a
// caller may retry it another way. Output is capped at kMaxDecodedBytes
// (pdf/filters/limits.h): beyond it a decoder fails with `Other` naming the
// limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/filters/filter_params.h"

namespace ofd::pdf {

using Bytes = std::vector<std::uint8_t>;

// Hex digit pairs, white space (NUL TAB LF FF CR SPACE) skipped anywhere, up
// to ">" or the end; a lone last digit gets a 0 low nibble. A non-digit
// fails with `HexDecode` {2 x bytes decoded so far, the pair}.
PdfResult<Bytes> decode_ascii_hex_filter(std::span<const std::uint8_t> data);

// Base-85 groups ("z" for four zeros) ended by "~>", then only white space.
// Any syntax fault, a group value of 2^32 or more, or a missing "~>" fails
// with `Ascii85TailError`.
PdfResult<Bytes> decode_ascii85_filter(std::span<const std::uint8_t> data);

// LZW codes of 9 to 12 bits, clear code 256, end code 257, the width growing
// one code early when `early_change` is nonzero; then the predictor of the
// parameters (as for Flate). Damaged or truncated data yields what was
// decoded before the damage.
//
// `expected_size` (LZW and RunLength; 0 when unknown) is the length the
// caller expects before any predictor, an image's rows times its row bytes:
// it sizes the output buffer, so data of that length is decoded into one
// buffer of its size. It changes no byte of the output, which still grows
// past it when the data hold more.
PdfResult<Bytes> decode_lzw_filter(std::span<const std::uint8_t> data,
                                   const LZWFlateParams& params, std::size_t expected_size = 0);

// zlib data; if that fails the whole input as raw deflate; if that fails the
// readable beginning (`inflate_lenient`); then the predictor. Fails with
// `Other` "n_components out of range" (Colors >= 1024), "columns too large"
// (Columns >= 2^20), `Invalid` (negative Predictor), "can't inflate" (no
// attempt yields a byte) and `IncorrectPredictorType` (a PNG row tag >= 5).
PdfResult<Bytes> decode_flate_filter(std::span<const std::uint8_t> data,
                                     const LZWFlateParams& params);

// Length byte n: 0-127 copy n + 1 bytes, 129-255 repeat the next byte
// 257 - n times, 128 or the end of data ends. A truncated run fails with
// `RleError`. `expected_size` as for LZW.
PdfResult<Bytes> decode_run_length_filter(std::span<const std::uint8_t> data,
                                          std::size_t expected_size = 0);

// JPEG data to interleaved samples (1 byte per component, in the colour
// model the decoder converts to: gray, RGB or CMYK). A decoder failure is
// `Jpeg` with the decoder's message.
PdfResult<Bytes> decode_dct_filter(std::span<const std::uint8_t> data,
                                   const DCTDecodeParams& params = {});

// CCITT Group 3 (K >= 0) or Group 4 (K < 0) fax data to one bit per pixel,
// 1 white and 0 black, packed as the samples of a 1-bit image are: rows of
// (columns + 7) / 8 bytes, the first pixel in the high bit, the unused low
// bits of a row's last byte 0 (BlackIs1 and DamagedRowsBeforeError are not
// used). The pixels are never held a byte each.
// Group 4: Columns or Rows above 65535 fail with `Invalid`; rows are decoded
// up to Rows (65535 when Rows is 0) or an end-of-block code (appended when
// EndOfBlock is false), after which the missing rows are white; damage
// fails with `Other` "faxdecode failed".
// Group 3: Columns above 65535 fails with `Invalid`, Rows 0 or above 65535
// with `Other` "CCITT G3 行数缺失或越界", Columns 0 with `Other` "CCITT G3
// 列数为 0"; after that it never fails: damage ends the decoded rows and
// the rest of the Rows x Columns image is white.
// Both refuse an image above kMaxCcittPixels before decoding (with Rows 0,
// Group 4 checks each decoded row) with `Other` naming the limit.
//
// `image_rows` (0 when unknown) is the height of the image the data fill.
// With Rows 0 it bounds Group 4 in place of 65535: decoding stops after
// that many rows (what follows them is never read, so damage there does
// not fail the image) and the output is made once at that size, never
// grown. Given Rows win.
PdfResult<Bytes> decode_ccitt_filter(std::span<const std::uint8_t> data,
                                     const CCITTFaxDecodeParams& params,
                                     std::uint32_t image_rows = 0);

// The readable beginning of a zlib stream: everything the decompressor
// delivers (in pieces of at most 8192 bytes) before it reports an error or
// stops. Empty when the zlib header is invalid; never fails. Stops at
// kMaxDecodedBytes.
Bytes inflate_lenient(std::span<const std::uint8_t> data);

// Undoes one PNG-predicted row. `tag` is 0 None, 1 Sub, 2 Up, 3 Average or
// 4 Paeth (the caller refuses other tags); `bpp` is the pixel width in bytes
// (at least 1). `previous`, `encoded` and `out` have the same length;
// `out` may alias `encoded` (the filter decodes in place).
void png_unpredict_row(std::uint8_t tag, std::size_t bpp, std::span<const std::uint8_t> previous,
                       std::span<const std::uint8_t> encoded, std::span<std::uint8_t> out);

}  // namespace ofd::pdf
