// Object parser: from the tokens at a lexer's position to one Primitive.
//
// One algorithm serves every caller; what differs is the resolver, asked
// for exactly one thing: the value of a stream's Length when that is a
// reference. An empty resolver refuses with Reference (the ToUnicode CMap
// reader, the repair scan, trailers, content streams).
//
// The parser is tolerant inside containers and strict at the object's own
// first tokens:
//   - an array or dictionary that runs into the end of the data ends there
//     with what was read, and a bad element or value is skipped one token
//     at a time instead of failing the whole object;
//   - failures of the object's first tokens, number conversions, string
//     readers, decryption and stream framing are returned (mostly wrapped
//     in Try with the catch site), with the lexer put back where the object
//     began.
//
// Depth: every array or dictionary takes one from the budget for its
// contents; a container met with a budget of 0 is MaxDepth. Inside a
// container that error is absorbed like any other (the "[" or "<<" is
// skipped and its contents join the enclosing container).
//
// Without a ParseContext strings stay as read and a dictionary followed by
// "stream" is refused; with one, strings are decrypted for the context's
// object and streams are framed (their data is located, never copied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/lexer.h"
#include "pdf/core/object_decryption.h"
#include "pdf/core/parse_flags.h"
#include "pdf/core/primitive.h"
#include "pdf/limits.h"

namespace ofd::pdf {

// What the parser knows about the indirect object it is reading.
struct ParseContext {
  PlainRef id;                           // the object's number and generation
  const ObjectDecryption* decryptor = nullptr;  // the file's, when it is encrypted
};

// Resolves a reference (with the kinds allowed); empty = cannot resolve.
using ResolveObjectFn = std::function<PdfResult<Primitive>(PlainRef, ParseFlags)>;

// One object from the lexer's position. On success the lexer stands just
// after it (after "R", after the first token of an integer, after the whole
// token of a real number, after ")" ">" "]" ">>" or "endstream"); on
// failure where it stood at the call.
PdfResult<Primitive> parse_primitive_plain(Lexer& lexer, const ResolveObjectFn& resolve,
                                           const ParseContext* context, ParseFlags flags,
                                           unsigned depth);

// Dictionary entries up to and including ">>", the "<<" already consumed.
// Ends quietly at the end of the data; stray tokens between entries are
// ignored; a repeated key keeps its place and takes the later value.
PdfResult<Dictionary> parse_dictionary_plain(Lexer& lexer, const ResolveObjectFn& resolve,
                                             const ParseContext* context, unsigned depth);

// With the lexer before the keyword "stream": locates the data and the
// "endstream" after it and takes the dictionary over as the stream's info.
// A Length that is right costs one look-ahead; one that is wrong or absent
// falls back to the scan of find_endstream.
PdfResult<PdfStream> parse_stream_body_plain(Dictionary dict, Lexer& lexer, PlainRef id,
                                             const ResolveObjectFn& resolve);

// Bytes from the position to the first following "endstream", less one
// line end (CR LF, LF or CR) right before it; the position does not move.
// Eof when no "endstream" follows.
PdfResult<std::size_t> find_endstream(const Lexer& lexer);

// The bytes decrypted for the context's object when it carries a
// decryption; otherwise unchanged.
PdfResult<std::vector<std::uint8_t>> decrypt_if_encrypted(const ParseContext* context,
                                                          std::vector<std::uint8_t> bytes);

}  // namespace ofd::pdf
