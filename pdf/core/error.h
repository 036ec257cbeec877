// PdfReadError: the one error type of the PDF reader.
//
// Every operation of the reader fails with a PdfReadError. Its kinds name
// what went wrong and carry the data of a fixed English message; the
// converters embed those messages in their own output, so each kind's text
// is a contract (fmt_pdf_read_error).
//
// Shape. The error is a value: one std::variant alternative per kind, in
// tag order (index() == the kind's tag). Nested errors (the source of Try,
// FromPrimitive and Shared, both sides of Either) are held through
// ErrorBox, an immutable reference-counted handle, so copying an error is
// cheap and a cached failure can be handed out many times as Shared without
// copying the chain. Kind structs are nested in PdfReadError and convert
// implicitly, so a failing reader writes
//     return pdf_fail(PdfReadError::MissingEntry{"Page", "MediaBox"});
//
// Catch sites. Try and NoneError record the place in the reader that caught
// a failure. pdf_try() and pdf_none_error() take it from std::source_location
// and keep the path from the repository's "pdf/" folder on, so the text does
// not depend on where the tree was checked out.
//
// EOF is a macro of the C library, so that kind is spelled Eof here; its
// text is the same.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "pdf/core/parse_flags.h"

namespace ofd::pdf {

class PdfReadError;

namespace error_kind {
struct Eof;
struct Shared;
struct NoOpArg;
struct Parse;
struct Encoding;
struct Bounds;
struct UnexpectedLexeme;
struct UnknownType;
struct UnknownVariant;
struct NotFound;
struct Reference;
struct XRefStreamType;
struct ContentReadPastBoundary;
struct PrimitiveNotAllowed;
struct HexDecode;
struct Ascii85TailError;
struct IncorrectPredictorType;
struct FromPrimitive;
struct MissingEntry;
struct KeyValueMismatch;
struct WrongDictionaryType;
struct FreeObject;
struct NullRef;
struct UnexpectedPrimitive;
struct ObjStmOutOfBounds;
struct PageOutOfBounds;
struct PageNotFound;
struct UnspecifiedXRefEntry;
struct InvalidPassword;
struct DecryptionFailure;
struct Jpeg;
struct Io;
struct Other;
struct NoneError;
struct Try;
struct PostScriptParse;
struct PostScriptExec;
struct Utf16Decode;
struct Utf8Decode;
struct CidDecode;
struct MaxDepth;
struct RleError;
struct Invalid;
struct Either;
}  // namespace error_kind

// The kinds in tag order.
using PdfReadErrorValue = std::variant<
    error_kind::Eof, error_kind::Shared, error_kind::NoOpArg, error_kind::Parse,
    error_kind::Encoding, error_kind::Bounds, error_kind::UnexpectedLexeme, error_kind::UnknownType,
    error_kind::UnknownVariant, error_kind::NotFound, error_kind::Reference,
    error_kind::XRefStreamType, error_kind::ContentReadPastBoundary,
    error_kind::PrimitiveNotAllowed, error_kind::HexDecode, error_kind::Ascii85TailError,
    error_kind::IncorrectPredictorType, error_kind::FromPrimitive, error_kind::MissingEntry,
    error_kind::KeyValueMismatch, error_kind::WrongDictionaryType, error_kind::FreeObject,
    error_kind::NullRef, error_kind::UnexpectedPrimitive, error_kind::ObjStmOutOfBounds,
    error_kind::PageOutOfBounds, error_kind::PageNotFound, error_kind::UnspecifiedXRefEntry,
    error_kind::InvalidPassword, error_kind::DecryptionFailure, error_kind::Jpeg, error_kind::Io,
    error_kind::Other, error_kind::NoneError, error_kind::Try, error_kind::PostScriptParse,
    error_kind::PostScriptExec, error_kind::Utf16Decode, error_kind::Utf8Decode,
    error_kind::CidDecode, error_kind::MaxDepth, error_kind::RleError, error_kind::Invalid,
    error_kind::Either>;

// True when K is one of the alternatives of the variant V.
template <class K, class V>
struct is_error_kind : std::false_type {};
template <class K, class... Ts>
struct is_error_kind<K, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<K, Ts> || ...)> {
};
template <class K>
concept ErrorKind = is_error_kind<std::remove_cvref_t<K>, PdfReadErrorValue>::value;

// An immutable shared handle to a nested error. Always holds an error.
// Equality compares the errors, not the handles.
class ErrorBox {
 public:
  ErrorBox(PdfReadError e);  // NOLINT: boxing is implicit on purpose
  template <ErrorKind K>
  ErrorBox(K&& kind);  // NOLINT: so is boxing a kind
  const PdfReadError& operator*() const { return *ptr_; }
  const PdfReadError* operator->() const { return ptr_.get(); }
  // How many holders share the error (for tests of Shared).
  long use_count() const { return ptr_.use_count(); }
  friend bool operator==(const ErrorBox& a, const ErrorBox& b);

 private:
  std::shared_ptr<const PdfReadError> ptr_;
};

// The failures of the integer and float text conversions (source of Parse).
enum class NumberParseFailure : std::uint8_t {
  IntEmpty,         // "cannot parse integer from empty string"
  IntInvalidDigit,  // "invalid digit found in string"
  IntPosOverflow,   // "number too large to fit in target type"
  IntNegOverflow,   // "number too small to fit in target type"
  FloatEmpty,       // "cannot parse float from empty string"
  FloatInvalid,     // "invalid float literal"
};
std::string_view number_parse_failure_text(NumberParseFailure f);

// A UTF-8 validation failure (source of Encoding): the bytes before
// valid_up_to are valid; error_len is the length of the bad sequence, or
// absent when the input ended inside an incomplete sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::uint8_t> error_len;
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};
// "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string fmt_utf8_error(const Utf8Error& e);
// Validates bytes as UTF-8; absent when they are valid.
std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes);

// One entry of a catch site's context: a fixed label naming what was
// inspected and the text recorded when the error was made.
struct ContextEntry {
  std::string name;
  std::string value;
  friend bool operator==(const ContextEntry&, const ContextEntry&) = default;
};
using Context = std::vector<ContextEntry>;
// Empty for an empty list; otherwise "\n" then per entry
// "    {name} = {value}\n".
std::string fmt_context(const Context& ctx);

// The numeric tags of the kinds, in order.
enum class PdfErrorKind : std::uint8_t {
  Eof,
  Shared,
  NoOpArg,
  Parse,
  Encoding,
  Bounds,
  UnexpectedLexeme,
  UnknownType,
  UnknownVariant,
  NotFound,
  Reference,
  XRefStreamType,
  ContentReadPastBoundary,
  PrimitiveNotAllowed,
  HexDecode,
  Ascii85TailError,
  IncorrectPredictorType,
  FromPrimitive,
  MissingEntry,
  KeyValueMismatch,
  WrongDictionaryType,
  FreeObject,
  NullRef,
  UnexpectedPrimitive,
  ObjStmOutOfBounds,
  PageOutOfBounds,
  PageNotFound,
  UnspecifiedXRefEntry,
  InvalidPassword,
  DecryptionFailure,
  Jpeg,
  Io,
  Other,
  NoneError,
  Try,
  PostScriptParse,
  PostScriptExec,
  Utf16Decode,
  Utf8Decode,
  CidDecode,
  MaxDepth,
  RleError,
  Invalid,
  Either,
};

// The kinds with their fields; the comment gives each text, placeholders
// filled in the order shown. Spelled PdfReadError::<Kind> by users.
namespace error_kind {

struct Eof {  // "Unexpected end of file"
  friend bool operator==(const Eof&, const Eof&) = default;
};
struct Shared {  // "Shared, caused by\n  {source}"
  ErrorBox source;
  friend bool operator==(const Shared&, const Shared&) = default;
};
struct NoOpArg {  // "Not enough Operator arguments"
  friend bool operator==(const NoOpArg&, const NoOpArg&) = default;
};
struct Parse {  // "Error parsing from string, caused by\n  {source}"
  NumberParseFailure source;
  friend bool operator==(const Parse&, const Parse&) = default;
};
struct Encoding {  // "Invalid encoding, caused by\n  {source}"
  Utf8Error source;
  friend bool operator==(const Encoding&, const Encoding&) = default;
};
struct Bounds {  // "Out of bounds: index {index}, but len is {len}"
  std::uint64_t index = 0;
  std::uint64_t len = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};
struct UnexpectedLexeme {  // "Unexpected token '{lexeme}' at {pos} - expected '{expected}'"
  std::uint64_t pos = 0;
  std::string lexeme;
  std::string expected;
  friend bool operator==(const UnexpectedLexeme&, const UnexpectedLexeme&) = default;
};
struct UnknownType {
  // "Expecting an object, encountered {first_lexeme} at pos {pos}. Rest:\n{rest}\n\n((end rest))"
  std::uint64_t pos = 0;
  std::string first_lexeme;
  std::string rest;
  friend bool operator==(const UnknownType&, const UnknownType&) = default;
};
struct UnknownVariant {  // "Unknown variant '{name}' for enum {id}"
  std::string id;        // the enumeration's name
  std::string name;      // the value met
  friend bool operator==(const UnknownVariant&, const UnknownVariant&) = default;
};
struct NotFound {  // "'{word}' not found."
  std::string word;
  friend bool operator==(const NotFound&, const NotFound&) = default;
};
struct Reference {
  // "Cannot follow reference during parsing - no resolve fn given (most likely /Length of Stream)."
  friend bool operator==(const Reference&, const Reference&) = default;
};
struct XRefStreamType {
  // "Erroneous 'type' field in xref stream - expected 0, 1 or 2, found {found}"
  std::uint64_t found = 0;
  friend bool operator==(const XRefStreamType&, const XRefStreamType&) = default;
};
struct ContentReadPastBoundary {  // "Parsing read past boundary of Contents."
  friend bool operator==(const ContentReadPastBoundary&, const ContentReadPastBoundary&) = default;
};
struct PrimitiveNotAllowed {  // "Primitive not allowed"
  ParseFlags allowed;
  ParseFlags found;
  friend bool operator==(const PrimitiveNotAllowed&, const PrimitiveNotAllowed&) = default;
};
struct HexDecode {  // "Hex decode error. Position {pos}, bytes [{b0}, {b1}]"
  std::uint64_t pos = 0;
  std::array<std::uint8_t, 2> bytes{};
  friend bool operator==(const HexDecode&, const HexDecode&) = default;
};
struct Ascii85TailError {  // "Ascii85 tail error"
  friend bool operator==(const Ascii85TailError&, const Ascii85TailError&) = default;
};
struct IncorrectPredictorType {  // "Failed to convert '{n}' into PredictorType"
  std::uint8_t n = 0;
  friend bool operator==(const IncorrectPredictorType&, const IncorrectPredictorType&) = default;
};
struct FromPrimitive {  // "Can't parse field {field} of struct {typ}, caused by\n  {source}"
  std::string typ;
  std::string field;
  ErrorBox source;
  friend bool operator==(const FromPrimitive&, const FromPrimitive&) = default;
};
struct MissingEntry {  // "Field /{field} is missing in dictionary for type {typ}."
  std::string typ;
  std::string field;
  friend bool operator==(const MissingEntry&, const MissingEntry&) = default;
};
struct KeyValueMismatch {  // "Expected to find value {value} for key {key}. Found {found} instead."
  std::string key;
  std::string value;
  std::string found;
  friend bool operator==(const KeyValueMismatch&, const KeyValueMismatch&) = default;
};
struct WrongDictionaryType {  // "Expected dictionary /Type = {expected}. Found /Type = {found}."
  std::string expected;
  std::string found;
  friend bool operator==(const WrongDictionaryType&, const WrongDictionaryType&) = default;
};
struct FreeObject {  // "Tried to dereference free object nr {obj_nr}."
  std::uint64_t obj_nr = 0;
  friend bool operator==(const FreeObject&, const FreeObject&) = default;
};
struct NullRef {  // "Tried to dereference non-existing object nr {obj_nr}."
  std::uint64_t obj_nr = 0;
  friend bool operator==(const NullRef&, const NullRef&) = default;
};
struct UnexpectedPrimitive {  // "Expected primitive {expected}, found primitive {found} instead."
  std::string expected;
  std::string found;
  friend bool operator==(const UnexpectedPrimitive&, const UnexpectedPrimitive&) = default;
};
struct ObjStmOutOfBounds {  // "Object stream index out of bounds ({index}/{max})."
  std::uint64_t index = 0;
  std::uint64_t max = 0;
  friend bool operator==(const ObjStmOutOfBounds&, const ObjStmOutOfBounds&) = default;
};
struct PageOutOfBounds {  // "Page out of bounds ({page_nr}/{max})."
  std::uint32_t page_nr = 0;
  std::uint32_t max = 0;
  friend bool operator==(const PageOutOfBounds&, const PageOutOfBounds&) = default;
};
struct PageNotFound {  // "Page {page_nr} could not be found in the page tree."
  std::uint32_t page_nr = 0;
  friend bool operator==(const PageNotFound&, const PageNotFound&) = default;
};
struct UnspecifiedXRefEntry {  // "Entry {id} in xref table unspecified"
  std::uint64_t id = 0;
  friend bool operator==(const UnspecifiedXRefEntry&, const UnspecifiedXRefEntry&) = default;
};
struct InvalidPassword {  // "Invalid password"
  friend bool operator==(const InvalidPassword&, const InvalidPassword&) = default;
};
struct DecryptionFailure {  // "Decryption failure"
  friend bool operator==(const DecryptionFailure&, const DecryptionFailure&) = default;
};
struct Jpeg {  // "JPEG Error, caused by\n  {source}" (the decoder's own text)
  std::string source;
  friend bool operator==(const Jpeg&, const Jpeg&) = default;
};
struct Io {  // "IO Error, caused by\n  {source}" (the operating system's text)
  std::string source;
  friend bool operator==(const Io&, const Io&) = default;
};
struct Other {  // "{msg}"
  std::string msg;
  friend bool operator==(const Other&, const Other&) = default;
};
struct NoneError {  // "NoneError at {file}:{line}:{column}:{context}"
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  Context context;
  friend bool operator==(const NoneError&, const NoneError&) = default;
};
struct Try {  // "Try at {file}:{line}:{column}:{context}, caused by\n  {source}"
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  Context context;
  ErrorBox source;
  friend bool operator==(const Try&, const Try&) = default;
};
struct PostScriptParse {  // "PostScriptParseError"
  friend bool operator==(const PostScriptParse&, const PostScriptParse&) = default;
};
struct PostScriptExec {  // "PostScriptExecError"
  friend bool operator==(const PostScriptExec&, const PostScriptExec&) = default;
};
struct Utf16Decode {  // "UTF16 decode error"
  friend bool operator==(const Utf16Decode&, const Utf16Decode&) = default;
};
struct Utf8Decode {  // "UTF8 decode error"
  friend bool operator==(const Utf8Decode&, const Utf8Decode&) = default;
};
struct CidDecode {  // "CID decode error"
  friend bool operator==(const CidDecode&, const CidDecode&) = default;
};
struct MaxDepth {  // "Max nesting depth reached"
  friend bool operator==(const MaxDepth&, const MaxDepth&) = default;
};
struct RleError {  // "Invalid Run length encoding"
  friend bool operator==(const RleError&, const RleError&) = default;
};
struct Invalid {  // "Invalid"
  friend bool operator==(const Invalid&, const Invalid&) = default;
};
struct Either {
  // "Could not parse as {left_t} because of {left_e}, or as {right_t} because of {right_e}"
  std::string left_t;
  ErrorBox left_e;
  std::string right_t;
  ErrorBox right_e;
  friend bool operator==(const Either&, const Either&) = default;
};

}  // namespace error_kind

class PdfReadError {
 public:
  using Eof = error_kind::Eof;
  using Shared = error_kind::Shared;
  using NoOpArg = error_kind::NoOpArg;
  using Parse = error_kind::Parse;
  using Encoding = error_kind::Encoding;
  using Bounds = error_kind::Bounds;
  using UnexpectedLexeme = error_kind::UnexpectedLexeme;
  using UnknownType = error_kind::UnknownType;
  using UnknownVariant = error_kind::UnknownVariant;
  using NotFound = error_kind::NotFound;
  using Reference = error_kind::Reference;
  using XRefStreamType = error_kind::XRefStreamType;
  using ContentReadPastBoundary = error_kind::ContentReadPastBoundary;
  using PrimitiveNotAllowed = error_kind::PrimitiveNotAllowed;
  using HexDecode = error_kind::HexDecode;
  using Ascii85TailError = error_kind::Ascii85TailError;
  using IncorrectPredictorType = error_kind::IncorrectPredictorType;
  using FromPrimitive = error_kind::FromPrimitive;
  using MissingEntry = error_kind::MissingEntry;
  using KeyValueMismatch = error_kind::KeyValueMismatch;
  using WrongDictionaryType = error_kind::WrongDictionaryType;
  using FreeObject = error_kind::FreeObject;
  using NullRef = error_kind::NullRef;
  using UnexpectedPrimitive = error_kind::UnexpectedPrimitive;
  using ObjStmOutOfBounds = error_kind::ObjStmOutOfBounds;
  using PageOutOfBounds = error_kind::PageOutOfBounds;
  using PageNotFound = error_kind::PageNotFound;
  using UnspecifiedXRefEntry = error_kind::UnspecifiedXRefEntry;
  using InvalidPassword = error_kind::InvalidPassword;
  using DecryptionFailure = error_kind::DecryptionFailure;
  using Jpeg = error_kind::Jpeg;
  using Io = error_kind::Io;
  using Other = error_kind::Other;
  using NoneError = error_kind::NoneError;
  using Try = error_kind::Try;
  using PostScriptParse = error_kind::PostScriptParse;
  using PostScriptExec = error_kind::PostScriptExec;
  using Utf16Decode = error_kind::Utf16Decode;
  using Utf8Decode = error_kind::Utf8Decode;
  using CidDecode = error_kind::CidDecode;
  using MaxDepth = error_kind::MaxDepth;
  using RleError = error_kind::RleError;
  using Invalid = error_kind::Invalid;
  using Either = error_kind::Either;

  // Alternatives in tag order: index() == static_cast<size_t>(kind()).
  using Value = PdfReadErrorValue;

  // The special members and the comparison are defined out of line: each
  // one visits the variant of all the kinds, and instantiating those visits
  // in every file that passes an error along cost about five seconds of
  // compile time per file.
  PdfReadError();  // Eof
  PdfReadError(const PdfReadError&);
  PdfReadError(PdfReadError&&) noexcept;
  PdfReadError& operator=(const PdfReadError&);
  PdfReadError& operator=(PdfReadError&&) noexcept;
  ~PdfReadError();
  template <class K>
  requires is_error_kind<std::remove_cvref_t<K>, Value>::value PdfReadError(
      K&& kind_value)  // NOLINT: every kind converts to the error
      : value_(std::forward<K>(kind_value)) {}

  PdfErrorKind kind() const { return static_cast<PdfErrorKind>(value_.index()); }
  const Value& value() const { return value_; }

  // The kind's fields when the error is of kind K, else null.
  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&value_);
  }
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(value_);
  }

  friend bool operator==(const PdfReadError&, const PdfReadError&);

 private:
  Value value_;
};

template <ErrorKind K>
ErrorBox::ErrorBox(K&& kind) : ErrorBox(PdfReadError(std::forward<K>(kind))) {}

template <class T>
using PdfResult = std::expected<T, PdfReadError>;

inline std::unexpected<PdfReadError> pdf_fail(PdfReadError e) {
  return std::unexpected(std::move(e));
}

// The text of the error, recursively for nested errors.
std::string fmt_pdf_read_error(const PdfReadError& e);
// The same text without the catch sites (source locations and their
// contexts), for a user: a Try frame shows only its source, a NoneError
// only "NoneError".
std::string fmt_pdf_read_error_without_sites(const PdfReadError& e);

// The error reached by following `source` from a Try for as long as the
// error is a Try. FromPrimitive, Shared and Either are not followed.
const PdfReadError& innermost_error(const PdfReadError& e);
// True when the innermost error is Eof: the end of the data was reached.
bool is_eof_error(const PdfReadError& e);

// Encoding with the validation failure as its source.
PdfReadError error_from_utf8(const Utf8Error& e);
// Parse with the conversion failure as its source.
PdfReadError error_from_parse_int(NumberParseFailure f);

// The source path of a catch site as errors show it: the part of the
// compiled file's path from the repository's "pdf/" folder on.
std::string_view catch_site_path(const char* file_name);

// A Try recording the caller's source location and context around `source`.
PdfReadError pdf_try(PdfReadError source, Context context = {},
                     std::source_location site = std::source_location::current());
// A NoneError (a required value was absent) at the caller's location.
PdfReadError pdf_none_error(Context context = {},
                            std::source_location site = std::source_location::current());
// The error shared through the same handle (what a cache hands out again).
PdfReadError pdf_shared(ErrorBox source);

// The context value for "the UTF-8 reading of these bytes", in the debug
// form: Ok("text") with quotes, backslashes and control characters escaped,
// or Err(Utf8Error { valid_up_to: N, error_len: Some(L) }) / error_len: None.
// Bytes past `max_bytes` are not read: the excerpt ends with "..." inside
// the quotes, so a failure near the start of a large buffer does not copy
// the whole buffer into the error.
std::string utf8_reading_context_value(std::span<const std::uint8_t> bytes, std::size_t max_bytes);
// A text in double quotes with backslash escapes for quotes, backslashes and
// control characters (the debug form of a text).
std::string quoted_debug_text(std::string_view text);

}  // namespace ofd::pdf

template <>
struct fmt::formatter<ofd::pdf::PdfReadError> : fmt::formatter<std::string_view> {
  auto format(const ofd::pdf::PdfReadError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(ofd::pdf::fmt_pdf_read_error(e), ctx);
  }
};
