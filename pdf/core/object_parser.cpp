// Object parser: the token rules for one value (see object_parser.h).
//
// Every inner failure that the caller may want to trace is wrapped with
// pdf_try at the place that caught it, so each wrap below is a catch site of
// its own. The first-token and real-number sites also record what they were
// looking at; the rest of the input is recorded only as a short excerpt
// (kErrorContextExcerptBytes), since a failure near the start of a large
// buffer must not copy the buffer into the error.
//
// Recursion is bounded by the depth budget, which is clamped to
// kMaxParseDepth whatever the caller passes, so no input nests deeper than
// that on the stack.
#include "pdf/core/object_parser.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "pdf/core/hex_digit.h"
#include "pdf/limits.h"
#include "pdf/core/text.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Labels of the two context entries the parser records.
constexpr const char* kRemainingInputLabel = "remaining input as UTF-8";
constexpr const char* kNumberTextLabel = "number text";

bool is_digit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// An optional "-" and one or more digits, nothing else.
bool is_integer_token(const Substr& t) {
  auto s = t.as_chars();
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number text of a real-number token (see the rules of step 5), or
// none when the token is not a number.
std::optional<std::string_view> real_number_text(std::string_view token) {
  std::string_view s = token;
  std::size_t sign = 0;
  if (!s.empty() && s.front() == '-') {
    s.remove_prefix(1);
    sign = 1;
  }
  if (s.empty()) return std::nullopt;
  const auto digits_at = [](std::string_view v, std::size_t from) {
    std::size_t i = from;
    while (i < v.size() && is_digit(static_cast<std::uint8_t>(v[i]))) ++i;
    return i - from;
  };
  const std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    const std::size_t n = digits_at(s, 0);
    if (n == 0) return std::nullopt;
    return token.substr(0, sign + n);
  }
  if (digits_at(s, 0) != dot) return std::nullopt;
  const std::size_t after = dot + 1;
  if (after == s.size()) return token;  // "5." and "."
  const std::size_t n = digits_at(s, after);
  if (n == 0) return std::nullopt;  // "5.x"
  return token.substr(0, sign + after + n);
}

// Nearest 32-bit float of a text made of an optional "-", digits and at
// most one ".". A text without a digit ("." or "-.") is 0; a magnitude
// beyond the float range becomes infinity, one below it zero.
PdfResult<float> number_text_to_f32(std::string_view text) {
  if (text.empty()) return pdf_fail(E::Parse{NumberParseFailure::FloatEmpty});
  // Producers write a zero colour component as a bare "." (". .59 .84 rg");
  // other readers take it as 0, and failing it would drop the whole operator
  // and so the colour.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return is_digit(static_cast<std::uint8_t>(c)); })) {
    return 0.0f;
  }
  float v = 0;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (r.ec == std::errc::result_out_of_range) {
    const bool negative = text.front() == '-';
    const auto int_part = text.substr(negative ? 1 : 0);
    const bool large = !int_part.empty() && int_part.front() != '.' &&
                       int_part.find_first_not_of("0.") < int_part.find('.');
    const float mag = large ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -mag : mag;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return pdf_fail(E::Parse{NumberParseFailure::FloatInvalid});
  }
  return v;
}

// The name bytes after "/" with "#xx" escapes decoded.
PdfResult<Name> decode_name(std::span<const std::uint8_t> bytes) {
  if (std::find(bytes.begin(), bytes.end(), '#') == bytes.end()) return name_from_bytes(bytes);
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  std::size_t segment = 0;  // where counting starts: after the previous escape
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] != '#') {
      out.push_back(bytes[i++]);
      continue;
    }
    if (bytes.size() - i < 3) return pdf_fail(E::Eof{});
    const int hi = hex_digit_value(bytes[i + 1]);
    const int lo = hex_digit_value(bytes[i + 2]);
    if (hi < 0 || lo < 0) {
      return pdf_fail(E::HexDecode{i - segment, {bytes[i + 1], bytes[i + 2]}});
    }
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 3;
    segment = i;
  }
  return name_from_bytes(out);
}

PdfReadError not_allowed(ParseFlags allowed, ParseFlags found) {
  return E::PrimitiveNotAllowed{allowed, found};
}

// Integer or reference, after the first token `first` (the lexer after it).
PdfResult<Primitive> parse_integer_or_reference(Lexer& lexer, const Substr& first,
                                                ParseFlags flags) {
  if (!flags.intersects(ParseFlags::INTEGER | ParseFlags::REF)) {
    return pdf_fail(not_allowed(ParseFlags::INTEGER | ParseFlags::REF, flags));
  }
  const std::size_t after_first = lexer.pos();
  auto second = lexer_next(lexer);
  if (!second) return pdf_fail(pdf_try(std::move(second.error())));
  if (is_integer_token(*second)) {
    auto third = lexer_next(lexer);
    if (!third) return pdf_fail(pdf_try(std::move(third.error())));
    if (third->equals("R")) {
      if (!flags.contains(ParseFlags::REF)) return pdf_fail(not_allowed(ParseFlags::REF, flags));
      auto id = lexeme_to_u64(first);
      if (!id) return pdf_fail(pdf_try(std::move(id.error())));
      auto gen = lexeme_to_u64(*second);
      if (!gen) return pdf_fail(pdf_try(std::move(gen.error())));
      return Primitive(PlainRef{*id, *gen});
    }
  }
  if (!flags.contains(ParseFlags::INTEGER)) {
    return pdf_fail(not_allowed(ParseFlags::INTEGER, flags));
  }
  lexer_set_pos(lexer, after_first);
  auto v = lexeme_to_i32(first);
  if (!v) return pdf_fail(pdf_try(std::move(v.error())));
  return Primitive::integer(*v);
}

// The bytes of a string from a byte reader over the rest of the data; the
// lexer moves past everything the reader consumed. Failures are returned
// unwrapped so that each kind of string wraps them at its own catch site.
template <class Reader, class NextByte>
PdfResult<std::vector<std::uint8_t>> read_string_bytes(Lexer& lexer, NextByte next_byte) {
  Reader reader{lexer.remaining()};
  std::vector<std::uint8_t> bytes;
  for (;;) {
    auto b = next_byte(reader);
    if (!b) return pdf_fail(std::move(b.error()));
    if (!*b) break;
    bytes.push_back(**b);
  }
  lexer_set_pos(lexer, lexer.pos() + reader.pos);
  return bytes;
}

// The bytes of a literal string that holds no escape and no parenthesis,
// as most do, taken whole; none for any other string.
std::optional<std::vector<std::uint8_t>> plain_literal_bytes(Lexer& lexer) {
  const std::span<const std::uint8_t> rest = lexer.remaining();
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != '(' && rest[end] != ')' && rest[end] != '\\') ++end;
  if (end == rest.size() || rest[end] != ')') return std::nullopt;
  std::vector<std::uint8_t> bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end));
  lexer_set_pos(lexer, lexer.pos() + end + 1);
  return bytes;
}

PdfResult<Primitive> parse_literal_string(Lexer& lexer, const ParseContext* context) {
  PdfResult<std::vector<std::uint8_t>> bytes;
  if (std::optional<std::vector<std::uint8_t>> plain = plain_literal_bytes(lexer)) {
    bytes = std::move(*plain);
  } else {
    bytes = read_string_bytes<LiteralStringReader>(lexer, literal_string_next_byte);
  }
  if (!bytes) return pdf_fail(pdf_try(std::move(bytes.error())));
  auto plain = decrypt_if_encrypted(context, std::move(*bytes));
  if (!plain) return pdf_fail(pdf_try(std::move(plain.error())));
  return Primitive(PdfString(std::move(*plain)));
}

// A lenient lexer's string whose end is never found fails with the error
// of its first bad byte, as strict reading would: the content parser then
// goes on after the "<" instead of losing the rest of the stream.
PdfResult<Primitive> parse_hex_string(Lexer& lexer, const ParseContext* context) {
  HexStringReader reader{lexer.remaining()};
  reader.skip_non_digits = lexer.lenient_hex_strings();
  std::vector<std::uint8_t> bytes;
  for (;;) {
    auto b = hex_string_next_byte(reader);
    if (!b) {
      PdfReadError error = reader.first_bad ? std::move(*reader.first_bad) : std::move(b.error());
      return pdf_fail(pdf_try(std::move(error)));
    }
    if (!*b) break;
    bytes.push_back(**b);
  }
  lexer_set_pos(lexer, lexer.pos() + reader.pos);
  if (reader.skipped > 0) lexer.note_repaired_hex_string();
  auto plain = decrypt_if_encrypted(context, std::move(bytes));
  if (!plain) return pdf_fail(pdf_try(std::move(plain.error())));
  return Primitive(PdfString(std::move(*plain)));
}

// An array, the lexer after "[".
// A member that failed at the end of the data leaves the lexer where it
// began. When it began with "<<", what failed was a stream whose data ran
// to the end (a dictionary alone never fails so), and nothing can follow
// it: its container ends at the end of the data too. Going on from where
// the stream began would read the stream's dictionary again as members of
// the container, which then ends at that stream once more, and so on up
// every level: a small truncated object nested a few levels deep took
// time exponential in its depth.
void end_after_unfinished_stream(Lexer& lexer) {
  const auto next = lexer_next_token(lexer);
  if (next && next->first.equals("<<")) lexer_set_pos(lexer, lexer.data().size());
}

PdfResult<Primitive> parse_array(Lexer& lexer, const ResolveObjectFn& resolve,
                                 const ParseContext* context, unsigned depth) {
  if (depth == 0) return pdf_fail(E::MaxDepth{});
  Array items;
  for (;;) {
    if (auto next = lexer_next_token(lexer)) {
      if (next->first.equals("]")) break;
    } else if (!is_eof_error(next.error())) {
      return pdf_fail(std::move(next.error()));
    }
    auto item = parse_primitive_plain(lexer, resolve, context, ParseFlags::ANY, depth - 1);
    if (item) {
      items.push_back(std::move(*item));
      continue;
    }
    if (is_eof_error(item.error())) {
      end_after_unfinished_stream(lexer);
      break;
    }
    // Skip the element's first token and go on with what follows it.
    if (!lexer_next(lexer)) break;
  }
  (void)lexer_next(lexer);  // normally the "]"
  return Primitive(std::move(items));
}

// The real work of parse_primitive_plain; the caller restores the position
// on failure.
PdfResult<Primitive> parse_at(Lexer& lexer, const ResolveObjectFn& resolve,
                              const ParseContext* context, ParseFlags flags, unsigned depth,
                              std::size_t start) {
  auto first_or = lexer_next(lexer);
  if (!first_or) {
    Context ctx{{kRemainingInputLabel, utf8_reading_context_value(lexer.data().subspan(start),
                                                                  kErrorContextExcerptBytes)}};
    return pdf_fail(pdf_try(std::move(first_or.error()), std::move(ctx)));
  }
  const Substr first = *first_or;
  const std::string_view tok = first.as_chars();

  if (tok == "<<") {
    if (!flags.contains(ParseFlags::DICT)) return pdf_fail(not_allowed(ParseFlags::DICT, flags));
    if (depth == 0) return pdf_fail(E::MaxDepth{});
    auto dict = parse_dictionary_plain(lexer, resolve, context, depth - 1);
    if (!dict) return pdf_fail(pdf_try(std::move(dict.error())));
    auto next = lexer_next_token(lexer);
    if (!next && !is_eof_error(next.error())) return pdf_fail(pdf_try(std::move(next.error())));
    if (next && next->first.equals("stream")) {
      if (context == nullptr) return pdf_fail(not_allowed(flags, ParseFlags::STREAM));
      auto stream = parse_stream_body_plain(std::move(*dict), lexer, context->id, resolve);
      if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
      return Primitive(std::move(*stream));
    }
    return Primitive(std::move(*dict));
  }
  if (is_integer_token(first)) return parse_integer_or_reference(lexer, first, flags);
  if (auto text = real_number_text(tok)) {
    if (!flags.contains(ParseFlags::NUMBER)) {
      return pdf_fail(not_allowed(ParseFlags::NUMBER, flags));
    }
    auto v = number_text_to_f32(*text);
    if (!v) {
      Context ctx{{kNumberTextLabel, quoted_debug_text(*text)}};
      return pdf_fail(pdf_try(std::move(v.error()), std::move(ctx)));
    }
    return Primitive::number(*v);
  }
  if (tok.starts_with('/')) {
    if (!flags.contains(ParseFlags::NAME)) return pdf_fail(not_allowed(ParseFlags::NAME, flags));
    auto name = decode_name(first.slice.subspan(1));
    if (!name) return pdf_fail(std::move(name.error()));
    return Primitive(std::move(*name));
  }
  if (tok == "true" || tok == "false") {
    if (!flags.contains(ParseFlags::BOOL)) return pdf_fail(not_allowed(ParseFlags::BOOL, flags));
    return Primitive::boolean(tok == "true");
  }
  if (tok == "null") {
    if (!flags.contains(ParseFlags::NULL_)) {
      return pdf_fail(not_allowed(ParseFlags::NULL_, flags));
    }
    return Primitive(Null{});
  }
  if (tok == "(" || tok == "<") {
    if (!flags.contains(ParseFlags::STRING)) {
      return pdf_fail(not_allowed(ParseFlags::STRING, flags));
    }
    return tok == "(" ? parse_literal_string(lexer, context) : parse_hex_string(lexer, context);
  }
  if (tok == "[") {
    if (!flags.contains(ParseFlags::ARRAY)) {
      return pdf_fail(not_allowed(ParseFlags::ARRAY, flags));
    }
    return parse_array(lexer, resolve, context, depth);
  }
  const std::uint64_t pos = lexer.pos();
  const Substr rest = lexer_read_n(lexer, 50);
  return pdf_fail(E::UnknownType{pos, lexeme_to_string(first), lexeme_to_string(rest)});
}

}  // namespace

PdfResult<Primitive> parse_primitive_plain(Lexer& lexer, const ResolveObjectFn& resolve,
                                           const ParseContext* context, ParseFlags flags,
                                           unsigned depth) {
  const std::size_t start = lexer.pos();
  auto result = parse_at(lexer, resolve, context, flags, std::min(depth, kMaxParseDepth), start);
  if (!result) lexer_set_pos(lexer, start);
  return result;
}

PdfResult<Dictionary> parse_dictionary_plain(Lexer& lexer, const ResolveObjectFn& resolve,
                                             const ParseContext* context, unsigned depth) {
  depth = std::min(depth, kMaxParseDepth);
  Dictionary dict = dictionary_new();
  for (;;) {
    auto tok = lexer_next(lexer);
    if (!tok) {
      if (is_eof_error(tok.error())) return dict;
      return pdf_fail(std::move(tok.error()));
    }
    if (tok->equals(">>")) return dict;
    if (tok->empty() || tok->slice[0] != '/') continue;  // a stray token
    // A key is a name like any other: "/A#20B" and a value "/A#20B" are the
    // same name "A B", so lookups by a name read elsewhere (a resource name
    // in a content stream) find it. A key whose escape does not decode is
    // kept as written rather than dropped.
    auto decoded = decode_name(tok->slice.subspan(1));
    Name key = decoded ? std::move(*decoded) : name_from_bytes(tok->slice.subspan(1));
    auto value = parse_primitive_plain(lexer, resolve, context, ParseFlags::ANY, depth);
    if (value) {
      dict.insert(std::move(key), std::move(*value));
      continue;
    }
    if (is_eof_error(value.error())) {
      end_after_unfinished_stream(lexer);
      return dict;
    }
    // Skip the value's first token; the key is dropped.
    if (!lexer_next(lexer)) return dict;
  }
}

PdfResult<std::vector<std::uint8_t>> decrypt_if_encrypted(const ParseContext* context,
                                                          std::vector<std::uint8_t> bytes) {
  if (context == nullptr || context->decryptor == nullptr) return bytes;
  auto plain = context->decryptor->decrypt_object(context->id, bytes);
  if (!plain) return pdf_fail(std::move(plain.error()));
  // The plaintext is a part of the buffer: move it to the front.
  if (plain->empty()) return std::vector<std::uint8_t>{};
  const auto offset = static_cast<std::size_t>(plain->data() - bytes.data());
  const std::size_t n = plain->size();
  if (offset != 0) std::copy(bytes.begin() + offset, bytes.begin() + offset + n, bytes.begin());
  bytes.resize(n);
  return bytes;
}

}  // namespace ofd::pdf
