// The smallest readers: one Primitive to a scalar, a dictionary, a stream
// or a string, plus the accessors that only look at a value's kind.
//
// Every reader takes the value over and the resolver, and returns the value
// or a PdfReadError. A refused kind is UnexpectedPrimitive {the reader's
// expected label, the kind name found}.
//
// How references are followed differs on purpose, and callers rely on it:
//   - read_dictionary and read_pdf_stream follow a whole chain of objects
//     whose body is a reference, up to kMaxReferenceChain hops;
//   - the scalar readers and read_pdf_string resolve once: a reference to a
//     reference is refused (found "Reference"; read_pdf_string: Reference);
//   - the primitive_as_* accessors, the "or none" views and the *_opt
//     accessors never resolve.
// A resolved Null is refused like any other kind; no reader here produces
// NullRef itself (the resolver's NullRef and FreeObject pass unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// The value with every whole-value reference resolved (kinds ANY); past
// kMaxReferenceChain hops Other "reference chain longer than 32 hops
// (kMaxReferenceChain)". Used by every reader that follows chains.
PdfResult<Primitive> follow_reference_chain(Primitive value, ObjectResolver& resolver);

// A Reference resolved once (kinds ANY); any other value as it is.
PdfResult<Primitive> resolve_once(Primitive value, ObjectResolver& resolver);
// The same without taking the value: a direct value is handed back as it
// is, a resolved one is kept in `storage` (for the elements of arrays read
// in place).
PdfResult<const Primitive*> resolve_once_borrowed(const Primitive& value, ObjectResolver& resolver,
                                                  Primitive& storage);

// A Dictionary (a Stream is refused).
PdfResult<Dictionary> read_dictionary(Primitive value, ObjectResolver& resolver);
// A Stream.
PdfResult<PdfStream> read_pdf_stream(Primitive value, ObjectResolver& resolver);
// A String; a reference is resolved once and a second reference fails with
// Reference.
PdfResult<PdfString> read_pdf_string(Primitive value, ObjectResolver& resolver);

PdfResult<bool> read_bool(Primitive value, ObjectResolver& resolver);
PdfResult<std::int32_t> read_i32(Primitive value, ObjectResolver& resolver);
// Non-negative integers; a negative one is Other "negative integer".
PdfResult<std::uint32_t> read_u32(Primitive value, ObjectResolver& resolver);
PdfResult<std::size_t> read_usize(Primitive value, ObjectResolver& resolver);
// An Integer (to the nearest float) or a Number.
PdfResult<float> read_f32(Primitive value, ObjectResolver& resolver);

// Kind accessors (borrowed, never resolving).
PdfResult<bool> primitive_as_bool(const Primitive& p);
PdfResult<std::int32_t> primitive_as_integer(const Primitive& p);
PdfResult<std::span<const Primitive>> primitive_as_array(const Primitive& p);
PdfResult<float> primitive_as_number(const Primitive& p);

// "Or none" views: the accessor's answer for their kind, none otherwise.
std::optional<bool> primitive_bool_or_none(const Primitive& p);
std::optional<std::string_view> primitive_name_or_none(const Primitive& p);
const PdfString* primitive_string_or_none(const Primitive& p);

// Optional accessors: present when the kind matches, never an error.
std::optional<Array> primitive_into_array_opt(Primitive p);
std::optional<PdfString> primitive_into_string_opt(Primitive p);
const PdfString* primitive_as_string_opt(const Primitive& p);
std::optional<float> primitive_into_number_opt(Primitive p);
std::optional<float> primitive_as_number_opt(const Primitive& p);
const Dictionary* primitive_as_dictionary_opt(const Primitive& p);
// A Name's text or a String decoded to text (primitive_into_text).
std::optional<std::string> primitive_into_name_opt(Primitive p);

// Inserts or replaces (a present key keeps its place); the old value.
std::optional<Primitive> dictionary_insert(Dictionary& dict, std::string_view key, Primitive value);
// Whether a key equals `key` byte for byte.
bool dictionary_contains_key(const Dictionary& dict, std::string_view key);

}  // namespace ofd::pdf
