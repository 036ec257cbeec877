// Helpers shared by the filter decoders; not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pdf/filters/filters.h"

namespace ofd::pdf::detail {

// The error of a decoder whose output would pass kMaxDecodedBytes.
PdfReadError output_limit_error(std::string_view filter);

// The decoders with their output cap as a parameter (the public entry
// points pass kMaxDecodedBytes), so the cap can be tested on small data.
// Beyond `max_output` bytes they fail with `output_limit_error`.
// `expected_size` is the caller's expected output length (0: unknown), as
// for the public entry points.
PdfResult<Bytes> decode_flate_capped(std::span<const std::uint8_t> data,
                                     const LZWFlateParams& params, std::size_t max_output);
PdfResult<Bytes> decode_lzw_capped(std::span<const std::uint8_t> data, const LZWFlateParams& params,
                                   std::size_t max_output, std::size_t expected_size = 0);
PdfResult<Bytes> decode_run_length_capped(std::span<const std::uint8_t> data,
                                          std::size_t max_output, std::size_t expected_size = 0);

// The first output block of a decoder that learns its length only at the
// end: the caller's expected length when it gave one (an image's rows
// times its row bytes: then the output is one block of its final size),
// otherwise twice the input, a probe whose progress predicts the rest.
inline std::size_t first_block_size(std::size_t input_size, std::size_t expected_size) {
  return expected_size != 0 ? expected_size : input_size * 2;
}

// The parameter checks of Flate data, made before anything is decoded:
// Colors >= 1024 fails with `Other` "n_components out of range", Columns >=
// 2^20 with `Other` "columns too large", a negative Predictor with
// `Invalid`. They also bound the row width the predictors compute.
PdfResult<void> check_predictor_params(const LZWFlateParams& params);

// Undoes the predictor selected by `params` on decoded LZW or Flate data, in
// place: 2 TIFF horizontal differencing, 10 and above PNG rows, anything
// else nothing. `params` must have passed
// `check_predictor_params`.
PdfResult<void> undo_predictor(Bytes& data, const LZWFlateParams& params);

}  // namespace ofd::pdf::detail
