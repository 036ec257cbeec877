// Stream framing: where a stream's data starts and where it ends.
//
// The declared Length is trusted only when "endstream" follows exactly that
// many bytes later; otherwise (a Length that lies, reaches past the data, or
// is missing) the data runs to the first "endstream" after its start, less
// one line end. A wrong Length is therefore never an error by itself, and
// the scan is bounded by the buffer.
#include <algorithm>
#include <functional>
#include <string_view>

#include "pdf/core/object_parser.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

constexpr std::string_view kEndstream = "endstream";

// The declared data length: an Integer, or a reference resolved to one.
// Absent Length gives none.
PdfResult<std::optional<std::size_t>> declared_length(const Dictionary& dict,
                                                      const ResolveObjectFn& resolve) {
  const Primitive* length = dictionary_get(dict, "Length");
  if (length == nullptr) return std::optional<std::size_t>{};
  if (const auto* n = length->get_if<std::int32_t>(); n != nullptr && *n >= 0) {
    return std::optional<std::size_t>(static_cast<std::size_t>(*n));
  }
  if (const auto* r = length->get_if<PlainRef>()) {
    if (!resolve) return pdf_fail(pdf_try(E::Reference{}));
    // A Length object that cannot be read as a non-negative integer (it
    // lives in an object stream being read, its body is "59endobj", it is
    // negative) is a bad Length like any other: the data end is scanned for.
    auto value = resolve(*r, ParseFlags::INTEGER);
    if (!value) return std::optional<std::size_t>{};
    auto n = primitive_as_usize(*value);
    if (!n) return std::optional<std::size_t>{};
    return std::optional<std::size_t>(*n);
  }
  return pdf_fail(unexpected_primitive("unsigned Integer or Reference", *length));
}

}  // namespace

PdfResult<std::size_t> find_endstream(const Lexer& lexer) {
  const auto data = lexer.data();
  const std::size_t pos = lexer.pos();
  if (pos > data.size() || data.size() - pos < kEndstream.size()) return pdf_fail(E::Eof{});
  std::size_t at = 0;
  if (pos >= lexer.endstream_from_ && pos <= lexer.endstream_at_) {
    at = lexer.endstream_at_;
  } else {
    const std::boyer_moore_horspool_searcher searcher(kEndstream.begin(), kEndstream.end());
    const auto* begin = reinterpret_cast<const char*>(data.data());
    const auto* end = begin + data.size();
    const auto [hit, hit_end] = searcher(begin + pos, end);
    at = static_cast<std::size_t>(hit - begin);
    lexer.endstream_from_ = pos;
    lexer.endstream_at_ = at;
  }
  if (at >= data.size()) return pdf_fail(E::Eof{});
  const std::size_t i = at - pos;
  const auto rest = data.subspan(pos);
  if (i > 1 && rest[i - 2] == '\r' && rest[i - 1] == '\n') return i - 2;
  if (i > 0 && (rest[i - 1] == '\n' || rest[i - 1] == '\r')) return i - 1;
  return i;
}

PdfResult<PdfStream> parse_stream_body_plain(Dictionary dict, Lexer& lexer, PlainRef id,
                                             const ResolveObjectFn& resolve) {
  if (auto entered = lexer_enter_stream_data(lexer); !entered) {
    return pdf_fail(pdf_try(std::move(entered.error())));
  }
  const std::size_t start = lexer.pos();
  const std::uint64_t data_offset = lexer.file_pos();
  auto length = declared_length(dict, resolve);
  if (!length) return pdf_fail(std::move(length.error()));

  if (*length) {
    const std::size_t n = **length;
    const Substr data = lexer_read_n(lexer, n);
    const Substr next = lexer_next_or_empty(lexer);
    if (data.size() == n && next.equals(kEndstream)) {
      if (auto end = lexer_expect(lexer, kEndstream); !end) {
        return pdf_fail(pdf_try(std::move(end.error())));
      }
      return PdfStream{std::move(dict), StreamInFile{id, {data_offset, data_offset + n}}};
    }
    lexer_set_pos(lexer, start);
  }

  auto scanned = find_endstream(lexer);
  if (!scanned) return pdf_fail(std::move(scanned.error()));
  const Substr data = lexer_read_n(lexer, *scanned);
  if (auto end = lexer_expect(lexer, kEndstream); !end) {
    return pdf_fail(pdf_try(std::move(end.error())));
  }
  return PdfStream{std::move(dict), StreamInFile{id, {data_offset, data_offset + data.size()}}};
}

}  // namespace ofd::pdf
