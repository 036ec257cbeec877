// The object parser over an ObjectResolver: the entry points every file
// layer caller uses (indirect objects, object-stream members, trailers,
// cross-reference streams, content operands).
//
// It is the reader core's one grammar (pdf/core/object_parser.h), handed a
// resolver instead of a bare function. Two instances differ in exactly two
// points:
//   - resolving (parse_*): a stream whose /Length is a reference gets it
//     from the resolver (kinds INTEGER), and "endobj" may be missing when the
//     resolver's accept_missing_endobj is set;
//   - non-resolving (parse_*_no_resolve): an indirect /Length fails with
//     Reference, and "endobj" is always required.
//
// Positions: on success the lexer stands after what was read; a failed
// parse_primitive puts it back where it stood. Indirect objects leave it
// after "endobj", or right after the body when a missing one is tolerated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "pdf/core/error.h"
#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"
#include "pdf/core/parse_flags.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

PdfResult<Primitive> parse_primitive(Lexer& lexer, ObjectResolver& resolver,
                                     const ParseContext* context, ParseFlags flags,
                                     unsigned depth = kParseDepth);
// After "<<": the entries up to and including ">>".
PdfResult<Dictionary> parse_dictionary(Lexer& lexer, ObjectResolver& resolver,
                                       const ParseContext* context, unsigned depth = kParseDepth);
// Before the keyword "stream": the stream of object `id` with `dict` as its
// info; the lexer ends after "endstream".
PdfResult<PdfStream> parse_stream_body(Dictionary dict, Lexer& lexer, ObjectResolver& resolver,
                                       PlainRef id);
// "<<" dictionary ">>" "stream" ... "endstream" for the context's object;
// strings of the dictionary are never decrypted.
PdfResult<PdfStream> parse_stream_with_lexer(Lexer& lexer, ObjectResolver& resolver,
                                             const ParseContext& context);

// "N G obj" alone: the two numbers; the lexer stands after "obj". Fails
// when the tokens there are no such header.
PdfResult<PlainRef> parse_object_header(Lexer& lexer);

// "N G obj" value "endobj": the numbers read from the header (not compared
// with any number the caller looked for) and the value. An empty body
// ("N G obj endobj") is Null.
PdfResult<std::pair<PlainRef, Primitive>> parse_indirect_object(Lexer& lexer,
                                                                ObjectResolver& resolver,
                                                                const ObjectDecryption* decryptor,
                                                                ParseFlags flags);
// The same for an object that must be a stream (cross-reference streams).
PdfResult<std::pair<PlainRef, PdfStream>> parse_indirect_stream(Lexer& lexer,
                                                                ObjectResolver& resolver,
                                                                const ObjectDecryption* decryptor);

PdfResult<Primitive> parse_primitive_no_resolve(Lexer& lexer, const ParseContext* context,
                                                ParseFlags flags, unsigned depth = kParseDepth);
PdfResult<Dictionary> parse_dictionary_no_resolve(Lexer& lexer, const ParseContext* context,
                                                  unsigned depth = kParseDepth);
PdfResult<PdfStream> parse_stream_body_no_resolve(Dictionary dict, Lexer& lexer, PlainRef id);
PdfResult<std::pair<PlainRef, Primitive>> parse_indirect_object_no_resolve(
    Lexer& lexer, const ObjectDecryption* decryptor, ParseFlags flags);

// Token conversions: an optional "+" then decimal digits (usize: 64 bits,
// u32: 32 bits), or decimal text to the nearest float. Failures are Parse
// (or Encoding for bytes that are not UTF-8).
PdfResult<std::uint64_t> parse_usize(const Substr& token);
PdfResult<std::uint32_t> parse_u32(const Substr& token);
PdfResult<float> parse_f32(const Substr& token);

// From the position, the bytes up to the first occurrence of `pattern`; the
// lexer moves past the occurrence. Not found: none, the lexer at the end. At
// or past the end already: none, the position unchanged.
std::optional<Substr> lexer_seek_forward(Lexer& lexer, std::span<const std::uint8_t> pattern);

}  // namespace ofd::pdf
