// Parameter records of the stream filter decoders (DecodeParms), with the
// defaults the stream readers fill in for absent keys. Plain values: the
// decoders that take them know nothing of the object model.
#pragma once

#include <cstdint>
#include <optional>

namespace ofd::pdf {

// Parameters of LZWDecode and FlateDecode (DecodeParms), with the defaults
// the stream readers fill in for absent keys.
struct LZWFlateParams {
  // /Predictor: 2 TIFF horizontal differencing, 10 and above PNG prediction
  // per row, anything else none.
  std::int32_t predictor = 1;
  // /Colors: samples per pixel.
  std::int32_t n_components = 1;
  // /BitsPerComponent: bits per sample (the predictors' row and pixel widths).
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

}  // namespace ofd::pdf
