// The PDF stream filters, each with its parameters taken from the input:
// byte 0 picks the filter, the next bytes fill its DecodeParms, the rest
// is the encoded data. A fax image that decodes has exactly Rows x Columns
// pixels when Rows is given.
#include "fuzz/fuzz_target.h"
#include "pdf/filters/filters.h"
#include "pdf/limits.h"

namespace pdf = ofd::pdf;

namespace {

pdf::LZWFlateParams predictor_params(ofd::fuzz::InputSplit& split) {
  constexpr std::int32_t kPredictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  pdf::LZWFlateParams p;
  p.predictor = kPredictors[split.u8() % 8];
  p.n_components = split.u8() % 5 + 1;
  p.bits_per_component = 1 << (split.u8() % 5);  // 1 2 4 8 16
  p.columns = split.u16() % 2048 + 1;
  p.early_change = split.u8() & 1;
  return p;
}

}  // namespace

OFD_FUZZ_TARGET(pdf_filter) {
  ofd::fuzz::InputSplit split(input);
  const std::uint8_t which = split.u8() % 7;
  switch (which) {
    case 0: (void)pdf::decode_ascii_hex_filter(split.rest()); break;
    case 1: (void)pdf::decode_ascii85_filter(split.rest()); break;
    case 2: (void)pdf::decode_run_length_filter(split.rest()); break;
    case 3: (void)pdf::decode_dct_filter(split.rest()); break;
    case 4: {
      const auto params = predictor_params(split);
      (void)pdf::decode_lzw_filter(split.rest(), params);
      break;
    }
    case 5: {
      const auto params = predictor_params(split);
      (void)pdf::decode_flate_filter(split.rest(), params);
      break;
    }
    default: {
      pdf::CCITTFaxDecodeParams p;
      const std::uint8_t flags = split.u8();
      p.k = static_cast<std::int8_t>(split.u8()) % 4;
      p.end_of_line = flags & 1;
      p.encoded_byte_align = flags & 2;
      p.end_of_block = flags & 4;
      p.black_is_1 = flags & 8;
      p.columns = split.u16() % 4096;
      p.rows = split.u16() % 4096;
      const auto pixels = pdf::decode_ccitt_filter(split.rest(), p);
      if (pixels && p.rows != 0) {
        FUZZ_CHECK(pixels->size() == std::size_t{p.rows} * ((p.columns + 7) / 8));
      }
    }
  }
}
