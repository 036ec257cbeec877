// The resolving parser is the core grammar with the resolver's
// resolve_object as its one callback; the non-resolving one passes no
// callback at all, which the core grammar answers with Reference. What is
// written here is only the framing that needs the resolver's options:
// indirect objects and stand-alone streams.
#include "pdf/object/parse_object.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <string_view>

#include "pdf/core/text.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// The callback holds the resolver by reference and must not outlive it. The callers here build it
// for a single parse call, and the temporary lives until that call returns.
ResolveObjectFn resolve_fn(ObjectResolver& resolver) {
  return [&resolver](PlainRef ref, ParseFlags flags) {
    return resolver.resolve_object(ref, flags);
  };
}

// Returns a reference, so the empty callback has to be static; a local one would be gone before
// the parser used it.
const ResolveObjectFn& no_resolve_fn() {
  static const ResolveObjectFn none;
  return none;
}

// The body of an indirect object: "endobj" straight after the header is an
// empty object, read as null (written by some producers for deleted
// objects); anything else is one primitive.
PdfResult<Primitive> parse_body(Lexer& lexer, const ResolveObjectFn& resolve,
                                const ParseContext& context, ParseFlags flags) {
  // The token is only looked at: endobj must remain for parse_indirect to expect, and any other
  // token begins the primitive parsed below. A failure here is not returned, so the primitive
  // parser meets the same input and gives its own result.
  auto next = lexer_next_token(lexer);
  if (next && next->first.equals("endobj")) {
    // An empty object counts as null, so it is refused when the caller's flags do not admit null.
    if (!flags.contains(ParseFlags::NULL_)) {
      return pdf_fail(E::PrimitiveNotAllowed{flags, ParseFlags::NULL_});
    }
    return Primitive();
  }
  return parse_primitive_plain(lexer, resolve, &context, flags, kParseDepth);
}

// Shared by the resolving and non-resolving entry points, which differ in the callback and in
// whether endobj may be missing. The header has to be parsed first, because the object's own
// reference goes into the context, beside the decryptor, that the body is parsed with.
PdfResult<std::pair<PlainRef, Primitive>> parse_indirect(Lexer& lexer,
                                                         const ResolveObjectFn& resolve,
                                                         bool accept_missing_endobj,
                                                         const ObjectDecryption* decryptor,
                                                         ParseFlags flags) {
  auto ref = parse_object_header(lexer);
  if (!ref) return pdf_fail(std::move(ref.error()));
  const ParseContext context{*ref, decryptor};
  auto body = parse_body(lexer, resolve, context, flags);
  if (!body) return pdf_fail(pdf_try(std::move(body.error())));
  // Saved before endobj is expected, since that check may move past a token that is something
  // else. In "5 0 obj true 6 0 obj" the lexer goes back to just after true, so the next read
  // starts at 6 and not at 0.
  const std::size_t after_body = lexer.pos();
  if (auto end = lexer_expect(lexer, "endobj"); !end) {
    if (!accept_missing_endobj) return pdf_fail(pdf_try(std::move(end.error())));
    // Tolerated: the next object's header usually follows directly.
    lexer_set_pos(lexer, after_body);
  }
  return std::pair{*ref, std::move(*body)};
}

}  // namespace

PdfResult<PlainRef> parse_object_header(Lexer& lexer) {
  PlainRef ref;
  // Fills id and then gen, in the order they stand in the file: "7 0 obj" gives id 7 and gen 0.
  // Either number failing to parse ends the read before obj is expected.
  for (std::uint64_t* number : {&ref.id, &ref.gen}) {
    auto token = lexer_next(lexer);
    if (!token) return pdf_fail(pdf_try(std::move(token.error())));
    auto value = parse_usize(*token);
    if (!value) return pdf_fail(std::move(value.error()));
    *number = *value;
  }
  if (auto obj = lexer_expect(lexer, "obj"); !obj) return pdf_fail(std::move(obj.error()));
  return ref;
}

PdfResult<Primitive> parse_primitive(Lexer& lexer, ObjectResolver& resolver,
                                     const ParseContext* context, ParseFlags flags,
                                     unsigned depth) {
  return parse_primitive_plain(lexer, resolve_fn(resolver), context, flags, depth);
}

PdfResult<Dictionary> parse_dictionary(Lexer& lexer, ObjectResolver& resolver,
                                       const ParseContext* context, unsigned depth) {
  return parse_dictionary_plain(lexer, resolve_fn(resolver), context, depth);
}

PdfResult<PdfStream> parse_stream_body(Dictionary dict, Lexer& lexer, ObjectResolver& resolver,
                                       PlainRef id) {
  return parse_stream_body_plain(std::move(dict), lexer, id, resolve_fn(resolver));
}

// Expects the lexer at the opening "<<" of the stream's dictionary, after any object header. The
// reference in context is passed on to the stream body as its id.
PdfResult<PdfStream> parse_stream_with_lexer(Lexer& lexer, ObjectResolver& resolver,
                                             const ParseContext& context) {
  auto open = lexer_next(lexer);
  if (!open) return pdf_fail(pdf_try(std::move(open.error())));
  if (!open->equals("<<")) return pdf_fail(E::UnexpectedPrimitive{"Stream", "something else"});
  auto dict = parse_dictionary(lexer, resolver, nullptr, kParseDepth);
  if (!dict) return pdf_fail(pdf_try(std::move(dict.error())));
  auto next = lexer_next_token(lexer);
  // Input that ends right after the dictionary is not reported as a lexer error: it falls through
  // to the next test and becomes "Dictionary" found where "Stream" was expected. Other lexer
  // errors are passed up.
  if (!next && !is_eof_error(next.error())) return pdf_fail(pdf_try(std::move(next.error())));
  // The test of next has to come first, as next->first may not be read when the lookahead failed.
  if (!next || !next->first.equals("stream")) {
    return pdf_fail(E::UnexpectedPrimitive{"Stream", "Dictionary"});
  }
  auto stream = parse_stream_body(std::move(*dict), lexer, resolver, context.id);
  if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
  return stream;
}

PdfResult<std::pair<PlainRef, Primitive>> parse_indirect_object(Lexer& lexer,
                                                                ObjectResolver& resolver,
                                                                const ObjectDecryption* decryptor,
                                                                ParseFlags flags) {
  return parse_indirect(lexer, resolve_fn(resolver), resolver.parse_options().accept_missing_endobj,
                        decryptor, flags);
}

PdfResult<std::pair<PlainRef, PdfStream>> parse_indirect_stream(Lexer& lexer,
                                                                ObjectResolver& resolver,
                                                                const ObjectDecryption* decryptor) {
  auto ref = parse_object_header(lexer);
  if (!ref) return pdf_fail(std::move(ref.error()));
  const ParseContext context{*ref, decryptor};
  auto stream = parse_stream_with_lexer(lexer, resolver, context);
  if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
  // The closing endobj is required here whatever the resolver's accept_missing_endobj says; that
  // option is read only by parse_indirect_object.
  if (auto end = lexer_expect(lexer, "endobj"); !end) {
    return pdf_fail(pdf_try(std::move(end.error())));
  }
  return std::pair{*ref, std::move(*stream)};
}

PdfResult<Primitive> parse_primitive_no_resolve(Lexer& lexer, const ParseContext* context,
                                                ParseFlags flags, unsigned depth) {
  return parse_primitive_plain(lexer, no_resolve_fn(), context, flags, depth);
}

PdfResult<Dictionary> parse_dictionary_no_resolve(Lexer& lexer, const ParseContext* context,
                                                  unsigned depth) {
  return parse_dictionary_plain(lexer, no_resolve_fn(), context, depth);
}

PdfResult<PdfStream> parse_stream_body_no_resolve(Dictionary dict, Lexer& lexer, PlainRef id) {
  return parse_stream_body_plain(std::move(dict), lexer, id, no_resolve_fn());
}

PdfResult<std::pair<PlainRef, Primitive>> parse_indirect_object_no_resolve(
    Lexer& lexer, const ObjectDecryption* decryptor, ParseFlags flags) {
  // With no resolver there are no parse options to ask, so the tolerance is fixed to false and a
  // missing endobj is an error.
  return parse_indirect(lexer, no_resolve_fn(), false, decryptor, flags);
}

PdfResult<std::uint64_t> parse_usize(const Substr& token) {
  return lexeme_to_u64(token);
}

PdfResult<std::uint32_t> parse_u32(const Substr& token) {
  auto wide = lexeme_to_u64(token);
  if (!wide) return pdf_fail(std::move(wide.error()));
  // Parsed as 64 bits first so that the range can be tested: 4294967296 is refused as an overflow,
  // where a direct cast would give 0. Text that is no valid number has already failed above with
  // its own error.
  if (*wide > std::numeric_limits<std::uint32_t>::max()) {
    return pdf_fail(error_from_parse_int(NumberParseFailure::IntPosOverflow));
  }
  return static_cast<std::uint32_t>(*wide);
}

PdfResult<float> parse_f32(const Substr& token) {
  // Checked before any number parsing, so bytes that are not UTF-8 get their own error and not
  // FloatInvalid.
  if (auto bad = check_utf8(token.slice)) return pdf_fail(error_from_utf8(*bad));
  std::string_view text = token.as_chars();
  if (text.empty()) return pdf_fail(E::Parse{NumberParseFailure::FloatEmpty});
  // std::from_chars accepts a leading minus but no plus, so the plus is dropped by hand.
  if (text.front() == '+') text.remove_prefix(1);
  float v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole token must be used up: "1.5x" stops at the x and is refused. The empty test catches
  // a lone "+", which has no text left once the sign is gone; there the end pointer equals the
  // start and the first test alone would let it through.
  if (r.ptr != text.data() + text.size() || text.empty()) {
    return pdf_fail(E::Parse{NumberParseFailure::FloatInvalid});
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the float range the nearest value is infinity; below it, zero.
    const bool negative = text.front() == '-';
    const auto digits = text.substr(negative ? 1 : 0);
    const auto first_nonzero = digits.find_first_not_of("0.");
    const bool large = first_nonzero != std::string_view::npos &&
                       first_nonzero < std::min(digits.find('.'), digits.find_first_of("eE"));
    const float mag = large ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -mag : mag;
  }
  if (r.ec != std::errc()) return pdf_fail(E::Parse{NumberParseFailure::FloatInvalid});
  return v;
}

// Returns the bytes from the current position up to the pattern, without the pattern itself, and
// leaves the lexer just after it. A lexer already at the end of its data is left where it is.
std::optional<Substr> lexer_seek_forward(Lexer& lexer, std::span<const std::uint8_t> pattern) {
  const auto data = lexer.data();
  const std::size_t pos = lexer.pos();
  if (pos >= data.size()) return std::nullopt;
  const auto rest = data.subspan(pos);
  const auto hit = std::search(rest.begin(), rest.end(), pattern.begin(), pattern.end());
  // A miss moves the lexer to the end of the data, so a caller that wants to try something else
  // must save the position first. An empty pattern needs its own test, because std::search reports
  // it as a hit at the very start.
  if (hit == rest.end() || pattern.empty()) {
    lexer_set_pos(lexer, data.size());
    return std::nullopt;
  }
  // The hit is relative to rest, so pos is added back. From position 10, a 9-byte pattern found 5
  // bytes on gives the range 10 to 15 and moves the lexer to 24.
  const auto start = static_cast<std::size_t>(hit - rest.begin());
  Substr found = new_substr(lexer, pos, pos + start);
  lexer_set_pos(lexer, pos + start + pattern.size());
  return found;
}

}  // namespace ofd::pdf
