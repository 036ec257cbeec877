// CCITTFaxDecode: parameter checks, the pixel budget, and the two decoders.
//
// Group 4 (K < 0): rows are taken from `ccitt::G4Decoder` up to Rows (or
// 65535 when Rows is 0). An end-of-block code ends the image early, the
// missing rows white; damage fails the whole image ("faxdecode failed").
// Without EndOfBlock the stream carries no end code, so one is appended.
//
// Group 3 (K >= 0): `ccitt::decode_g3`, which never fails.
//
// Both refuse images above kMaxCcittPixels before reserving anything: the
// white rows that follow damage or an end-of-block would otherwise let a
// few bytes ask for 4 GiB. Group 4 with Rows 0 checks the budget per row.
#include <algorithm>

#include <fmt/format.h>

#include "pdf/filters/ccitt_g3.h"
#include "pdf/filters/ccitt_g4.h"
#include "pdf/filters/filters.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

constexpr std::uint32_t kMaxDimension = 65535;

PdfReadError pixel_budget_error() {
  return PdfReadError::Other{
      fmt::format("CCITT image larger than {} pixels (kMaxCcittPixels)", kMaxCcittPixels)};
}

PdfResult<Bytes> decode_g4(std::span<const std::uint8_t> data, const CCITTFaxDecodeParams& p) {
  if (p.columns > kMaxDimension || p.rows > kMaxDimension) return pdf_fail(PdfReadError::Invalid{});
  const std::uint64_t columns = p.columns;
  if (std::uint64_t{p.rows} * columns > kMaxCcittPixels) return pdf_fail(pixel_budget_error());

  Bytes with_end;
  if (!p.end_of_block) {
    with_end.reserve(data.size() + 3);
    with_end.assign(data.begin(), data.end());
    with_end.insert(with_end.end(), {0x00, 0x10, 0x01});
    data = with_end;
  }
  const std::uint32_t row_limit = p.rows != 0 ? p.rows : kMaxDimension;

  if (columns == 0) return Bytes{};  // rows of no pixels: nothing to decode

  // With Rows the output size is known (and within the budget). Without,
  // start from a typical fax compression (1 input byte to about 64 pixels)
  // and grow geometrically, never past 65535 rows or the budget.
  const std::uint64_t most = std::min<std::uint64_t>(std::uint64_t{row_limit} * columns,
                                                     kMaxCcittPixels / columns * columns);
  const std::uint64_t first =
      p.rows != 0 ? most : std::min(most, std::max<std::uint64_t>(columns, data.size() * 64));
  Bytes out(static_cast<std::size_t>(first), 0xFF);
  ccitt::G4Decoder decoder(data, p.columns);
  std::uint32_t rows = 0;
  bool end_of_block = false;
  while (rows < row_limit) {
    const ccitt::G4Decoder::Step step = decoder.next_row();
    if (step == ccitt::G4Decoder::Step::Error) {
      return pdf_fail(PdfReadError::Other{"faxdecode failed"});
    }
    if (step == ccitt::G4Decoder::Step::EndOfBlock) {
      end_of_block = true;
      break;
    }
    if ((std::uint64_t{rows} + 1) * columns > kMaxCcittPixels)
      return pdf_fail(pixel_budget_error());
    const std::size_t at = static_cast<std::size_t>(rows * columns);
    if (at + columns > out.size()) {
      // Grow (pre-filled white, so rows are written once) to what the share
      // of the data read so far predicts, by 1.25 to 4 times.
      const double used = static_cast<double>(std::max<std::uint64_t>(decoder.bit_position(), 1));
      const double predicted =
          static_cast<double>(at) * (static_cast<double>(data.size()) * 8 / used) * 1.05;
      const double target = std::clamp(predicted, static_cast<double>(out.size()) * 1.25,
                                       static_cast<double>(out.size()) * 4);
      const std::uint64_t grown =
          target >= static_cast<double>(most) ? most : static_cast<std::uint64_t>(target);
      out.resize(std::max<std::size_t>(at + columns, static_cast<std::size_t>(grown)), 0xFF);
    }
    ccitt::pixels_from_changes(decoder.changes(),
                               std::span<std::uint8_t>(out).subspan(at, columns));
    ++rows;
  }
  // The white rows after an end-of-block, or the growth beyond the last row.
  out.resize(static_cast<std::size_t>((end_of_block && p.rows != 0 ? p.rows : rows) * columns),
             0xFF);
  if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();

  if (p.rows != 0 && out.size() != p.rows * columns) {
    return pdf_fail(PdfReadError::Other{
        fmt::format("decoded length does not match (expected {}\u2219{}, got {})", p.rows,
                    p.columns, out.size())});
  }
  return out;
}

PdfResult<Bytes> decode_g3(std::span<const std::uint8_t> data, const CCITTFaxDecodeParams& p) {
  if (p.columns > kMaxDimension) return pdf_fail(PdfReadError::Invalid{});
  if (p.rows == 0 || p.rows > kMaxDimension) {
    return pdf_fail(PdfReadError::Other{"CCITT G3 行数缺失或越界"});
  }
  if (p.columns == 0) return pdf_fail(PdfReadError::Other{"CCITT G3 列数为 0"});
  if (std::uint64_t{p.rows} * p.columns > kMaxCcittPixels) return pdf_fail(pixel_budget_error());
  ccitt::G3Options options;
  options.k = static_cast<std::uint16_t>(static_cast<std::uint32_t>(p.k) & 0xFFFF);
  options.end_of_line = p.end_of_line;
  options.encoded_byte_align = p.encoded_byte_align;
  options.columns = p.columns;
  options.rows = p.rows;
  return ccitt::decode_g3(data, options);
}

}  // namespace

PdfResult<Bytes> decode_ccitt_filter(std::span<const std::uint8_t> data,
                                     const CCITTFaxDecodeParams& params) {
  return params.k < 0 ? decode_g4(data, params) : decode_g3(data, params);
}

}  // namespace ofd::pdf
