// PDF values as the conversion writes them (ISO 32000-1, 7.3).
//
// A small value tree: null, booleans, integers, reals, names, strings,
// arrays, dictionaries and references to indirect objects (generation 0
// always). Streams are not values; the object writer (pdf_writer.h) takes
// a stream's dictionary and bytes together.
//
// Text forms, written by append_pdf_value and the helpers below:
//   - integers in decimal;
//   - reals as 32-bit floats in the plain form: an integral value without a
//     decimal point ("1", "-3"), any other value as the shortest decimal
//     text that reads back as the same float ("0.5019608"), never with an
//     exponent ("0.00001"); -0 is "0"; an integral value of 2^31 or more
//     in magnitude keeps ".0", since readers hold integers in 32 bits. PDF
//     has no NaN or infinity: they are written as 0;
//   - names with "/" and every byte outside "!" .. "~", every delimiter and
//     "#" as #XX (two upper-case hex digits);
//   - literal strings in parentheses with "(", ")" and "\" escaped, the
//     control bytes LF, CR, TAB, BS and FF as \n \r \t \b \f, every other
//     byte below 0x20 or from 0x7F up as a three-digit octal escape, so the
//     text stays ASCII and a reader's line-end rules cannot alter it;
//   - hexadecimal strings as upper-case digits in angle brackets;
//   - arrays "[a b c]", dictionaries "<< /Key value /Key value >>" with the
//     entries in the order they were set, references "n 0 R".
//
// This file knows nothing of objects, offsets or files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ofd::ofd2pdf {

// OFD lengths are millimetres, PDF user space is 1/72 inch.
inline constexpr double kPointsPerMm = 72.0 / 25.4;

struct PdfNull {
  friend bool operator==(const PdfNull&, const PdfNull&) = default;
};

// A name without its leading "/": any bytes, escaped when written.
struct PdfName {
  std::string text;
  explicit PdfName(std::string_view t) : text(t) {}
  friend bool operator==(const PdfName&, const PdfName&) = default;
};

// A string: raw bytes and the syntax they are written in.
struct PdfString {
  std::string bytes;
  bool hex = false;  // <...> instead of (...)
  friend bool operator==(const PdfString&, const PdfString&) = default;
};

// A reference to indirect object `number`, generation 0.
struct PdfRef {
  std::int32_t number = 0;
  friend bool operator==(const PdfRef&, const PdfRef&) = default;
};

class PdfValue;
struct PdfDictEntry;
using PdfArray = std::vector<PdfValue>;

// Entries in the order they were first set.
class PdfDict {
 public:
  // Defined below, where PdfDictEntry is complete: a vector of an
  // incomplete type may be declared, but not destroyed, copied or measured
  // until the type is complete.
  PdfDict();
  PdfDict(const PdfDict&);
  PdfDict(PdfDict&&) noexcept;
  PdfDict& operator=(const PdfDict&);
  PdfDict& operator=(PdfDict&&) noexcept;
  ~PdfDict();

  // Appends the entry; a key set before keeps its place and takes the new
  // value (a PDF dictionary holds each key once).
  PdfDict& set(std::string_view key, PdfValue value);
  const std::vector<PdfDictEntry>& entries() const { return entries_; }
  bool empty() const;
  friend bool operator==(const PdfDict&, const PdfDict&);

 private:
  std::vector<PdfDictEntry> entries_;
};

class PdfValue {
 public:
  using Storage = std::variant<PdfNull, bool, std::int64_t, float, PdfName, PdfString, PdfArray,
                               PdfDict, PdfRef>;

  // The members that build or compare a Storage are defined after
  // PdfDictEntry: a variant's constexpr members are instantiated where they
  // are used, and PdfDict's entries must be complete by then.
  PdfValue() = default;   // null
  PdfValue(PdfName n);    // NOLINT
  PdfValue(PdfString s);  // NOLINT
  PdfValue(PdfArray a);   // NOLINT
  PdfValue(PdfDict d);    // NOLINT
  PdfValue(PdfRef r);     // NOLINT
  // Scalars are made explicitly: integers, reals and booleans convert into
  // each other in C++, and a silent mix-up would change what is written.
  // (Built in place: moving a freshly made variant into the value makes
  // GCC 12's sanitizer build warn about uninitialised vector members.)
  static PdfValue integer(std::int64_t v);
  static PdfValue real(double v);
  static PdfValue boolean(bool v);

  const Storage& storage() const { return value_; }
  friend bool operator==(const PdfValue&, const PdfValue&);

 private:
  Storage value_;
};

struct PdfDictEntry {
  std::string key;
  PdfValue value;
  friend bool operator==(const PdfDictEntry&, const PdfDictEntry&) = default;
};

inline PdfDict::PdfDict() = default;
inline PdfDict::PdfDict(const PdfDict&) = default;
inline PdfDict::PdfDict(PdfDict&&) noexcept = default;
inline PdfDict& PdfDict::operator=(const PdfDict&) = default;
inline PdfDict& PdfDict::operator=(PdfDict&&) noexcept = default;
inline PdfDict::~PdfDict() = default;
inline bool PdfDict::empty() const { return entries_.empty(); }
inline bool operator==(const PdfDict& a, const PdfDict& b) { return a.entries_ == b.entries_; }
inline PdfValue::PdfValue(PdfName n) : value_(std::move(n)) {}
inline PdfValue::PdfValue(PdfString s) : value_(std::move(s)) {}
inline PdfValue::PdfValue(PdfArray a) : value_(std::move(a)) {}
inline PdfValue::PdfValue(PdfDict d) : value_(std::move(d)) {}
inline PdfValue::PdfValue(PdfRef r) : value_(r) {}
inline PdfValue PdfValue::integer(std::int64_t v) {
  PdfValue out;
  out.value_.emplace<2>(v);
  return out;
}
inline PdfValue PdfValue::real(double v) {
  PdfValue out;
  out.value_.emplace<3>(static_cast<float>(v));
  return out;
}
inline PdfValue PdfValue::boolean(bool v) {
  PdfValue out;
  out.value_.emplace<1>(v);
  return out;
}
inline bool operator==(const PdfValue& a, const PdfValue& b) {
  return a.value_ == b.value_;
}

// Shorthands for building values.
inline PdfName pdf_name(std::string_view text) {
  return PdfName(text);
}
inline PdfString literal_string(std::string_view bytes) {
  return PdfString{std::string(bytes)};
}
inline PdfString hex_string(std::string_view bytes) {
  return PdfString{std::string(bytes), true};
}
// A text string from UTF-8: a literal string when every byte is printable
// ASCII (0x20 .. 0x7E), otherwise a hexadecimal string of UTF-16BE with the
// byte-order mark FE FF. Ill-formed UTF-8 sequences become U+FFFD.
PdfString text_string(std::string_view utf8);
// An array of reals.
PdfArray real_array(std::initializer_list<double> values);
PdfArray real_array(std::span<const float> values);

// The text forms of the header comment.
void append_pdf_value(std::string& out, const PdfValue& value);
void append_pdf_real(std::string& out, float value);
void append_pdf_name(std::string& out, std::string_view name);
void append_pdf_string(std::string& out, const PdfString& value);

// The longest text append_pdf_real writes: the widest float in the fixed
// form takes 48 characters, ".0" may follow.
inline constexpr std::size_t kMaxPdfRealText = 52;
// The same texts written into a caller's buffer, for the content writer's
// inner loop: write_pdf_real writes at most kMaxPdfRealText characters,
// write_literal_byte at most 4 (one byte of a literal string, escaped as
// append_pdf_string escapes it); both return the end of what they wrote.
char* write_pdf_real(char* out, float value);
char* write_literal_byte(char* out, unsigned char byte);
// A number held in thousandths, written exactly: "-571.429" for -571429,
// "12.5" for 12500, "3" for 3000 (no trailing zeros, no point for whole
// values). At most kMaxPdfThousandthsText characters.
inline constexpr std::size_t kMaxPdfThousandthsText = 24;
char* write_pdf_thousandths(char* out, std::int64_t thousandths);
// The two bytes of a code as four hexadecimal digits (the inside of a
// hexadecimal string).
char* write_hex_code(char* out, std::uint16_t code);
// A name as append_pdf_name writes it: at most 1 + 3 * name.size()
// characters.
char* write_pdf_name(char* out, std::string_view name);

// append_pdf_real with the texts of recently written values remembered:
// page content repeats few numbers (a run's font size, the matrix entries
// 1 and 0, a line's baseline, a column's x) many thousand times. A small
// two-way table keyed by the float's bits, the older of a pair replaced on
// a miss (a glyph's x and its line's y falling on one slot evict each
// other at every glyph in a table of one way); the text is the same as
// append_pdf_real's.
class PdfRealWriter {
 public:
  void append(std::string& out, float value);
  // The same text written into a buffer of kMaxPdfRealText characters or
  // more; returns its end.
  char* write(char* out, float value);

 private:
  static constexpr std::size_t kSets = 128;
  static constexpr std::size_t kMaxText = 15;
  struct Slot {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: empty
    char text[kMaxText];
  };
  struct Set {
    Slot way[2];
    std::uint8_t older = 0;  // the way to replace next
  };
  std::array<Set, kSets> sets_{};
};

// One value's text, for tests and small callers.
std::string pdf_value_text(const PdfValue& value);

}  // namespace ofd::ofd2pdf
