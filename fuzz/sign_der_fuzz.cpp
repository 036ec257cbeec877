// The DER reader and writer of the signature code, over one buffer read as
// a tree of elements (every constructed element's content walked again, a
// few levels down).
//
// Properties: the tolerant walk, the cursor and the single-element readers
// agree on where each element starts and ends, and every view lies inside
// the input; what the strict reader accepts is canonical, so the writer
// encodes it again to the same octets (elements, unsigned INTEGERs, object
// identifiers); the writer's integers and identifiers read back to the
// values written; text read from any octets is valid UTF-8.
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "sign/der/der_reader.h"
#include "sign/der/der_writer.h"

namespace sign = ofd::sign;

namespace {

constexpr std::size_t kMaxDepth = 6;

bool inside(sign::ByteView part, sign::ByteView whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// True when every subidentifier of identifier content has at most nine
// octets: 63 bits, which the text form keeps whole.
bool arcs_fit_64_bits(sign::ByteView oid) {
  std::size_t run = 0;
  for (std::uint8_t b : oid) {
    if (++run > 9) return false;
    if (!(b & 0x80)) run = 0;
  }
  return true;
}

void check_oid_text(sign::ByteView content) {
  const std::string text = sign::oid_to_text(content);
  if (text.empty()) return;
  const auto again = sign::oid_content_from_text(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(sign::oid_to_text(*again) == text);
}

// The strict reader over one element: what it accepts re-encodes to the
// element's own octets. It is also asked for what the element is not (a
// wrong tag, an INTEGER, an identifier) and, from `rest` (the element and
// what follows it), for the element followed by nothing.
void check_strict(const sign::DerElement& e, sign::ByteView rest) {
  {
    sign::DerStrictReader wrong(e.encoding);
    FUZZ_CHECK(!wrong.expect(static_cast<std::uint8_t>(e.tag ^ 1), "element").has_value());
    sign::DerStrictReader from_here(rest);
    if (from_here.expect(e.tag, "element")) {
      FUZZ_CHECK(from_here.finish("element").has_value() == (rest.size() == e.encoding.size()));
    }
    (void)sign::DerStrictReader(e.encoding).expect_unsigned_integer("integer");
    (void)sign::DerStrictReader(e.encoding).expect_oid(39, "oid");
  }
  sign::DerStrictReader strict(e.encoding);
  const auto content = strict.expect(e.tag, "element");
  if (!content) return;
  FUZZ_CHECK(sign::bytes_equal(*content, e.content));
  FUZZ_CHECK(strict.finish("element").has_value());
  FUZZ_CHECK(sign::der_encode(e.tag, *content) == sign::copy_of(e.encoding));

  if (e.tag == sign::der_tag::kInteger) {
    sign::DerStrictReader integer(e.encoding);
    if (integer.expect_unsigned_integer("integer")) {
      FUZZ_CHECK(sign::der_unsigned_integer(e.content) == sign::copy_of(e.encoding));
    }
  }
  if (e.tag == sign::der_tag::kOid) {
    sign::DerStrictReader oid(e.encoding);
    if (oid.expect_oid(64, "oid") && arcs_fit_64_bits(e.content)) {
      const auto again = sign::oid_content_from_text(sign::oid_to_text(e.content));
      FUZZ_CHECK(again.has_value() && *again == sign::copy_of(e.content));
    }
  }
}

void walk(sign::ByteView bytes, std::size_t depth) {
  const std::vector<sign::DerElement> elements = sign::read_der_element(bytes);
  sign::DerCursor cursor(bytes);
  sign::ByteView rest = bytes;
  for (const sign::DerElement& e : elements) {
    FUZZ_CHECK(e.encoding.data() == rest.data());
    FUZZ_CHECK(inside(e.encoding, bytes) && inside(e.content, e.encoding));
    FUZZ_CHECK(e.content.data() + e.content.size() == e.encoding.data() + e.encoding.size());
    FUZZ_CHECK(e.tag == e.encoding[0]);

    const auto header = sign::read_der_header(rest);
    FUZZ_CHECK(header && header->encoding.size() == e.encoding.size());
    FUZZ_CHECK(sign::der_element_length(rest) == e.encoding.size());
    FUZZ_CHECK(sign::copy_first_element(rest) == sign::copy_of(e.encoding));
    FUZZ_CHECK(sign::is_whole_der_element(e.encoding, e.tag));
    const auto next = cursor.next();
    FUZZ_CHECK(next && next->encoding.data() == e.encoding.data());
    const auto octets = sign::read_octet_string(rest);
    FUZZ_CHECK(octets.has_value() == (e.tag == sign::der_tag::kOctetString));

    check_strict(e, rest);
    if (!(e.tag & sign::der_tag::kConstructedBit)) FUZZ_CHECK(ofd::base::is_valid_utf8(sign::der_text(e.content)));
    if (e.tag == sign::der_tag::kOid) check_oid_text(e.content);
    if ((e.tag & sign::der_tag::kConstructedBit) && depth < kMaxDepth) walk(e.content, depth + 1);
    rest = rest.subspan(e.encoding.size());
  }
  // The walk ends where no element starts: the cursor finds none either
  // and does not move.
  FUZZ_CHECK(!cursor.next().has_value());
  FUZZ_CHECK(!sign::read_der_header(rest).has_value());
}

}  // namespace

OFD_FUZZ_TARGET(sign_der) {
  walk(input, 0);
  check_oid_text(input);
  // The input's first line as dotted identifier text, through the writer
  // and back.
  const std::string_view text = ofd::fuzz::as_text(input).substr(0, ofd::fuzz::as_text(input).find('\n'));
  if (const auto content = sign::oid_content_from_text(text)) check_oid_text(*content);

  // The writer's integers read back as written.
  ofd::fuzz::InputSplit split(input);
  std::uint64_t raw = 0;
  for (int i = 0; i < 8; ++i) raw = (raw << 8) | split.u8();
  const auto value = static_cast<std::int64_t>(raw);
  const sign::Bytes integer = sign::der_small_integer(value);
  const auto element = sign::read_der_header(integer);
  FUZZ_CHECK(element && element->tag == sign::der_tag::kInteger && element->encoding.size() == integer.size());
  FUZZ_CHECK(sign::der_integer_value(element->content) == value);
  sign::DerStrictReader strict(integer);
  FUZZ_CHECK(strict.expect(sign::der_tag::kInteger, "integer").has_value());
}
