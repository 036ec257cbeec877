// Predictors of LZW and Flate data.
//
// PNG prediction (Predictor 10 and above): each row is a tag byte and a row
// of ceil(Columns x Colors x BitsPerComponent / 8) bytes; the tag names the
// per-row filter. The rows are decoded in place, the output rows packed at
// the front of the buffer, which is then shortened: the output row r starts
// at r x width and the encoded row at r x (width + 1) + 1, so writing left to
// right never overwrites an encoded byte not yet read. An incomplete last
// row is dropped.
//
// TIFF prediction (Predictor 2): each sample is stored as the difference
// from the same component of the pixel to its left. Rows are
// ceil(Columns x Colors x BitsPerComponent / 8) bytes; samples of 1, 2, 4,
// 8 and 16 bits are undone, other widths are left as they are. A trailing
// partial row is left unchanged.
#include <algorithm>
#include <cstdlib>

#include "pdf/filters/filters_impl.h"

namespace ofd::pdf {

void png_unpredict_row(std::uint8_t tag, std::size_t bpp, std::span<const std::uint8_t> previous,
                       std::span<const std::uint8_t> encoded, std::span<std::uint8_t> out) {
  const std::size_t n = out.size();
  switch (tag) {
    case 0:
      for (std::size_t i = 0; i < n; ++i) out[i] = encoded[i];
      break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = i >= bpp ? out[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(encoded[i] + a);
      }
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(encoded[i] + previous[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = i >= bpp ? out[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(encoded[i] + ((a + previous[i]) >> 1));
      }
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? out[i - bpp] : 0;
        const int b = previous[i];
        const int c = i >= bpp ? previous[i - bpp] : 0;
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<std::uint8_t>(encoded[i] + pred);
      }
      break;
    default:
      break;  // refused by the caller
  }
}

namespace detail {
namespace {

// A row holds ceil(colors * bits * columns / 8) bytes after its tag; the
// filters of a row look back one pixel, max(1, ceil(colors * bits / 8))
// bytes (ISO 32000-1 7.4.4.4). Sub-byte and 16-bit samples are predicted
// byte-wise like 8-bit ones, which is what the PNG filters define.
PdfResult<void> undo_png(Bytes& data, std::size_t columns, std::size_t colors, std::size_t bits) {
  const std::size_t width = (columns * colors * bits + 7) / 8;  // below 2^20 * 2^10 * 16 / 8
  const std::size_t bpp = std::max<std::size_t>(1, (colors * bits + 7) / 8);
  const std::size_t rows = data.size() / (width + 1);
  Bytes zero_row(width, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t tag = data[r * (width + 1)];
    if (tag >= 5) return pdf_fail(PdfReadError::IncorrectPredictorType{tag});
    const std::span<const std::uint8_t> previous =
        r == 0 ? std::span<const std::uint8_t>(zero_row)
               : std::span<const std::uint8_t>(data).subspan((r - 1) * width, width);
    png_unpredict_row(tag, bpp, previous,
                      std::span<const std::uint8_t>(data).subspan(r * (width + 1) + 1, width),
                      std::span<std::uint8_t>(data).subspan(r * width, width));
  }
  data.resize(rows * width);
  return {};
}

// The sample widths the predictors know: PNG prediction reads any other as
// 8 bits (as before the width was taken into account), TIFF prediction
// leaves such data as it is.
bool is_known_sample_width(std::int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

void undo_tiff(Bytes& data, std::size_t columns, std::size_t colors, std::size_t bits) {
  if (columns == 0 || colors == 0) return;
  const std::size_t row_bytes = (columns * colors * bits + 7) / 8;
  const std::size_t rows = data.size() / row_bytes;
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data.data() + r * row_bytes;
    if (bits == 8) {
      for (std::size_t i = colors; i < columns * colors; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
      }
    } else if (bits == 16) {
      for (std::size_t i = colors; i < columns * colors; ++i) {
        const unsigned left = (unsigned{row[2 * (i - colors)]} << 8) | row[2 * (i - colors) + 1];
        const unsigned here = (unsigned{row[2 * i]} << 8) | row[2 * i + 1];
        const unsigned sum = (left + here) & 0xFFFF;
        row[2 * i] = static_cast<std::uint8_t>(sum >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(sum);
      }
    } else {
      // 1, 2 or 4 bits: samples packed most significant first.
      const unsigned mask = (1u << bits) - 1;
      auto sample = [&](std::size_t i) {
        const std::size_t bit = i * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
      };
      for (std::size_t i = colors; i < columns * colors; ++i) {
        const unsigned value = (sample(i) + sample(i - colors)) & mask;
        const std::size_t bit = i * bits;
        const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
        row[bit / 8] =
            static_cast<std::uint8_t>((row[bit / 8] & ~(mask << shift)) | (value << shift));
      }
    }
  }
}

}  // namespace

PdfResult<void> check_predictor_params(const LZWFlateParams& params) {
  if (params.n_components >= 1024)
    return pdf_fail(PdfReadError::Other{"n_components out of range"});
  if (params.columns >= (1 << 20)) return pdf_fail(PdfReadError::Other{"columns too large"});
  if (params.predictor < 0) return pdf_fail(PdfReadError::Invalid{});
  return {};
}

PdfResult<void> undo_predictor(Bytes& data, const LZWFlateParams& params) {
  const auto columns = static_cast<std::size_t>(params.columns < 0 ? 0 : params.columns);
  const auto colors = static_cast<std::size_t>(params.n_components < 0 ? 0 : params.n_components);
  const std::int32_t bits = params.bits_per_component;
  const bool known = is_known_sample_width(bits);
  if (params.predictor >= 10) {
    return undo_png(data, columns, colors, known ? static_cast<std::size_t>(bits) : 8);
  }
  if (params.predictor == 2 && known) {
    undo_tiff(data, columns, colors, static_cast<std::size_t>(bits));
  }
  return {};
}

}  // namespace detail
}  // namespace ofd::pdf
