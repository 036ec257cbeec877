// CCITTFaxDecode: parameter checks, the pixel budget, and the two decoders.
//
// Group 4 (K < 0): rows are taken from `ccitt::G4Decoder` up to Rows (or,
// when Rows is 0, the image's height the caller passes, else 65535). An end-of-block code ends the image early, the
// missing rows white; damage fails the whole image ("faxdecode failed").
// Without EndOfBlock the stream carries no end code, so one is appended.
//
// Group 3 (K >= 0): `ccitt::decode_g3`, which never fails.
//
// Both refuse images above kMaxCcittPixels before reserving anything: the
// white rows that follow damage or an end-of-block would otherwise let a
// few bytes ask for 4 GiB. Group 4 with Rows 0 checks the budget per row.
#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "pdf/filters/ccitt_g3.h"
#include "pdf/filters/ccitt_g4.h"
#include "pdf/filters/decode_output.h"
#include "pdf/filters/filters.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

PdfReadError pixel_budget_error() {
  return PdfReadError::Other{
      fmt::format("CCITT image larger than {} pixels (kMaxCcittPixels)", kMaxCcittPixels)};
}

PdfResult<Bytes> decode_g4(std::span<const std::uint8_t> data, const CCITTFaxDecodeParams& p,
                           std::uint32_t image_rows) {
  if (p.columns > kMaxCcittDimension || p.rows > kMaxCcittDimension) return pdf_fail(PdfReadError::Invalid{});
  const std::uint64_t columns = p.columns;
  if (std::uint64_t{p.rows} * columns > kMaxCcittPixels) return pdf_fail(pixel_budget_error());

  Bytes with_end;
  if (!p.end_of_block) {
    with_end.reserve(data.size() + 3);
    with_end.assign(data.begin(), data.end());
    with_end.insert(with_end.end(), {0x00, 0x10, 0x01});
    data = with_end;
  }
  // Without Rows the image's height, when the caller knows it, is where the
  // data end for the image: rows past it would be decoded only to be cut.
  const std::uint32_t unknown_rows_limit =
      image_rows != 0 ? std::min(image_rows, kMaxCcittDimension) : kMaxCcittDimension;
  const std::uint32_t row_limit = p.rows != 0 ? p.rows : unknown_rows_limit;

  if (columns == 0) return Bytes{};  // rows of no pixels: nothing to decode

  // With Rows the output size is known (and within the budget): one white
  // image, each row painted in place. Without, rows are appended to a
  // DecodeOutput. Bounded by the image's height, its one block is made at
  // that size. Otherwise it sizes its blocks from the share of the data
  // read: the first block, 64 rows or 16 pixels per input byte (fax data
  // runs at about 64 pixels a byte), is the probe that predicts the rest.
  // Never past 65535 rows or the budget.
  const std::uint64_t most = std::min<std::uint64_t>(std::uint64_t{row_limit} * columns,
                                                     kMaxCcittPixels / columns * columns);
  Bytes image;
  std::optional<detail::DecodeOutput> grown;
  if (p.rows != 0) {
    image.assign(static_cast<std::size_t>(most), 0xFF);
  } else {
    const std::uint64_t probe = image_rows != 0
                                    ? most
                                    : std::max<std::uint64_t>(columns * 64, data.size() * 16);
    grown.emplace(static_cast<std::size_t>(std::min(most, probe)), static_cast<std::size_t>(most));
  }
  ccitt::G4Decoder decoder(data, p.columns);
  const auto width = static_cast<std::size_t>(columns);
  std::uint32_t rows = 0;
  while (rows < row_limit) {
    const ccitt::G4Decoder::Step step = decoder.next_row();
    if (step == ccitt::G4Decoder::Step::Error) {
      return pdf_fail(PdfReadError::Other{"faxdecode failed"});
    }
    if (step == ccitt::G4Decoder::Step::EndOfBlock) break;
    if ((std::uint64_t{rows} + 1) * columns > kMaxCcittPixels)
      return pdf_fail(pixel_budget_error());
    std::span<std::uint8_t> row;
    if (grown) {
      grown->note_input(decoder.bit_position() / 8, data.size());
      // Within `most` by the two checks above, so there is always room.
      row = grown->room(width).first(width);
      std::memset(row.data(), 0xFF, width);  // white, then the black runs
      grown->commit(width);
    } else {
      row = std::span<std::uint8_t>(image).subspan(rows * width, width);
    }
    ccitt::pixels_from_changes(decoder.changes(), row);
    ++rows;
  }
  // With Rows, the rows after an end-of-block stay white.
  if (grown) return grown->finish();
  return image;
}

PdfResult<Bytes> decode_g3(std::span<const std::uint8_t> data, const CCITTFaxDecodeParams& p) {
  if (p.columns > kMaxCcittDimension) return pdf_fail(PdfReadError::Invalid{});
  if (p.rows == 0 || p.rows > kMaxCcittDimension) {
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
                                     const CCITTFaxDecodeParams& params, std::uint32_t image_rows) {
  return params.k < 0 ? decode_g4(data, params, image_rows) : decode_g3(data, params);
}

}  // namespace ofd::pdf
