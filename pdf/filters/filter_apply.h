// One stream filter with its parameters (`DecodeFilter`), as the stream
// readers build it from a stream dictionary, and `apply_filter`, which runs
// the decoder it names.
//
// Callers run a stream's filter chain themselves, one `apply_filter` per
// filter in list order, each output being the next filter's input.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/filter_params.h"
#include "pdf/filters/filters.h"

namespace ofd::pdf {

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

}  // namespace ofd::pdf
