// DER reading: the element walk every signature structure is read with.
//
// Notation: an element is one identifier octet (class, constructed bit and
// tag number together; multi-octet identifiers are not supported), a
// length and the content octets. Lengths are read by one rule everywhere:
// an octet below 0x80 is the length (short form); 0x81 to 0x84 announce 1
// to 4 big-endian length octets (non-minimal long forms accepted); 0x80
// (indefinite length) and 0x85 to 0xFF are invalid.
//
// Two families live here. The tolerant walk (`read_der_element`,
// `read_der_header` and friends) is what seal signatures, CMS structures,
// certificates' stored octets and timestamp tokens are read with: an
// element must fit inside what is left of its parent, anything after it is
// looked at by the next step. The strict reader (`DerStrictReader`) is for
// structures that must be canonical DER end to end (minimal lengths, exact
// spans, no trailing octets).
//
// Every view returned points into the caller's input and lives as long as
// it does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ofd::sign {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline Bytes copy_of(ByteView v) { return Bytes(v.begin(), v.end()); }

// Identifier octets used across the subsystem.
namespace der_tag {
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t kConstructedBit = 0x20;
// Context-specific tags [n]: constructed 0xA0 + n, primitive 0x80 + n.
inline constexpr std::uint8_t context(std::uint8_t n) { return static_cast<std::uint8_t>(0xA0 + n); }
inline constexpr std::uint8_t context_primitive(std::uint8_t n) {
  return static_cast<std::uint8_t>(0x80 + n);
}
}  // namespace der_tag

// One element as found: views into the input.
struct DerElement {
  std::uint8_t tag = 0;  // the identifier octet exactly as found
  ByteView content;      // the content octets
  ByteView encoding;     // identifier, length and content octets
};

// The elements that follow one another in `bytes`, in order. The walk stops
// at the first element whose length form is invalid or that would run past
// the end; what was read so far is the result. A single trailing octet is
// ignored. Never fails.
std::vector<DerElement> read_der_element(ByteView bytes);

// The element at the start of `bytes`, or none when its length form is
// invalid or it runs past the end. Octets after it are allowed.
std::optional<DerElement> read_der_header(ByteView bytes);

// The members of a parent read one at a time by the tolerant rule: each
// call takes the element at the front of what is left (as
// `read_der_header` finds it) and moves past it; a call that finds none
// consumes nothing.
class DerCursor {
 public:
  explicit DerCursor(ByteView content) : rest_(content) {}

  std::optional<DerElement> next();

  bool empty() const { return rest_.empty(); }

 private:
  ByteView rest_;
};

// Total length (header and content) of the element at the start of `bytes`.
std::optional<std::size_t> der_element_length(ByteView bytes);

// A copy of the whole element at the start of `bytes`.
std::optional<Bytes> copy_first_element(ByteView bytes);

// The content of the element at the start of `bytes` when its tag is 0x04.
std::optional<Bytes> read_octet_string(ByteView bytes);

// True when `bytes` is exactly one element with tag `tag`: at least two
// octets, a valid length, and header plus length covering the input exactly.
bool is_whole_der_element(ByteView bytes, std::uint8_t tag);

// Same length, same octets.
inline bool bytes_equal(ByteView a, ByteView b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The integer rule of the tolerant readers: 1 to 8 content octets read as a
// big-endian two's-complement number; empty content or more than 8 octets
// gives 0. The tag is not looked at.
std::int64_t der_integer_value(ByteView content);

// Content octets decoded as UTF-8, every invalid sequence replaced by U+FFFD.
std::string der_text(ByteView content);

// OBJECT IDENTIFIER content octets as dotted decimal text (X.690
// subidentifiers, base 128; the first gives two arcs). Empty content gives
// ""; an unfinished last subidentifier is dropped. Arcs too large for 64
// bits are dropped the same way as unfinished ones.
std::string oid_to_text(ByteView content);

// An error of the strict reader or of the writer; its text says what and
// where, and is shown behind the "DER 编解码错误: " prefix.
struct DerError {
  std::string message;

  friend bool operator==(const DerError&, const DerError&) = default;
};

template <typename T>
using DerResult = std::expected<T, DerError>;

// Strict reading of canonical DER: every element must have a minimal
// definite length and lie inside its parent; `finish` checks that nothing
// is left over. Each call consumes one element from the front.
class DerStrictReader {
 public:
  explicit DerStrictReader(ByteView bytes) : rest_(bytes) {}

  // The next element, which must carry `tag`; its content.
  DerResult<ByteView> expect(std::uint8_t tag, const char* what);

  // The next element must be a non-negative canonical INTEGER.
  DerResult<ByteView> expect_unsigned_integer(const char* what);

  // The next element must be a well-formed OBJECT IDENTIFIER of at most
  // `max_octets` content octets.
  DerResult<ByteView> expect_oid(std::size_t max_octets, const char* what);

  // Succeeds when every octet has been consumed.
  DerResult<void> finish(const char* what) const;

  bool empty() const { return rest_.empty(); }

 private:
  ByteView rest_;
};

}  // namespace ofd::sign
