// The scalar readers resolve once and no more: a value stored as a
// reference to a reference is malformed, and refusing it (found
// "Reference") is what the records built on these readers expect. Only the
// container readers follow chains, and only within kMaxReferenceChain.
#include "pdf/object/read_scalar.h"

#include <fmt/format.h>

#include "pdf/limits.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Above 2^24 not every integer has a float of its own: 16777217 lies halfway between two floats
// and becomes 16777216.
float integer_to_f32(std::int32_t i) {
  return static_cast<float>(i);  // nearest, ties to even
}

}  // namespace

// The result may itself be a Reference. Callers rely on their own kind check to refuse it, which
// is why any kind is let through here.
PdfResult<Primitive> resolve_once(Primitive value, ObjectResolver& resolver) {
  if (const auto* r = value.get_if<PlainRef>()) return resolver.resolve_object(*r, ParseFlags::ANY);
  return value;
}

// Avoids a copy when the value is direct: the pointer then leads to `value` itself, otherwise to
// `storage`. Both must outlive the use of the result, and `storage` is written only after a
// reference has resolved.
PdfResult<const Primitive*> resolve_once_borrowed(const Primitive& value, ObjectResolver& resolver,
                                                  Primitive& storage) {
  const auto* r = value.get_if<PlainRef>();
  if (r == nullptr) return &value;
  auto resolved = resolver.resolve_object(*r, ParseFlags::ANY);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  storage = std::move(*resolved);
  return &storage;
}

// `hops` counts the references already resolved. If the limit were 3, a value found after three
// hops would be returned, while a fourth reference would fail. The bound also ends a cycle, where
// references lead back to one another.
PdfResult<Primitive> follow_reference_chain(Primitive value, ObjectResolver& resolver) {
  for (std::size_t hops = 0; const auto* r = value.get_if<PlainRef>(); ++hops) {
    if (hops == kMaxReferenceChain) {
      return pdf_fail(E::Other{fmt::format("reference chain longer than {} hops (kMaxReferenceChain)",
                                           kMaxReferenceChain)});
    }
    auto next = resolver.resolve_object(*r, ParseFlags::ANY);
    if (!next) return pdf_fail(std::move(next.error()));
    // This overwrites what `r` points into, so `r` must not be used past this line; the loop
    // condition fetches it afresh.
    value = std::move(*next);
  }
  return value;
}

// Follows the whole chain before converting, so the error for a wrong kind describes the final
// value and not a reference on the way to it.
PdfResult<Dictionary> read_dictionary(Primitive value, ObjectResolver& resolver) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_into_dictionary(std::move(*v));
}

// Only a stream will do; a plain dictionary at the end of the chain is refused.
PdfResult<PdfStream> read_pdf_stream(Primitive value, ObjectResolver& resolver) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (auto* s = v->get_if<PdfStream>()) return std::move(*s);
  return pdf_fail(unexpected_primitive("Stream", *v));
}

// A direct string is moved out without touching the resolver.
PdfResult<PdfString> read_pdf_string(Primitive value, ObjectResolver& resolver) {
  if (auto* s = value.get_if<PdfString>()) return std::move(*s);
  const auto* r = value.get_if<PlainRef>();
  if (r == nullptr) return pdf_fail(unexpected_primitive("String", value));
  auto resolved = resolver.resolve_object(*r, ParseFlags::ANY);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  // A second reference gets the Reference error here, where the other scalar readers report a
  // mismatch of kinds.
  if (resolved->get_if<PlainRef>() != nullptr) return pdf_fail(E::Reference{});
  return primitive_into_string(std::move(*resolved));
}

PdfResult<bool> read_bool(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_as_bool(*v);
}

// No conversion from reals: 3.0 is refused just as a name would be, because only the integer kind
// is accepted.
PdfResult<std::int32_t> read_i32(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_as_integer(*v);
}

PdfResult<std::uint32_t> read_u32(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_as_u32(*v);
}

PdfResult<std::size_t> read_usize(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_as_usize(*v);
}

// Accepts integers and reals alike, so 12 and 12.0 both read as 12.0.
PdfResult<float> read_f32(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_as_number(*v);
}

PdfResult<bool> primitive_as_bool(const Primitive& p) {
  if (const auto* b = p.get_if<bool>()) return *b;
  return pdf_fail(unexpected_primitive("Boolean", p));
}

PdfResult<std::int32_t> primitive_as_integer(const Primitive& p) {
  if (const auto* i = p.get_if<std::int32_t>()) return *i;
  return pdf_fail(unexpected_primitive("Integer", p));
}

// The span borrows the array inside `p`: it must not outlive `p`, so do not pass a temporary and
// keep the result.
PdfResult<std::span<const Primitive>> primitive_as_array(const Primitive& p) {
  if (const auto* a = p.get_if<Array>()) return std::span<const Primitive>(*a);
  return pdf_fail(unexpected_primitive("Array", p));
}

PdfResult<float> primitive_as_number(const Primitive& p) {
  if (auto n = primitive_as_number_opt(p)) return *n;
  return pdf_fail(unexpected_primitive("Number", p));
}

// The lenient twin of primitive_as_bool, for callers to whom a wrong kind means absent. Nothing is
// resolved, so a reference to a boolean also gives none.
std::optional<bool> primitive_bool_or_none(const Primitive& p) {
  if (const auto* b = p.get_if<bool>()) return *b;
  return std::nullopt;
}

// The view refers to text held by the name inside `p`, so `p` has to stay alive and unchanged
// while it is used.
std::optional<std::string_view> primitive_name_or_none(const Primitive& p) {
  if (const auto* n = p.get_if<Name>()) return n->text();
  return std::nullopt;
}

const PdfString* primitive_string_or_none(const Primitive& p) {
  return p.get_if<PdfString>();
}

// `p` is the function's own copy, so its array can be moved out. Callers that no longer need their
// value should move it in to spare a deep copy.
std::optional<Array> primitive_into_array_opt(Primitive p) {
  if (auto* a = p.get_if<Array>()) return std::move(*a);
  return std::nullopt;
}

std::optional<PdfString> primitive_into_string_opt(Primitive p) {
  if (auto* s = p.get_if<PdfString>()) return std::move(*s);
  return std::nullopt;
}

const PdfString* primitive_as_string_opt(const Primitive& p) {
  return p.get_if<PdfString>();
}

std::optional<float> primitive_into_number_opt(Primitive p) {
  return primitive_as_number_opt(p);
}

// The one place that decides what counts as a number: an integer, rounded if need be, or a real.
// Booleans and references give none, and primitive_as_number turns that none into its error.
std::optional<float> primitive_as_number_opt(const Primitive& p) {
  if (const auto* i = p.get_if<std::int32_t>()) return integer_to_f32(*i);
  if (const auto* f = p.get_if<float>()) return *f;
  return std::nullopt;
}

const Dictionary* primitive_as_dictionary_opt(const Primitive& p) {
  return p.get_if<Dictionary>();
}

// What counts as a name is decided by primitive_into_text; its error is discarded, so the caller
// cannot tell why there is no text.
std::optional<std::string> primitive_into_name_opt(Primitive p) {
  auto text = primitive_into_text(std::move(p));
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<Primitive> dictionary_insert(Dictionary& dict, std::string_view key, Primitive value) {
  return dict.insert(Name(key), std::move(value));
}

// Tests the key only; the value under it is not looked at or resolved.
bool dictionary_contains_key(const Dictionary& dict, std::string_view key) {
  return dict.contains(key);
}

}  // namespace ofd::pdf
