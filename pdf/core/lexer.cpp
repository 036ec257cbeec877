// Token reading and cursor movement of the lexer.
//
// Every read is bounds-checked against the buffer; running out of data is
// always Eof, which the object parser treats as the quiet end of arrays and
// dictionaries. A failed read never moves the position.
#include "pdf/core/lexer.h"

#include <algorithm>
#include <cstring>

#include "pdf/core/text.h"

namespace ofd::pdf {

namespace {

std::size_t skip_whitespace(std::span<const std::uint8_t> d, std::size_t i) {
  while (i < d.size() && is_lexer_whitespace(d[i])) ++i;
  return i;
}

}  // namespace

bool lexer_line_end_after(const Lexer& lexer, std::size_t i, std::size_t& end_at) {
  const auto d = lexer.data_;
  if (i >= d.size() || i >= lexer.no_line_end_from_) return false;
  const auto* hit = std::find_if(d.data() + i, d.data() + d.size(),
                                 [](std::uint8_t b) { return b == '\n' || b == '\r'; });
  if (hit == d.data() + d.size()) {
    lexer.no_line_end_from_ = i;
    return false;
  }
  end_at = static_cast<std::size_t>(hit - d.data());
  return true;
}

Substr new_substr(const Lexer& lexer, std::size_t start, std::size_t end) {
  const std::size_t n = lexer.data().size();
  end = std::min(end, n);
  start = std::min(start, end);
  return Substr{lexer.data().subspan(start, end - start), lexer.file_offset() + start};
}

PdfResult<std::pair<Substr, std::size_t>> lexer_next_token(const Lexer& lexer) {
  const auto d = lexer.data();
  std::size_t i = lexer.pos();
  if (i >= d.size()) return pdf_fail(PdfReadError::Eof{});
  i = skip_whitespace(d, i);
  if (i >= d.size()) return pdf_fail(PdfReadError::Eof{});
  while (d[i] == '%') {
    // A comment ends at its line end, CR or LF (files with CR-only lines
    // would otherwise lose the object after "%PDF-1.4" or "%%EOF"). The
    // line end itself is whitespace, skipped below. Without any line end
    // after it, only the "%" itself is skipped.
    std::size_t line_end = 0;
    i = lexer_line_end_after(lexer, i + 1, line_end) ? line_end : i + 1;
    if (i >= d.size()) return pdf_fail(PdfReadError::Eof{});
    i = skip_whitespace(d, i);
    if (i >= d.size()) return pdf_fail(PdfReadError::Eof{});
  }
  const std::size_t start = i;
  const std::uint8_t b = d[i];
  if (b == '/') {
    ++i;
    while (i < d.size() && !is_lexer_whitespace(d[i]) && !is_lexer_delimiter(d[i])) ++i;
  } else if (is_lexer_delimiter(b)) {
    ++i;
    if ((b == '<' || b == '>') && i < d.size() && d[i] == b) ++i;
  } else {
    while (i < d.size() && !is_lexer_whitespace(d[i]) && !is_lexer_delimiter(d[i])) ++i;
  }
  return std::pair{new_substr(lexer, start, i), i};
}

PdfResult<Substr> lexer_next(Lexer& lexer) {
  auto t = lexer_next_token(lexer);
  if (!t) return pdf_fail(std::move(t.error()));
  lexer_set_pos(lexer, t->second);
  return t->first;
}

Substr lexer_next_or_empty(const Lexer& lexer) {
  auto t = lexer_next_token(lexer);
  if (!t) return new_substr(lexer, lexer.pos(), lexer.pos());
  return t->first;
}

PdfResult<void> lexer_expect(Lexer& lexer, std::string_view keyword) {
  auto t = lexer_next(lexer);
  if (!t) return pdf_fail(std::move(t.error()));
  if (t->equals(keyword)) return {};
  return pdf_fail(
      PdfReadError::UnexpectedLexeme{lexer.pos(), lexeme_to_string(*t), std::string(keyword)});
}

Substr lexer_back_token(Lexer& lexer) {
  const auto d = lexer.data();
  std::size_t i = lexer.pos();
  while (i > 0 && is_lexer_whitespace(d[i - 1])) --i;
  if (i == 0) {
    lexer_set_pos(lexer, 0);
    return new_substr(lexer, 0, 0);
  }
  const std::size_t end = i;
  while (i > 0 && !is_lexer_whitespace(d[i - 1])) --i;
  lexer_set_pos(lexer, i);
  return new_substr(lexer, i, end);
}

PdfResult<Substr> lexer_seek_back(Lexer& lexer, std::string_view word) {
  const auto d = lexer.data();
  const std::size_t old = lexer.pos();
  if (!word.empty() && word.size() <= old) {
    // Candidates end at or before the position: starts from old - size down.
    for (std::size_t s = old - word.size() + 1; s-- > 0;) {
      if (std::memcmp(d.data() + s, word.data(), word.size()) == 0) {
        const std::size_t after = s + word.size();
        lexer_set_pos(lexer, after);
        return new_substr(lexer, after, old);
      }
    }
  }
  return pdf_fail(PdfReadError::NotFound{utf8_lossy(word)});
}

Substr lexer_read_n(Lexer& lexer, std::size_t n) {
  const std::size_t len = lexer.data().size();
  const std::size_t old = lexer.pos();
  if (old >= len) return new_substr(lexer, 0, 0);
  // Never onto the end: a read that would reach it stops one byte short.
  const std::size_t next = n >= len - old ? len - 1 : old + n;
  lexer_set_pos(lexer, next);
  return new_substr(lexer, old, next);
}

Substr lexer_set_pos(Lexer& lexer, std::size_t p) {
  const std::size_t old = lexer.pos_;
  lexer.pos_ = std::min(p, lexer.data_.size());
  return new_substr(lexer, std::min(old, lexer.pos_), std::max(old, lexer.pos_));
}

PdfResult<void> lexer_enter_stream_data(Lexer& lexer) {
  const auto d = lexer.data();
  // Comments may stand between the dictionary and the keyword, as other
  // readers accept; the token reader skips them with the whitespace.
  auto keyword = lexer_next_token(lexer);
  if (!keyword) return pdf_fail(std::move(keyword.error()));
  const std::size_t s = static_cast<std::size_t>(keyword->first.file_offset - lexer.file_offset());
  // The keyword was seen by the caller; its six bytes are not compared.
  if (d.size() - s <= 6) return pdf_fail(PdfReadError::Eof{});
  // Spaces and tabs before the line end, as some producers write them
  // (qpdf warns of them, poppler and MuPDF read on); any other byte there
  // could be the data's first, so it stays an error.
  std::size_t eol = s + 6;
  while (eol < d.size() && (d[eol] == ' ' || d[eol] == '\t')) ++eol;
  if (eol == d.size()) return pdf_fail(PdfReadError::Eof{});
  std::size_t start = 0;
  const std::uint8_t after = d[eol];
  if (after == '\n') {
    start = eol + 1;
  } else if (after == '\r') {
    if (d.size() - eol <= 1) return pdf_fail(PdfReadError::Eof{});
    // CR LF, or a lone CR as some producers write it.
    start = d[eol + 1] == '\n' ? eol + 2 : eol + 1;
  } else {
    return pdf_fail(PdfReadError::Other{"invalid whitespace"});
  }
  lexer_set_pos(lexer, start);
  return {};
}

}  // namespace ofd::pdf
