// Stream filters: one filter with its parameters (`DecodeFilter`) and the
// decoders that undo the general-purpose filters on in-memory buffers.
//
// Callers run a stream's filter chain themselves, one `apply_filter` per
// filter in list order, each output being the next filter's input. Image
// data keeps its last, image-specific filter for the dedicated entry points
// (`decode_dct_filter`, `decode_flate_filter`, `decode_lzw_filter`,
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

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

using Bytes = std::vector<std::uint8_t>;

// Parameters of LZWDecode and FlateDecode (DecodeParms), with the defaults
// the stream readers fill in for absent keys.
struct LZWFlateParams {
  // /Predictor: 2 TIFF horizontal differencing, 10 and above PNG prediction
  // per row, anything else none.
  std::int32_t predictor = 1;
  // /Colors: samples per pixel.
  std::int32_t n_components = 1;
  // /BitsPerComponent: bits per sample (read by the TIFF predictor only).
  std::int32_t bits_per_component = 8;
  // /Columns: pixels per row.
  std::int32_t columns = 1;
  // /EarlyChange (LZW only): nonzero widens the code one code early.
  std::int32_t early_change = 1;
  friend bool operator==(const LZWFlateParams&, const LZWFlateParams&) = default;
};

// Parameters of DCTDecode. Carried for the debug form only: the JPEG decoder
// chooses its colour conversion from the JPEG markers.
struct DCTDecodeParams {
  std::optional<std::int32_t> color_transform;  // /ColorTransform
  friend bool operator==(const DCTDecodeParams&, const DCTDecodeParams&) = default;
};

// Parameters of CCITTFaxDecode.
struct CCITTFaxDecodeParams {
  std::int32_t k = 0;                           // /K: < 0 Group 4, 0 Group 3 1-D, > 0 mixed
  bool end_of_line = false;                     // /EndOfLine
  bool encoded_byte_align = false;              // /EncodedByteAlign
  std::uint32_t columns = 1728;                 // /Columns
  std::uint32_t rows = 0;                       // /Rows: 0 = unknown
  bool end_of_block = true;                     // /EndOfBlock
  bool black_is_1 = false;                      // /BlackIs1 (not used by the decoders)
  std::uint32_t damaged_rows_before_error = 0;  // /DamagedRowsBeforeError (not used)
  friend bool operator==(const CCITTFaxDecodeParams&, const CCITTFaxDecodeParams&) = default;
};

// Parameters of JBIG2Decode.
struct JBIG2DecodeParams {
  // /JBIG2Globals: the globals stream (its dictionary with its own filters,
  // and where its data is). Its decoded data precede the page data.
  std::optional<PdfStream> globals;
  friend bool operator==(const JBIG2DecodeParams&, const JBIG2DecodeParams&) = default;
};

// One filter with its parameters. The kinds are nested and convert
// implicitly, so `DecodeFilter f = DecodeFilter::FlateDecode{params};`.
class DecodeFilter {
 public:
  struct ASCIIHexDecode {
    friend bool operator==(const ASCIIHexDecode&, const ASCIIHexDecode&) = default;
  };
  struct ASCII85Decode {
    friend bool operator==(const ASCII85Decode&, const ASCII85Decode&) = default;
  };
  struct LZWDecode {
    LZWFlateParams params;
    friend bool operator==(const LZWDecode&, const LZWDecode&) = default;
  };
  struct FlateDecode {
    LZWFlateParams params;
    friend bool operator==(const FlateDecode&, const FlateDecode&) = default;
  };
  struct JPXDecode {
    friend bool operator==(const JPXDecode&, const JPXDecode&) = default;
  };
  struct DCTDecode {
    DCTDecodeParams params;
    friend bool operator==(const DCTDecode&, const DCTDecode&) = default;
  };
  struct CCITTFaxDecode {
    CCITTFaxDecodeParams params;
    friend bool operator==(const CCITTFaxDecode&, const CCITTFaxDecode&) = default;
  };
  struct JBIG2Decode {
    JBIG2DecodeParams params;
    friend bool operator==(const JBIG2Decode&, const JBIG2Decode&) = default;
  };
  struct Crypt {
    friend bool operator==(const Crypt&, const Crypt&) = default;
  };
  struct RunLengthDecode {
    friend bool operator==(const RunLengthDecode&, const RunLengthDecode&) = default;
  };

  using Value = std::variant<ASCIIHexDecode, ASCII85Decode, LZWDecode, FlateDecode, JPXDecode,
                             DCTDecode, CCITTFaxDecode, JBIG2Decode, Crypt, RunLengthDecode>;

  DecodeFilter() = default;  // ASCIIHexDecode
  template <class K>
  requires(!std::is_same_v<std::remove_cvref_t<K>, DecodeFilter>) &&
      std::is_constructible_v<Value, K&&> DecodeFilter(
          K&& kind_value)  // NOLINT: every kind converts to the filter
      : value_(std::forward<K>(kind_value)) {}

  const Value& value() const { return value_; }
  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&value_);
  }
  friend bool operator==(const DecodeFilter&, const DecodeFilter&) = default;

 private:
  Value value_;
};

// The debug form used in messages: the kind's name alone for a filter
// without parameters ("Crypt"), otherwise the name with the record in
// parentheses, e.g. "FlateDecode(LZWFlateParams { predictor: 1,
// n_components: 1, bits_per_component: 8, columns: 1, early_change: 1 })".
std::string fmt_decode_filter_debug(const DecodeFilter& filter);
// A list of filters: "[" then the elements' debug forms joined by ", " then "]".
std::string fmt_decode_filters_debug(std::span<const DecodeFilter> filters);

// Undoes one filter. ASCIIHex, ASCII85, LZW, Flate, DCT and RunLength are
// decoded; JPX, CCITT, JBIG2 and Crypt have their own entry points and fail
// here with `Other` "unimplemented " followed by the debug form.
PdfResult<Bytes> apply_filter(std::span<const std::uint8_t> data, const DecodeFilter& filter);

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
PdfResult<Bytes> decode_lzw_filter(std::span<const std::uint8_t> data,
                                   const LZWFlateParams& params);

// zlib data; if that fails the whole input as raw deflate; if that fails the
// readable beginning (`inflate_lenient`); then the predictor. Fails with
// `Other` "n_components out of range" (Colors >= 1024), "columns too large"
// (Columns >= 2^20), `Invalid` (negative Predictor), "can't inflate" (no
// attempt yields a byte) and `IncorrectPredictorType` (a PNG row tag >= 5).
PdfResult<Bytes> decode_flate_filter(std::span<const std::uint8_t> data,
                                     const LZWFlateParams& params);

// Length byte n: 0-127 copy n + 1 bytes, 129-255 repeat the next byte
// 257 - n times, 128 or the end of data ends. A truncated run fails with
// `RleError`.
PdfResult<Bytes> decode_run_length_filter(std::span<const std::uint8_t> data);

// JPEG data to interleaved samples (1 byte per component, in the colour
// model the decoder converts to: gray, RGB or CMYK). A decoder failure is
// `Jpeg` with the decoder's message.
PdfResult<Bytes> decode_dct_filter(std::span<const std::uint8_t> data,
                                   const DCTDecodeParams& params = {});

// CCITT Group 3 (K >= 0) or Group 4 (K < 0) fax data to one byte per pixel,
// 0xFF white and 0x00 black, `columns` bytes per row (BlackIs1 and
// DamagedRowsBeforeError are not used).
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
PdfResult<Bytes> decode_ccitt_filter(std::span<const std::uint8_t> data,
                                     const CCITTFaxDecodeParams& params);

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
