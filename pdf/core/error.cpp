// Texts of the reader's error kinds, and the helpers that build the
// catch-site kinds.
//
// Every text is a fixed English template; the converters quote these texts
// in their own messages, so a change here changes the program's output.
#include "pdf/core/error.h"

#include <string>

#include "pdf/limits.h"

namespace ofd::pdf {

// Holds the out-of-line parts of the error value: its special members, deep equality, text
// rendering and the builders for wrapped errors. Rendering goes through one visitor that picks a
// text by the variant's active alternative and calls itself for nested errors, so a chain of
// causes becomes a single string. The two public formatters differ just in the flag given to that
// visitor, which decides whether catch sites appear. The builders at the end wrap an existing
// error or record a source location, and the unwrapping helpers walk back through Try frames.
PdfReadError::PdfReadError() = default;
PdfReadError::PdfReadError(const PdfReadError&) = default;
PdfReadError::PdfReadError(PdfReadError&&) noexcept = default;
PdfReadError& PdfReadError::operator=(const PdfReadError&) = default;
PdfReadError& PdfReadError::operator=(PdfReadError&&) noexcept = default;
PdfReadError::~PdfReadError() = default;

// Variant equality compares the alternative's index first and then its fields. Fields of type
// ErrorBox compare the errors they point to, so the comparison runs down the whole chain,
// including file, line, column and context of Try and NoneError.
bool operator==(const PdfReadError& a, const PdfReadError& b) { return a.value_ == b.value_; }

// Moves the error into a new const allocation. Later copies of the box share it and only raise the
// reference count, which is why nothing may modify the error after boxing.
ErrorBox::ErrorBox(PdfReadError e) : ptr_(std::make_shared<const PdfReadError>(std::move(e))) {}

// Two handles to the same allocation are equal without walking the chain; otherwise the errors are
// compared by value. Both boxes must still hold an error, since a moved-from box has a null
// pointer.
bool operator==(const ErrorBox& a, const ErrorBox& b) {
  return a.ptr_ == b.ptr_ || *a.ptr_ == *b.ptr_;
}

// The views refer to string literals, so they stay valid for the whole run and callers need not
// copy them.
std::string_view number_parse_failure_text(NumberParseFailure f) {
  switch (f) {
    case NumberParseFailure::IntEmpty:
      return "cannot parse integer from empty string";
    case NumberParseFailure::IntInvalidDigit:
      return "invalid digit found in string";
    case NumberParseFailure::IntPosOverflow:
      return "number too large to fit in target type";
    case NumberParseFailure::IntNegOverflow:
      return "number too small to fit in target type";
    case NumberParseFailure::FloatEmpty:
      return "cannot parse float from empty string";
    case NumberParseFailure::FloatInvalid:
      return "invalid float literal";
  }
  // Reached only when f holds a value outside the enumerators. The switch has no default, so
  // compilers can warn when a new enumerator lacks a case.
  return "";
}

std::string fmt_utf8_error(const Utf8Error& e) {
  // Tests whether a length is present, not its value. With valid_up_to 3 and error_len 1 the text
  // is "invalid utf-8 sequence of 1 bytes from index 3"; the wording stays plural for 1.
  if (e.error_len) {
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *e.error_len,
                       e.valid_up_to);
  }
  return fmt::format("incomplete utf-8 byte sequence from index {}", e.valid_up_to);
}

std::string fmt_context(const Context& ctx) {
  if (ctx.empty()) return {};
  // The leading newline ends the "file:line:column:" line that precedes the context. One entry
  // named len with value 3 gives "\n    len = 3\n".
  std::string out = "\n";
  for (const auto& entry : ctx) {
    out += "    ";
    out += entry.name;
    out += " = ";
    out += entry.value;
    out += '\n';
  }
  return out;
}

namespace {

// Needs one overload per alternative of the variant: std::visit does not compile if a kind has
// none, so a new kind must be given its text here.
struct TextVisitor {
  // False: catch sites (Try frames, NoneError's location) are left out.
  bool sites = true;
  // Passes this same visitor on, so the sites setting holds at every nesting level. Recursion goes
  // one level deeper for each nested error.
  std::string text(const PdfReadError& e) const { return std::visit(*this, e.value()); }
  std::string operator()(const PdfReadError::Eof&) const { return "Unexpected end of file"; }
  std::string operator()(const PdfReadError::Shared& e) const {
    // The two spaces indent just the first line of the nested text; deeper causes are not indented
    // further.
    return "Shared, caused by\n  " + text(*e.source);
  }
  std::string operator()(const PdfReadError::NoOpArg&) const {
    return "Not enough Operator arguments";
  }
  std::string operator()(const PdfReadError::Parse& e) const {
    return fmt::format("Error parsing from string, caused by\n  {}",
                       number_parse_failure_text(e.source));
  }
  std::string operator()(const PdfReadError::Encoding& e) const {
    return "Invalid encoding, caused by\n  " + fmt_utf8_error(e.source);
  }
  std::string operator()(const PdfReadError::Bounds& e) const {
    return fmt::format("Out of bounds: index {}, but len is {}", e.index, e.len);
  }
  std::string operator()(const PdfReadError::UnexpectedLexeme& e) const {
    return fmt::format("Unexpected token '{}' at {} - expected '{}'", e.lexeme, e.pos, e.expected);
  }
  std::string operator()(const PdfReadError::UnknownType& e) const {
    return fmt::format("Expecting an object, encountered {} at pos {}. Rest:\n{}\n\n((end rest))",
                       e.first_lexeme, e.pos, e.rest);
  }
  std::string operator()(const PdfReadError::UnknownVariant& e) const {
    // Name comes before id here, the reverse of the field order in the struct. Several other kinds
    // also print in an order unlike their declaration, so match arguments to the placeholders by
    // name.
    return fmt::format("Unknown variant '{}' for enum {}", e.name, e.id);
  }
  std::string operator()(const PdfReadError::NotFound& e) const {
    return fmt::format("'{}' not found.", e.word);
  }
  std::string operator()(const PdfReadError::Reference&) const {
    return "Cannot follow reference during parsing - no resolve fn given (most likely /Length of "
           "Stream).";
  }
  std::string operator()(const PdfReadError::XRefStreamType& e) const {
    return fmt::format("Erroneous 'type' field in xref stream - expected 0, 1 or 2, found {}",
                       e.found);
  }
  std::string operator()(const PdfReadError::ContentReadPastBoundary&) const {
    return "Parsing read past boundary of Contents.";
  }
  std::string operator()(const PdfReadError::PrimitiveNotAllowed&) const {
    // The allowed and found flags are not printed but do take part in equality, so two errors with
    // the same text can still compare unequal.
    return "Primitive not allowed";
  }
  std::string operator()(const PdfReadError::HexDecode& e) const {
    // The bytes are uint8_t, which fmt prints as decimal numbers rather than characters: 0x47 and
    // 0x31 appear as [71, 49].
    return fmt::format("Hex decode error. Position {}, bytes [{}, {}]", e.pos, e.bytes[0],
                       e.bytes[1]);
  }
  std::string operator()(const PdfReadError::Ascii85TailError&) const {
    return "Ascii85 tail error";
  }
  std::string operator()(const PdfReadError::IncorrectPredictorType& e) const {
    return fmt::format("Failed to convert '{}' into PredictorType", e.n);
  }
  std::string operator()(const PdfReadError::FromPrimitive& e) const {
    return fmt::format("Can't parse field {} of struct {}, caused by\n  {}", e.field, e.typ,
                       text(*e.source));
  }
  std::string operator()(const PdfReadError::MissingEntry& e) const {
    return fmt::format("Field /{} is missing in dictionary for type {}.", e.field, e.typ);
  }
  std::string operator()(const PdfReadError::KeyValueMismatch& e) const {
    return fmt::format("Expected to find value {} for key {}. Found {} instead.", e.value, e.key,
                       e.found);
  }
  std::string operator()(const PdfReadError::WrongDictionaryType& e) const {
    return fmt::format("Expected dictionary /Type = {}. Found /Type = {}.", e.expected, e.found);
  }
  std::string operator()(const PdfReadError::FreeObject& e) const {
    return fmt::format("Tried to dereference free object nr {}.", e.obj_nr);
  }
  std::string operator()(const PdfReadError::NullRef& e) const {
    return fmt::format("Tried to dereference non-existing object nr {}.", e.obj_nr);
  }
  std::string operator()(const PdfReadError::UnexpectedPrimitive& e) const {
    return fmt::format("Expected primitive {}, found primitive {} instead.", e.expected, e.found);
  }
  std::string operator()(const PdfReadError::ObjStmOutOfBounds& e) const {
    return fmt::format("Object stream index out of bounds ({}/{}).", e.index, e.max);
  }
  std::string operator()(const PdfReadError::PageOutOfBounds& e) const {
    return fmt::format("Page out of bounds ({}/{}).", e.page_nr, e.max);
  }
  std::string operator()(const PdfReadError::PageNotFound& e) const {
    return fmt::format("Page {} could not be found in the page tree.", e.page_nr);
  }
  std::string operator()(const PdfReadError::UnspecifiedXRefEntry& e) const {
    return fmt::format("Entry {} in xref table unspecified", e.id);
  }
  std::string operator()(const PdfReadError::InvalidPassword&) const { return "Invalid password"; }
  std::string operator()(const PdfReadError::DecryptionFailure&) const {
    return "Decryption failure";
  }
  std::string operator()(const PdfReadError::Jpeg& e) const {
    return "JPEG Error, caused by\n  " + e.source;
  }
  std::string operator()(const PdfReadError::Io& e) const {
    return "IO Error, caused by\n  " + e.source;
  }
  std::string operator()(const PdfReadError::Other& e) const { return e.msg; }
  std::string operator()(const PdfReadError::NoneError& e) const {
    if (!sites) return "NoneError";
    return fmt::format("NoneError at {}:{}:{}:{}", e.file, e.line, e.column,
                       fmt_context(e.context));
  }
  std::string operator()(const PdfReadError::Try& e) const {
    // Drops the frame entirely, so several nested Try frames collapse to the text of the first
    // error that is not a Try.
    if (!sites) return text(*e.source);
    // An empty context leaves "Try at pdf/a.cpp:12:7:, caused by"; a filled one ends in a newline,
    // so ", caused by" then starts its own line.
    return fmt::format("Try at {}:{}:{}:{}, caused by\n  {}", e.file, e.line, e.column,
                       fmt_context(e.context), text(*e.source));
  }
  std::string operator()(const PdfReadError::PostScriptParse&) const {
    return "PostScriptParseError";
  }
  std::string operator()(const PdfReadError::PostScriptExec&) const {
    return "PostScriptExecError";
  }
  std::string operator()(const PdfReadError::Utf16Decode&) const { return "UTF16 decode error"; }
  std::string operator()(const PdfReadError::Utf8Decode&) const { return "UTF8 decode error"; }
  std::string operator()(const PdfReadError::CidDecode&) const { return "CID decode error"; }
  std::string operator()(const PdfReadError::MaxDepth&) const {
    return "Max nesting depth reached";
  }
  std::string operator()(const PdfReadError::RleError&) const {
    return "Invalid Run length encoding";
  }
  std::string operator()(const PdfReadError::Invalid&) const { return "Invalid"; }
  std::string operator()(const PdfReadError::Either& e) const {
    // Both sides are rendered in full and inline, so a nested text with line breaks carries them
    // into the middle of this sentence.
    return fmt::format("Could not parse as {} because of {}, or as {} because of {}", e.left_t,
                       text(*e.left_e), e.right_t, text(*e.right_e));
  }
};

}  // namespace

std::string fmt_pdf_read_error(const PdfReadError& e) {
  return TextVisitor{}.text(e);
}

std::string fmt_pdf_read_error_without_sites(const PdfReadError& e) {
  return TextVisitor{false}.text(e);
}

// Returns a reference into the chain owned by e, not a copy, so it must not outlive e when e is a
// temporary. Try around Try around Eof yields the Eof; Try around FromPrimitive stops at the
// FromPrimitive.
const PdfReadError& innermost_error(const PdfReadError& e) {
  const PdfReadError* cur = &e;
  while (const auto* t = cur->get_if<PdfReadError::Try>()) cur = &*t->source;
  return *cur;
}

bool is_eof_error(const PdfReadError& e) {
  // An Eof inside Shared, FromPrimitive or Either does not count, because only Try frames are
  // unwrapped.
  return innermost_error(e).is<PdfReadError::Eof>();
}

PdfReadError error_from_utf8(const Utf8Error& e) {
  return PdfReadError::Encoding{e};
}

PdfReadError error_from_parse_int(NumberParseFailure f) {
  return PdfReadError::Parse{f};
}

// The result is a view into file_name, which must outlive it; the builders below copy it into a
// string.
std::string_view catch_site_path(const char* file_name) {
  std::string_view path(file_name);
  // The reader's sources all sit below the repository's pdf/ folder, and
  // nothing inside it is named pdf/ again, so the last such component is it.
  if (path.starts_with("pdf/")) return path;
  // Searches from the end, so a checkout under another pdf folder still works:
  // "/src/pdf/work/pdf/core/a.cpp" gives "pdf/core/a.cpp". The +1 below skips the leading slash,
  // and a path without a match is returned whole.
  const std::size_t at = path.rfind("/pdf/");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The default site is evaluated where the call is written. A helper that wraps this function must
// take a source_location itself and pass it on, or each error will show the helper's own line.
PdfReadError pdf_try(PdfReadError source, Context context, std::source_location site) {
  return PdfReadError::Try{std::string(catch_site_path(site.file_name())), site.line(),
                           site.column(), std::move(context), ErrorBox(std::move(source))};
}

// Follows the same location rule as pdf_try but has no source, so it is the start of a chain
// rather than a frame around one.
PdfReadError pdf_none_error(Context context, std::source_location site) {
  return PdfReadError::NoneError{std::string(catch_site_path(site.file_name())), site.line(),
                                 site.column(), std::move(context)};
}

// Only the handle moves into the new error; the chain behind it is not copied. A caller that keeps
// its own box can pass a copy each time and hand out the same failure repeatedly.
PdfReadError pdf_shared(ErrorBox source) {
  return PdfReadError::Shared{std::move(source)};
}

}  // namespace ofd::pdf
