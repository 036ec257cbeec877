// Diagnostic renderings: the structural text of the reader's values, which
// names each value's type or variant and its fields.
//
// Two forms. The compact form is one line (a dictionary inside it still
// spans lines):
//     FromPrimitive { typ: "LZWFlateParams", field: "columns",
//                     source: UnexpectedPrimitive { expected: "Integer", found: "Number" } }
// (shown wrapped here). The multi-line form puts every field, element and
// unnamed value on a line of its own, four spaces deeper than its holder,
// each followed by ",":
//     Some(
//         1.0,
//     )
//
// Building blocks: records "Name { a: 1, b: 2 }", variants with one value
// "Name(v)", lists "[a, b]" ("[]" empty), pairs "(a, b)", optionals "None" /
// "Some(v)", texts in double quotes with \" \\ \t \r \n \0 and \u{hex}
// escapes, floats by fmt_debug_f32, byte ranges "start..end".
//
// These texts reach users inside error messages (the "filter" context of a
// failed decoding, "len != 4 " with an array, ...) and the never-enabled
// diagnostic log; they are a contract like the error texts themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/lexer.h"
#include "pdf/core/parse_flags.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/filter_apply.h"

namespace ofd::pdf {

enum class DebugForm : std::uint8_t { Compact, MultiLine };

// A value's rendering before it is laid out in one of the two forms.
struct DebugNode {
  enum class Shape : std::uint8_t {
    Leaf,     // text written as is (a multi-line leaf is indented line by line)
    Record,   // name { field: value, ... }
    Variant,  // name(value)
    List,     // [a, b]
    Pair,     // (a, b)
  };
  Shape shape = Shape::Leaf;
  std::string text;  // the leaf's text, the record's or variant's name
  std::vector<std::pair<std::string, DebugNode>> children;  // field names empty outside records

  // Declared here and defaulted below the class: a pair holding the node
  // may only be instantiated once the node is complete, which clang (unlike
  // g++) would otherwise try while checking the implicit members.
  DebugNode();
  ~DebugNode();
  DebugNode(const DebugNode&);
  DebugNode(DebugNode&&) noexcept;
  DebugNode& operator=(const DebugNode&);
  DebugNode& operator=(DebugNode&&) noexcept;

  static DebugNode leaf(std::string text);
  static DebugNode record(std::string name, std::vector<std::pair<std::string, DebugNode>> fields);
  static DebugNode variant(std::string name, DebugNode value);
  static DebugNode list(std::vector<DebugNode> elements);
  static DebugNode pair(DebugNode first, DebugNode second);
};
inline DebugNode::DebugNode() = default;
inline DebugNode::~DebugNode() = default;
inline DebugNode::DebugNode(const DebugNode&) = default;
inline DebugNode::DebugNode(DebugNode&&) noexcept = default;
inline DebugNode& DebugNode::operator=(const DebugNode&) = default;
inline DebugNode& DebugNode::operator=(DebugNode&&) noexcept = default;

std::string render_debug(const DebugNode& node, DebugForm form);

// Scalars.
// Shortest text that reads back to the same float, with at least one digit
// after the point (1.0, 0.5); magnitudes of 1e16 and more and non-zero ones
// below 1e-4 in exponent form (1e16, 2.5e-5); NaN, inf, -inf.
std::string fmt_debug_f32(float v);
// In double quotes, with the escapes above.
std::string fmt_debug_text(std::string_view text);

// The nodes of the reader's values (for renderings that nest them).
DebugNode debug_node(const PdfReadError& e);
DebugNode debug_node(const Context& c);
DebugNode debug_node(const PlainRef& r);
DebugNode debug_node(const PdfStream& s);
DebugNode debug_node(const Primitive& p);
DebugNode debug_node(const Substr& s);
DebugNode debug_node(ParseFlags f);
DebugNode debug_node(const DecodeFilter& f);
DebugNode debug_node(float v);
DebugNode debug_node(bool v);
DebugNode debug_node(std::int32_t v);
DebugNode debug_node(std::uint32_t v);
DebugNode debug_node(std::uint8_t v);
DebugNode debug_node(std::uint64_t v);
template <class T>
DebugNode debug_node(const std::vector<T>& list) {
  std::vector<DebugNode> elements;
  elements.reserve(list.size());
  for (const T& e : list) elements.push_back(debug_node(e));
  return DebugNode::list(std::move(elements));
}
template <class T>
DebugNode debug_node(const std::optional<T>& v) {
  if (!v) return DebugNode::leaf("None");
  return DebugNode::variant("Some", debug_node(*v));
}

std::string fmt_debug_pdf_error(const PdfReadError& e, DebugForm form = DebugForm::Compact);
std::string fmt_debug_context(const Context& c, DebugForm form = DebugForm::Compact);
std::string fmt_debug_plain_ref(const PlainRef& r, DebugForm form = DebugForm::Compact);
std::string fmt_debug_stream_storage(const PdfStream& s, DebugForm form = DebugForm::Compact);
std::string fmt_debug_pdf_stream(const PdfStream& s, DebugForm form = DebugForm::Compact);
// "{", a line break, "/Key: value" and a line break per entry (the value in
// its PDF syntax text), "}": the same in both forms.
std::string fmt_debug_dictionary(const Dictionary& d);
std::string fmt_debug_primitive(const Primitive& p, DebugForm form = DebugForm::Compact);
// A bare list of raw values: [Integer(0), Name("Fit")].
std::string fmt_debug_primitives(std::span<const Primitive> list,
                                 DebugForm form = DebugForm::Compact);
std::string fmt_debug_substr(const Substr& s, DebugForm form = DebugForm::Compact);
std::string fmt_debug_parse_flags(ParseFlags f);
std::string fmt_debug_decode_filter(const DecodeFilter& f, DebugForm form = DebugForm::Compact);
template <class T>
std::string fmt_debug_optional(const std::optional<T>& v, DebugForm form = DebugForm::Compact) {
  return render_debug(debug_node(v), form);
}

}  // namespace ofd::pdf
