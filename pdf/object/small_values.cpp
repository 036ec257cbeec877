/*
 * Converts names, small integers and four-number arrays into the value types that records embed.
 * The name readers share one path: find_member gives an index into a constant table,
 * read_name_enum turns a miss into an error, and read_enum casts the index to the enumeration.
 * Table order is therefore part of the result. Only read_rectangle takes a resolver; the other
 * readers judge the value exactly as handed to them.
 */
#include "pdf/object/small_values.h"

#include <array>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Positions must equal the enumerator values: "Saturation" is at index 2 and is cast to
// RenderingIntent::Saturation = 2. Reordering a table silently changes what a name means.
constexpr std::array<std::string_view, 4> kRenderingIntents{
    "AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};
constexpr std::array<std::string_view, 5> kCounters{"D", "r", "R", "a", "A"};
constexpr std::array<std::string_view, 3> kTrapped{"True", "False", "Unknown"};
// The length must stay equal to StructType::kCustom. The last index is 49, so 50 is free to mean
// Custom; a 51st name would collide with it. Too few names for the declared size would leave empty
// entries that match an empty name.
constexpr std::array<std::string_view, 50> kStructTypes{
    "Document", "Part",  "Art",       "Sect",      "Div",      "BlockQuote", "Caption", "TOC",
    "TOCI",     "Index", "NonStruct", "Private",   "Book",     "P",          "H",       "H1",
    "H2",       "H3",    "H4",        "H5",        "H6",       "L",          "LI",      "Lbl",
    "LBody",    "Table", "TR",        "TH",        "TD",       "THead",      "TBody",   "TFoot",
    "Span",     "Quote", "Note",      "Reference", "BibEntry", "Code",       "Link",    "Annot",
    "Ruby",     "RB",    "RT",        "RP",        "Warichu",  "WT",         "WP",      "Figure",
    "Formula",  "Form"};

std::optional<std::size_t> find_member(std::string_view name,
                                       std::span<const std::string_view> members) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].size() == name.size() && members[i] == name) return i;
  }
  return std::nullopt;
}

// The cast is unchecked. It holds because the index is below N and each enumeration used here
// numbers its members from 0 without gaps, in table order.
template <class Enum, std::size_t N>
PdfResult<Enum> read_enum(const Primitive& value, const std::array<std::string_view, N>& members,
                          std::string_view enum_name) {
  auto i = read_name_enum(value, members, enum_name);
  if (!i) return pdf_fail(std::move(i.error()));
  return static_cast<Enum>(*i);
}

}  // namespace

std::span<const std::string_view> standard_struct_type_names() {
  return kStructTypes;
}

PdfResult<std::size_t> read_name_enum(const Primitive& value,
                                      std::span<const std::string_view> members,
                                      std::string_view enum_name) {
  const auto* n = value.get_if<Name>();
  if (n == nullptr) return pdf_fail(unexpected_primitive("Name", value));
  if (auto i = find_member(n->text(), members)) return *i;
  return pdf_fail(E::UnknownVariant{std::string(enum_name), n->str()});
}

PdfResult<Rectangle> read_rectangle(Primitive value, ObjectResolver& resolver) {
  auto resolved = resolve_once(std::move(value), resolver);
  if (!resolved) return pdf_fail(std::move(resolved.error()));
  // Stored back into the parameter so that the array pointer taken next stays valid until the
  // return.
  value = std::move(*resolved);
  auto* a = value.get_if<Array>();
  if (a == nullptr) return pdf_fail(unexpected_primitive("Array", value));
  // Checked before any item is moved out, because the message prints the whole array. [0 0 612]
  // fails here, while [0 0 612 792] gives {0, 0, 612, 792}.
  if (a->size() != 4) return pdf_fail(E::Other{"len != 4 " + fmt_debug_primitives(*a)});
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = read_f32(std::move((*a)[i]), resolver);
    if (!n) return pdf_fail(std::move(n.error()));
    v[i] = *n;
  }
  return Rectangle{v[0], v[1], v[2], v[3]};
}

PdfResult<RenderingIntent> read_rendering_intent(Primitive value) {
  return read_enum<RenderingIntent>(value, kRenderingIntents, "RenderingIntent");
}

PdfResult<Counter> read_counter(Primitive value) {
  return read_enum<Counter>(value, kCounters, "Counter");
}

PdfResult<Trapped> read_trapped(Primitive value) {
  return read_enum<Trapped>(value, kTrapped, "Trapped");
}

namespace {

template <class Style>
PdfResult<Style> read_line_style(const Primitive& value, std::string_view enum_name) {
  const auto* n = value.get_if<std::int32_t>();
  if (n == nullptr) return pdf_fail(unexpected_primitive("Integer", value));
  // The bounds keep the cast within the three enumerators that both styles have: 1 is Round in
  // either, and 3 fails with "3" as the unknown name.
  if (*n < 0 || *n > 2)
    return pdf_fail(E::UnknownVariant{std::string(enum_name), std::to_string(*n)});
  return static_cast<Style>(*n);
}

}  // namespace

PdfResult<LineCap> read_line_cap(Primitive value) {
  return read_line_style<LineCap>(value, "LineCap");
}

PdfResult<LineJoin> read_line_join(Primitive value) {
  return read_line_style<LineJoin>(value, "LineJoin");
}

// The name /P gives {13, ""}, its index in the table, and /Chapter gives {50, "Chapter"}. Only an
// unknown name becomes Custom; a value that is no name still fails with the error from
// read_name_enum.
PdfResult<StructType> read_struct_type(Primitive value) {
  auto i = read_name_enum(value, kStructTypes, "StructType");
  if (i) return StructType{static_cast<std::uint8_t>(*i), {}};
  if (const auto* unknown = i.error().get_if<E::UnknownVariant>()) {
    return StructType{StructType::kCustom, unknown->name};
  }
  return pdf_fail(std::move(i.error()));
}

// For callers that already hold the text: a miss is an empty optional and not an error.
std::optional<RenderingIntent> rendering_intent_from_name(std::string_view text) {
  if (auto i = find_member(text, kRenderingIntents)) return static_cast<RenderingIntent>(*i);
  return std::nullopt;
}

}  // namespace ofd::pdf
