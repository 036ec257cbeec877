// Every rendering is built as a DebugNode tree first and laid out by one
// printer, so the compact and the multi-line form cannot drift apart and
// each value's rendering is written once.
//
// Floats in plain form are fmt_pdf_number's shortest round-trip text with
// ".0" on whole numbers; only the exponent form is laid out here.
#include "pdf/object/debug_fmt.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

namespace ofd::pdf {

namespace {

using Fields = std::vector<std::pair<std::string, DebugNode>>;

// Strings taken from a value go through here to be quoted; DebugNode::leaf alone prints its text
// raw, which suits numbers and bare names.
DebugNode text_node(std::string_view t) {
  return DebugNode::leaf(fmt_debug_text(t));
}

void append_indent(std::string& out, std::size_t indent) {
  out.append(indent, ' ');
}

// A leaf may hold line breaks (a dictionary); in the multi-line form every
// line after the first takes the enclosing indentation.
void append_leaf(std::string& out, std::string_view text, std::size_t indent, DebugForm form) {
  if (form == DebugForm::Compact) {
    out += text;
    return;
  }
  // Each pass copies one line with its line break, then indents the next. With "a\nb" and indent
  // 4, the first pass finds the break at 1, copies two characters, adds four spaces and sets start
  // to 2; the second finds no break, copies "b" and returns. An empty text ends on the first pass
  // with nothing added.
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    out += text.substr(start, nl == std::string_view::npos ? nl : nl - start + 1);
    if (nl == std::string_view::npos) return;
    append_indent(out, indent);
    start = nl + 1;
  }
}

// Declared ahead because render and render_children call each other.
void render(std::string& out, const DebugNode& n, std::size_t indent, DebugForm form);

// The children between two delimiters: compact "a, b", multi-line one per
// line four spaces deeper, each followed by ",".
void render_children(std::string& out, const DebugNode& n, std::size_t indent, DebugForm form,
                     bool named) {
  if (form == DebugForm::Compact) {
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      if (i) out += ", ";
      // Names are written for records; the children of variants, lists and pairs carry empty
      // names, so their callers pass named as false.
      if (named) out += n.children[i].first + ": ";
      render(out, n.children[i].second, indent, form);
    }
    return;
  }
  // The caller has already written the opening delimiter and will write the closing one. The last
  // child gets its comma and line break too, so the final indent puts the closing delimiter on its
  // own line: a list of 1 and 2 at indent 0 becomes "[", "    1,", "    2,", "]" on four lines.
  out += '\n';
  for (const auto& [name, child] : n.children) {
    append_indent(out, indent + 4);
    if (named) out += name + ": ";
    render(out, child, indent + 4, form);
    out += ",\n";
  }
  append_indent(out, indent);
}

// Appends one node to out, recursing through render_children, so the call depth follows the
// nesting of the tree. The indent is that of the line the node starts on; the caller has already
// written it, and it matters here just for the lines that follow.
void render(std::string& out, const DebugNode& n, std::size_t indent, DebugForm form) {
  switch (n.shape) {
    case DebugNode::Shape::Leaf:
      append_leaf(out, n.text, indent, form);
      return;
    case DebugNode::Shape::Record:
      out += n.text;
      // A record without fields is its bare name, with no empty braces.
      if (n.children.empty()) return;
      // The compact form pads the braces with spaces, as in "PlainRef { id: 3, gen: 0 }". The
      // multi-line form leaves them out because render_children begins with a line break and ends
      // with the indentation.
      out += form == DebugForm::Compact ? " { " : " {";
      render_children(out, n, indent, form, true);
      out += form == DebugForm::Compact ? " }" : "}";
      return;
    case DebugNode::Shape::Variant:
      // DebugNode::variant gives this shape exactly one child, so there is no empty case to
      // handle. Integer 5 is "Integer(5)" when compact, and spreads over three lines otherwise.
      out += n.text + "(";
      render_children(out, n, indent, form, false);
      out += ")";
      return;
    case DebugNode::Shape::List:
      out += "[";
      // Without this test an empty list in the multi-line form would be broken over two lines
      // instead of staying "[]".
      if (!n.children.empty()) render_children(out, n, indent, form, false);
      out += "]";
      return;
    // Like a variant without a name: the two children between plain parentheses.
    case DebugNode::Shape::Pair:
      out += "(";
      render_children(out, n, indent, form, false);
      out += ")";
      return;
  }
}

std::string_view number_failure_kind(NumberParseFailure f) {
  switch (f) {
    case NumberParseFailure::IntEmpty:
      return "ParseIntError { kind: Empty }";
    case NumberParseFailure::IntInvalidDigit:
      return "ParseIntError { kind: InvalidDigit }";
    case NumberParseFailure::IntPosOverflow:
      return "ParseIntError { kind: PosOverflow }";
    case NumberParseFailure::IntNegOverflow:
      return "ParseIntError { kind: NegOverflow }";
    case NumberParseFailure::FloatEmpty:
      return "ParseFloatError { kind: Empty }";
    case NumberParseFailure::FloatInvalid:
      return "ParseFloatError { kind: Invalid }";
  }
  // Reached just for a value outside the enumerators. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point out a newly added one.
  return "ParseIntError";
}

DebugNode utf8_error_node(const Utf8Error& e) {
  return DebugNode::record(
      "Utf8Error",
      {{"valid_up_to", debug_node(static_cast<std::uint64_t>(e.valid_up_to))},
       {"error_len", debug_node(e.error_len)}});
}

// Visitor over the alternatives of PdfReadError. std::visit needs a callable overload for every
// alternative, so a new error kind has to be added here too. Alternatives without data become bare
// leaves and the rest become records whose fields print in the order listed; the names are string
// literals, so renaming a C++ member does not change the output.
struct ErrorNode {
  using K = PdfReadError;
  static DebugNode bare(std::string_view name) { return DebugNode::leaf(std::string(name)); }
  static DebugNode rec(std::string_view name, Fields f) {
    return DebugNode::record(std::string(name), std::move(f));
  }
  static DebugNode u(std::uint64_t v) { return debug_node(v); }
  static DebugNode t(std::string_view s) { return text_node(s); }
  // Follows the box and renders the wrapped error as a full node, so a chain of causes appears
  // nested, outermost first. The box must hold an error, since it is dereferenced directly.
  static DebugNode err(const ErrorBox& b) { return debug_node(*b); }

  // Printed in capitals, unlike the spelling of the alternative.
  DebugNode operator()(const K::Eof&) const { return bare("EOF"); }
  DebugNode operator()(const K::Shared& e) const { return rec("Shared", {{"source", err(e.source)}}); }
  DebugNode operator()(const K::NoOpArg&) const { return bare("NoOpArg"); }
  DebugNode operator()(const K::Parse& e) const {
    // The inner error is ready-made text in a leaf, so its braces stay on one line even in the
    // multi-line form.
    return rec("Parse", {{"source", DebugNode::leaf(std::string(number_failure_kind(e.source)))}});
  }
  DebugNode operator()(const K::Encoding& e) const {
    return rec("Encoding", {{"source", utf8_error_node(e.source)}});
  }
  DebugNode operator()(const K::Bounds& e) const {
    return rec("Bounds", {{"index", u(e.index)}, {"len", u(e.len)}});
  }
  DebugNode operator()(const K::UnexpectedLexeme& e) const {
    return rec("UnexpectedLexeme",
               {{"pos", u(e.pos)}, {"lexeme", t(e.lexeme)}, {"expected", t(e.expected)}});
  }
  DebugNode operator()(const K::UnknownType& e) const {
    return rec("UnknownType",
               {{"pos", u(e.pos)}, {"first_lexeme", t(e.first_lexeme)}, {"rest", t(e.rest)}});
  }
  DebugNode operator()(const K::UnknownVariant& e) const {
    return rec("UnknownVariant", {{"id", t(e.id)}, {"name", t(e.name)}});
  }
  DebugNode operator()(const K::NotFound& e) const { return rec("NotFound", {{"word", t(e.word)}}); }
  DebugNode operator()(const K::Reference&) const { return bare("Reference"); }
  DebugNode operator()(const K::XRefStreamType& e) const {
    return rec("XRefStreamType", {{"found", u(e.found)}});
  }
  DebugNode operator()(const K::ContentReadPastBoundary&) const {
    return bare("ContentReadPastBoundary");
  }
  DebugNode operator()(const K::PrimitiveNotAllowed& e) const {
    return rec("PrimitiveNotAllowed",
               {{"allowed", debug_node(e.allowed)}, {"found", debug_node(e.found)}});
  }
  DebugNode operator()(const K::HexDecode& e) const {
    return rec("HexDecode",
               {{"pos", u(e.pos)},
                {"bytes", DebugNode::list({debug_node(e.bytes[0]), debug_node(e.bytes[1])})}});
  }
  DebugNode operator()(const K::Ascii85TailError&) const { return bare("Ascii85TailError"); }
  DebugNode operator()(const K::IncorrectPredictorType& e) const {
    return rec("IncorrectPredictorType", {{"n", debug_node(e.n)}});
  }
  // The source is a nested error, not text: with NoOpArg as the cause, the compact form ends in
  // "source: NoOpArg }".
  DebugNode operator()(const K::FromPrimitive& e) const {
    return rec("FromPrimitive",
               {{"typ", t(e.typ)}, {"field", t(e.field)}, {"source", err(e.source)}});
  }
  DebugNode operator()(const K::MissingEntry& e) const {
    return rec("MissingEntry", {{"typ", t(e.typ)}, {"field", t(e.field)}});
  }
  DebugNode operator()(const K::KeyValueMismatch& e) const {
    return rec("KeyValueMismatch", {{"key", t(e.key)}, {"value", t(e.value)}, {"found", t(e.found)}});
  }
  DebugNode operator()(const K::WrongDictionaryType& e) const {
    return rec("WrongDictionaryType", {{"expected", t(e.expected)}, {"found", t(e.found)}});
  }
  DebugNode operator()(const K::FreeObject& e) const {
    return rec("FreeObject", {{"obj_nr", u(e.obj_nr)}});
  }
  DebugNode operator()(const K::NullRef& e) const { return rec("NullRef", {{"obj_nr", u(e.obj_nr)}}); }
  DebugNode operator()(const K::UnexpectedPrimitive& e) const {
    return rec("UnexpectedPrimitive", {{"expected", t(e.expected)}, {"found", t(e.found)}});
  }
  DebugNode operator()(const K::ObjStmOutOfBounds& e) const {
    return rec("ObjStmOutOfBounds", {{"index", u(e.index)}, {"max", u(e.max)}});
  }
  DebugNode operator()(const K::PageOutOfBounds& e) const {
    return rec("PageOutOfBounds", {{"page_nr", u(e.page_nr)}, {"max", u(e.max)}});
  }
  DebugNode operator()(const K::PageNotFound& e) const {
    return rec("PageNotFound", {{"page_nr", u(e.page_nr)}});
  }
  DebugNode operator()(const K::UnspecifiedXRefEntry& e) const {
    return rec("UnspecifiedXRefEntry", {{"id", u(e.id)}});
  }
  DebugNode operator()(const K::InvalidPassword&) const { return bare("InvalidPassword"); }
  DebugNode operator()(const K::DecryptionFailure&) const { return bare("DecryptionFailure"); }
  // Here, and in Io below, the source is plain text and therefore quoted, where Shared,
  // FromPrimitive and Try nest a whole error node.
  DebugNode operator()(const K::Jpeg& e) const { return rec("Jpeg", {{"source", t(e.source)}}); }
  DebugNode operator()(const K::Io& e) const { return rec("Io", {{"source", t(e.source)}}); }
  DebugNode operator()(const K::Other& e) const { return rec("Other", {{"msg", t(e.msg)}}); }
  DebugNode operator()(const K::NoneError& e) const {
    return rec("NoneError", {{"file", t(e.file)},
                             {"line", u(e.line)},
                             {"column", u(e.column)},
                             {"context", debug_node(e.context)}});
  }
  // Has the same four leading fields as NoneError, followed by the error that was passed on. Every
  // further Try around an error adds one level of nesting to the rendering.
  DebugNode operator()(const K::Try& e) const {
    return rec("Try", {{"file", t(e.file)},
                       {"line", u(e.line)},
                       {"column", u(e.column)},
                       {"context", debug_node(e.context)},
                       {"source", err(e.source)}});
  }
  DebugNode operator()(const K::PostScriptParse&) const { return bare("PostScriptParse"); }
  DebugNode operator()(const K::PostScriptExec&) const { return bare("PostScriptExec"); }
  DebugNode operator()(const K::Utf16Decode&) const { return bare("Utf16Decode"); }
  DebugNode operator()(const K::Utf8Decode&) const { return bare("Utf8Decode"); }
  DebugNode operator()(const K::CidDecode&) const { return bare("CidDecode"); }
  DebugNode operator()(const K::MaxDepth&) const { return bare("MaxDepth"); }
  DebugNode operator()(const K::RleError&) const { return bare("RleError"); }
  DebugNode operator()(const K::Invalid&) const { return bare("Invalid"); }
  // Holds two errors, each beside its type name, so the tree branches here instead of forming a
  // single chain.
  DebugNode operator()(const K::Either& e) const {
    return rec("Either", {{"left_t", t(e.left_t)},
                          {"left_e", err(e.left_e)},
                          {"right_t", t(e.right_t)},
                          {"right_e", err(e.right_e)}});
  }
};

// Renders where the stream's bytes are, without its dictionary. An InFile stream shows its id and
// its range as "start..end", with the end exclusive; the bytes themselves are not read. A Pending
// stream lists its bytes, one node each, so the multi-line form of a large one has a line per
// byte.
DebugNode storage_node(const PdfStream& s) {
  if (const auto* in_file = std::get_if<PdfStream::InFile>(&s.inner)) {
    return DebugNode::record(
        "InFile", {{"id", debug_node(in_file->id)},
                   {"file_range", DebugNode::leaf(fmt::format("{}..{}", in_file->file_range.start,
                                                              in_file->file_range.end))}});
  }
  const auto& pending = std::get<PdfStream::Pending>(s.inner);
  std::vector<DebugNode> bytes;
  // A Pending stream without a data buffer prints the same empty list as one whose buffer is
  // empty.
  if (pending.data) {
    bytes.reserve(pending.data->size());
    for (const std::uint8_t b : *pending.data) bytes.push_back(debug_node(b));
  }
  return DebugNode::record("Pending", {{"data", DebugNode::list(std::move(bytes))}});
}

// A parameterless typed stream, as the filter parameters hold one: its
// information record is empty and only its raw length is shown.
DebugNode plain_stream_node(const PdfStream& s) {
  // Stays 0 for a Pending stream that has no buffer. For a stream in the file the length is the
  // width of its range: 100..350 gives 250. It counts the bytes as stored, before any filter is
  // undone.
  std::uint64_t len = 0;
  if (const auto* in_file = std::get_if<PdfStream::InFile>(&s.inner)) {
    len = in_file->file_range.end - in_file->file_range.start;
  } else if (const auto& pending = std::get<PdfStream::Pending>(s.inner); pending.data) {
    len = pending.data->size();
  }
  return DebugNode::leaf(fmt::format("Stream info=(), len={}", len));
}

// Shared by LZWDecode and FlateDecode, which carry the same parameter type; the enclosing
// variant's name tells them apart.
DebugNode lzw_flate_node(const LZWFlateParams& p) {
  return DebugNode::record("LZWFlateParams", {{"predictor", debug_node(p.predictor)},
                                              {"n_components", debug_node(p.n_components)},
                                              {"bits_per_component", debug_node(p.bits_per_component)},
                                              {"columns", debug_node(p.columns)},
                                              {"early_change", debug_node(p.early_change)}});
}

// Visitor over the alternatives of DecodeFilter, under the same rule as ErrorNode: each
// alternative needs an overload. Filters shown without parameters are leaves, the others a variant
// around one parameter record.
struct FilterNode {
  using F = DecodeFilter;
  DebugNode operator()(const F::ASCIIHexDecode&) const { return DebugNode::leaf("ASCIIHexDecode"); }
  DebugNode operator()(const F::ASCII85Decode&) const { return DebugNode::leaf("ASCII85Decode"); }
  DebugNode operator()(const F::LZWDecode& f) const {
    return DebugNode::variant("LZWDecode", lzw_flate_node(f.params));
  }
  DebugNode operator()(const F::FlateDecode& f) const {
    return DebugNode::variant("FlateDecode", lzw_flate_node(f.params));
  }
  DebugNode operator()(const F::JPXDecode&) const { return DebugNode::leaf("JPXDecode"); }
  DebugNode operator()(const F::DCTDecode& f) const {
    return DebugNode::variant(
        "DCTDecode", DebugNode::record("DCTDecodeParams",
                                       {{"color_transform", debug_node(f.params.color_transform)}}));
  }
  DebugNode operator()(const F::CCITTFaxDecode& f) const {
    const CCITTFaxDecodeParams& p = f.params;
    return DebugNode::variant(
        "CCITTFaxDecode",
        DebugNode::record("CCITTFaxDecodeParams",
                          {{"k", debug_node(p.k)},
                           {"end_of_line", debug_node(p.end_of_line)},
                           {"encoded_byte_align", debug_node(p.encoded_byte_align)},
                           {"columns", debug_node(p.columns)},
                           {"rows", debug_node(p.rows)},
                           {"end_of_block", debug_node(p.end_of_block)},
                           {"black_is_1", debug_node(p.black_is_1)},
                           {"damaged_rows_before_error", debug_node(p.damaged_rows_before_error)}}));
  }
  DebugNode operator()(const F::JBIG2Decode& f) const {
    // The globals stream may be absent, so it prints as "None" or as "Some(...)" around the short
    // stream summary. The summary keeps the globals' bytes out of the output.
    DebugNode globals = DebugNode::leaf("None");
    if (f.params.globals) globals = DebugNode::variant("Some", plain_stream_node(*f.params.globals));
    return DebugNode::variant("JBIG2Decode",
                              DebugNode::record("JBIG2DecodeParams", {{"globals", std::move(globals)}}));
  }
  DebugNode operator()(const F::Crypt&) const { return DebugNode::leaf("Crypt"); }
  DebugNode operator()(const F::RunLengthDecode&) const { return DebugNode::leaf("RunLengthDecode"); }
};

// Visitor over the kinds of Primitive. Each result is wrapped in the name of its kind, which keeps
// similar values apart: the integer 5 is "Integer(5)" and the float 5 is "Number(5.0)".
struct PrimitiveNode {
  DebugNode operator()(const Null&) const { return DebugNode::leaf("Null"); }
  DebugNode operator()(std::int32_t v) const { return DebugNode::variant("Integer", debug_node(v)); }
  DebugNode operator()(float v) const { return DebugNode::variant("Number", debug_node(v)); }
  DebugNode operator()(bool v) const { return DebugNode::variant("Boolean", debug_node(v)); }
  DebugNode operator()(const PdfString& s) const {
    return DebugNode::variant("String", DebugNode::leaf(fmt_pdf_string(s)));
  }
  DebugNode operator()(const PdfStream& s) const {
    return DebugNode::variant("Stream", debug_node(s));
  }
  DebugNode operator()(const Dictionary& d) const {
    // The dictionary arrives as finished text instead of child nodes. The form therefore has no
    // influence on its inner layout; the multi-line form merely indents its continuation lines
    // through append_leaf.
    return DebugNode::variant("Dictionary", DebugNode::leaf(fmt_debug_dictionary(d)));
  }
  DebugNode operator()(const Array& a) const { return DebugNode::variant("Array", debug_node(a)); }
  DebugNode operator()(const PlainRef& r) const {
    return DebugNode::variant("Reference", debug_node(r));
  }
  DebugNode operator()(const Name& n) const { return DebugNode::variant("Name", text_node(n.text())); }
};

}  // namespace

DebugNode DebugNode::leaf(std::string text) {
  // The shape is left at DebugNode's default, which must be Leaf for render to print the text.
  DebugNode n;
  n.text = std::move(text);
  return n;
}

DebugNode DebugNode::record(std::string name, std::vector<std::pair<std::string, DebugNode>> fields) {
  DebugNode n;
  n.shape = Shape::Record;
  n.text = std::move(name);
  n.children = std::move(fields);
  return n;
}

DebugNode DebugNode::variant(std::string name, DebugNode value) {
  DebugNode n;
  n.shape = Shape::Variant;
  n.text = std::move(name);
  // The child's name stays empty because render does not print names for this shape.
  n.children.emplace_back(std::string(), std::move(value));
  return n;
}

DebugNode DebugNode::list(std::vector<DebugNode> elements) {
  DebugNode n;
  n.shape = Shape::List;
  n.children.reserve(elements.size());
  // Taken by value and moved element by element, so whole subtrees change owner without being
  // copied.
  for (DebugNode& e : elements) n.children.emplace_back(std::string(), std::move(e));
  return n;
}

DebugNode DebugNode::pair(DebugNode first, DebugNode second) {
  DebugNode n;
  n.shape = Shape::Pair;
  n.children.emplace_back(std::string(), std::move(first));
  n.children.emplace_back(std::string(), std::move(second));
  return n;
}

// Starts at indent 0 and adds no line break at the end, so the caller can embed the result in a
// longer text.
std::string render_debug(const DebugNode& node, DebugForm form) {
  std::string out;
  render(out, node, 0, form);
  return out;
}

std::string fmt_debug_f32(float v) {
  // NaN and the infinities must be handled first. An infinity would pass the size test below, and
  // its text has no exponent to find; a NaN fails both comparisons and would reach the plain form.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  const float mag = std::fabs(v);
  // Zero is excluded explicitly, since it is below the lower bound but belongs in plain form. The
  // bounds are lopsided: 1e16 itself takes the exponent form, while 1e-4 itself stays plain and
  // 5e-5 does not.
  if (mag != 0.0f && (mag >= 1e16f || mag < 1e-4f)) {
    // Exponent form: to_chars' shortest scientific text ("-2.5e-05") with
    // the exponent's sign and padding dropped ("-2.5e-5").
    char buf[64];
    // to_chars writes no terminating zero, so the length comes from the returned pointer. The
    // shortest text of a float fits the buffer with plenty to spare.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e_at = sci.find('e');
    int exp = 0;
    // from_chars accepts a leading "-" but not a "+", so a plus is stepped over. For "1e+16" the
    // "e" is at 1, parsing starts at 3 and yields 16, and the result is "1e16". Parsing to an int
    // also drops the zero in "05".
    std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0),
                    sci.data() + sci.size(), exp);
    return std::string(sci.substr(0, e_at)) + "e" + std::to_string(exp);
  }
  // Plain form: the number as a PDF file spells it, with ".0" on a whole one.
  std::string out = fmt_pdf_number(v);
  // Without the suffix a float 3 would read "3", just like an integer.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string fmt_debug_text(std::string_view text) {
  return quoted_debug_text(text);
}

DebugNode debug_node(const PdfReadError& e) {
  return std::visit(ErrorNode{}, e.value());
}

DebugNode debug_node(const Context& c) {
  std::vector<DebugNode> entries;
  entries.reserve(c.size());
  for (const ContextEntry& entry : c) {
    // Entries are pairs rather than named fields and keep their order in the context. One entry
    // "op" with value "Tj" gives Context([("op", "Tj")]) in compact form.
    entries.push_back(DebugNode::pair(text_node(entry.name), text_node(entry.value)));
  }
  return DebugNode::variant("Context", DebugNode::list(std::move(entries)));
}

DebugNode debug_node(const PlainRef& r) {
  return DebugNode::record("PlainRef", {{"id", debug_node(r.id)}, {"gen", debug_node(r.gen)}});
}

DebugNode debug_node(const PdfStream& s) {
  // Puts the two halves together: the dictionary as finished text and the storage as a node.
  return DebugNode::record("PdfStream", {{"info", DebugNode::leaf(fmt_debug_dictionary(s.info))},
                                         {"inner", storage_node(s)}});
}

DebugNode debug_node(const Primitive& p) {
  return std::visit(PrimitiveNode{}, p.value());
}

// Lists every byte as a decimal number along with the offset, so the output grows with the length
// of the slice.
DebugNode debug_node(const Substr& s) {
  std::vector<DebugNode> bytes;
  bytes.reserve(s.slice.size());
  for (const std::uint8_t b : s.slice) bytes.push_back(debug_node(b));
  return DebugNode::record(
      "Substr", {{"slice", DebugNode::list(std::move(bytes))}, {"file_offset", debug_node(s.file_offset)}});
}

DebugNode debug_node(ParseFlags f) {
  std::string names = fmt_parse_flags_bits(f);
  // With no flag to name the text would be empty; "0x0" keeps the parentheses from enclosing
  // nothing. The whole is one leaf, so the parentheses are not opened up in the multi-line form.
  if (names.empty()) names = "0x0";
  return DebugNode::leaf("ParseFlags(" + names + ")");
}

DebugNode debug_node(const DecodeFilter& f) {
  return std::visit(FilterNode{}, f.value());
}

DebugNode debug_node(float v) {
  return DebugNode::leaf(fmt_debug_f32(v));
}
// Its own overload, so that a bool is not converted to a number and printed as 1 or 0.
DebugNode debug_node(bool v) {
  return DebugNode::leaf(v ? "true" : "false");
}
DebugNode debug_node(std::int32_t v) {
  return DebugNode::leaf(std::to_string(v));
}
DebugNode debug_node(std::uint32_t v) {
  return DebugNode::leaf(std::to_string(v));
}
// to_string promotes the byte to int, so 65 prints as "65" and not as the character "A".
DebugNode debug_node(std::uint8_t v) {
  return DebugNode::leaf(std::to_string(v));
}
DebugNode debug_node(std::uint64_t v) {
  return DebugNode::leaf(std::to_string(v));
}

std::string fmt_debug_pdf_error(const PdfReadError& e, DebugForm form) {
  return render_debug(debug_node(e), form);
}
std::string fmt_debug_context(const Context& c, DebugForm form) {
  return render_debug(debug_node(c), form);
}
std::string fmt_debug_plain_ref(const PlainRef& r, DebugForm form) {
  return render_debug(debug_node(r), form);
}
// Bypasses debug_node for streams in order to show the storage alone, without the dictionary and
// the surrounding PdfStream record.
std::string fmt_debug_stream_storage(const PdfStream& s, DebugForm form) {
  return render_debug(storage_node(s), form);
}
std::string fmt_debug_pdf_stream(const PdfStream& s, DebugForm form) {
  return render_debug(debug_node(s), form);
}
// Takes no form because a dictionary has a single layout; debug_node uses this same text for
// streams and primitives.
std::string fmt_debug_dictionary(const Dictionary& d) {
  return fmt_dictionary(d);
}
std::string fmt_debug_primitive(const Primitive& p, DebugForm form) {
  return render_debug(debug_node(p), form);
}
// Wraps the elements in a list node, so an empty span gives "[]" in both forms.
std::string fmt_debug_primitives(std::span<const Primitive> list, DebugForm form) {
  std::vector<DebugNode> elements;
  elements.reserve(list.size());
  for (const Primitive& p : list) elements.push_back(debug_node(p));
  return render_debug(DebugNode::list(std::move(elements)), form);
}
std::string fmt_debug_substr(const Substr& s, DebugForm form) {
  return render_debug(debug_node(s), form);
}
std::string fmt_debug_parse_flags(ParseFlags f) {
  // The form is fixed because the flags are a single leaf with no children to lay out.
  return render_debug(debug_node(f), DebugForm::Compact);
}
std::string fmt_debug_decode_filter(const DecodeFilter& f, DebugForm form) {
  return render_debug(debug_node(f), form);
}

}  // namespace ofd::pdf
