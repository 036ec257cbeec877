// The DER element walk, value rules, OID text, the writer and the strict reader.
#include <gtest/gtest.h>

#include "sign/der/der_reader.h"
#include "sign/der/der_writer.h"

namespace ofd::sign::der_test {
namespace {

// A bad element ends the walk without an error, and the elements read before it are kept. Callers
// that need the whole input consumed have to check that separately.
TEST(ReadDerElement, WalkStopsAtTheFirstBadElement) {
  struct Case {
    const char* what;
    Bytes in;
    std::vector<std::uint8_t> tags;  // tags read, in order
  };
  // In the long form the low seven bits of the first length octet count the octets that follow. 82
  // 00 01 therefore means length 1 and is accepted despite its extra zero. 85 is refused for using
  // five length octets, even though the length they spell is also 1.
  const Case cases[] = {
      {"two short-form elements", {0x02, 0x01, 0x05, 0x04, 0x00}, {0x02, 0x04}},
      {"long form 0x81", {0x04, 0x81, 0x01, 0xAA, 0x05, 0x00}, {0x04, 0x05}},
      {"non-minimal long form accepted", {0x04, 0x82, 0x00, 0x01, 0xAA}, {0x04}},
      {"indefinite length stops", {0x05, 0x00, 0x30, 0x80, 0x00, 0x00}, {0x05}},
      {"0x85 length form stops", {0x04, 0x85, 0, 0, 0, 0, 1, 0xAA}, {}},
      {"content past the end stops", {0x05, 0x00, 0x04, 0x03, 0xAA}, {0x05}},
      {"a single trailing octet is ignored", {0x05, 0x00, 0x30}, {0x05}},
      {"long form announcing more octets than there are", {0x04, 0x84, 0x00}, {}},
      {"empty input", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> tags;
    for (const auto& e : read_der_element(c.in)) tags.push_back(e.tag);
    EXPECT_EQ(tags, c.tags) << c.what;
  }
}

// The views point into the input, which must outlive them. The first element spans 2 header octets
// and 3 of content; the second has a 3-octet header, 04 81 01, and 1 of content, so it starts at
// offset 5.
TEST(ReadDerElement, ViewsCoverContentAndWholeEncoding) {
  const Bytes in{0x30, 0x03, 0x02, 0x01, 0x07, 0x04, 0x81, 0x01, 0xEE};
  const auto elements = read_der_element(in);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(Bytes(elements[0].content.begin(), elements[0].content.end()), (Bytes{0x02, 0x01, 0x07}));
  EXPECT_EQ(elements[0].encoding.size(), 5u);
  EXPECT_EQ(Bytes(elements[1].content.begin(), elements[1].content.end()), (Bytes{0xEE}));
  EXPECT_EQ(elements[1].encoding.size(), 4u);
  EXPECT_EQ(der_element_length(ByteView(in).subspan(5)), 4u);
  // Copies the header along with the content and ignores whatever follows the first element.
  EXPECT_EQ(copy_first_element(in), Bytes(in.begin(), in.begin() + 5));
  EXPECT_EQ(read_octet_string(ByteView(in).subspan(5)), (Bytes{0xEE}));
  EXPECT_FALSE(read_octet_string(in).has_value()) << "tag 0x30 is not an OCTET STRING";
}

// Guards input that must be one element and nothing else: a single octet too many is refused, as
// is another tag.
TEST(IsWholeDerElement, LengthMustCoverTheInputExactly) {
  struct Case {
    const char* what;
    Bytes in;
    bool whole;
  };
  const Case cases[] = {
      {"exact", {0x30, 0x02, 0x05, 0x00}, true},
      {"one octet after", {0x30, 0x02, 0x05, 0x00, 0x00}, false},
      {"other tag", {0x31, 0x02, 0x05, 0x00}, false},
      {"indefinite length", {0x30, 0x80, 0x05, 0x00, 0x00, 0x00}, false},
      {"too short", {0x30}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_whole_der_element(c.in, 0x30), c.whole) << c.what;
}

// The top bit of the first octet is the sign, so FF is -1 while 00 FF is 255. More than eight
// octets and empty content both yield 0, which the caller cannot tell from an encoded zero.
TEST(DerIntegerValue, BigEndianTwosComplementUpToEightOctets) {
  struct Case {
    Bytes content;
    std::int64_t value;
  };
  const Case cases[] = {
      {{0x2A}, 42},
      {{0xFF}, -1},
      {{0x00, 0xFF}, 255},
      {{0x80, 0x00}, -32768},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, INT64_MAX},
      {{0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // nine octets
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(der_integer_value(c.content), c.value);
}

// The first subidentifier packs two arcs as 40 * first + second. 0x2A is 42, giving 1.2, and 0x4F
// is 79, giving 1.39. 88 37 is 8 * 128 + 55 = 1079; from 80 upwards the first arc is 2, so the
// second is 1079 - 80 = 999.
TEST(OidToText, DottedDecimal) {
  struct Case {
    Bytes content;
    const char* text;
  };
  const Case cases[] = {
      {{0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75}, "1.2.156.10197.1.501"},
      {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, "1.3.14.3.2.26"},
      {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, "2.16.840.1.101.3.4.2.1"},
      {{0x2A, 0x86}, "1.2"},  // unfinished last subidentifier dropped
      {{0x27}, "0.39"},
      {{0x4F}, "1.39"},
      {{0x88, 0x37}, "2.999"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(oid_to_text(c.content), c.text);
}

TEST(OidContentFromText, InverseOfTheRendering) {
  for (const char* text : {"1.2.156.10197.1.501", "1.3.14.3.2.26", "2.999.1", "0.39", "1.2.840.113549.1.9.16.2.14"}) {
    const auto content = oid_content_from_text(text);
    ASSERT_TRUE(content.has_value()) << text;
    EXPECT_EQ(oid_to_text(*content), text);
  }
  // An OID needs at least two arcs, a first arc of at most 2, and a second below 40 when the first
  // is 0 or 1. Empty and non-numeric arcs are refused too.
  for (const char* bad : {"", "1", "3.1", "1.40", "1..2", "1.2.x"}) {
    EXPECT_FALSE(oid_content_from_text(bad).has_value()) << bad;
  }
}

TEST(DerEncode, ShortestDefiniteLength) {
  struct Case {
    std::size_t content_size;
    Bytes header;
  };
  // Sizes sit on both sides of each change of form: 127 is the last that fits in one octet, and
  // 256 the first to need two length octets. 70000 is 0x011170, hence 83 01 11 70.
  const Case cases[] = {
      {0, {0x04, 0x00}},
      {127, {0x04, 0x7F}},
      {128, {0x04, 0x81, 0x80}},
      {255, {0x04, 0x81, 0xFF}},
      {256, {0x04, 0x82, 0x01, 0x00}},
      {70000, {0x04, 0x83, 0x01, 0x11, 0x70}},
  };
  for (const auto& c : cases) {
    const Bytes e = der_encode(0x04, Bytes(c.content_size, 0x11));
    EXPECT_EQ(Bytes(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(c.header.size())), c.header)
        << c.content_size;
    EXPECT_EQ(e.size(), c.header.size() + c.content_size);
    EXPECT_TRUE(is_whole_der_element(e, 0x04));
  }
}

TEST(DerEncode, Integers) {
  // Leading zeros are stripped first, then one is put back because 0x80 has its top bit set and
  // would read as negative. An all-zero value keeps a single octet.
  EXPECT_EQ(der_unsigned_integer(Bytes{0x00, 0x00, 0x80}), (Bytes{0x02, 0x02, 0x00, 0x80}));
  EXPECT_EQ(der_unsigned_integer(Bytes{0x00, 0x7F}), (Bytes{0x02, 0x01, 0x7F}));
  EXPECT_EQ(der_unsigned_integer(Bytes{0x00, 0x00}), (Bytes{0x02, 0x01, 0x00}));
  EXPECT_EQ(der_small_integer(0), (Bytes{0x02, 0x01, 0x00}));
  EXPECT_EQ(der_small_integer(128), (Bytes{0x02, 0x02, 0x00, 0x80}));
  EXPECT_EQ(der_small_integer(-1), (Bytes{0x02, 0x01, 0xFF}));
  // -129 does not fit in one octet, whose range ends at -128, so it takes two: FF 7F.
  EXPECT_EQ(der_small_integer(-129), (Bytes{0x02, 0x02, 0xFF, 0x7F}));
}

// Unlike read_der_element, this reader refuses a length written longer than necessary, such as 81
// 01.
TEST(DerStrictReader, RefusesWhatCanonicalDerForbids) {
  struct Case {
    const char* what;
    Bytes in;
    bool ok;
  };
  const Case cases[] = {
      {"canonical INTEGER", {0x02, 0x01, 0x05}, true},
      {"INTEGER with a needed zero", {0x02, 0x02, 0x00, 0x80}, true},
      {"superfluous leading zero", {0x02, 0x02, 0x00, 0x05}, false},
      {"negative", {0x02, 0x01, 0x80}, false},
      {"empty INTEGER", {0x02, 0x00}, false},
      {"non-minimal long length", {0x02, 0x81, 0x01, 0x05}, false},
      {"wrong tag", {0x04, 0x01, 0x05}, false},
      {"trailing octet", {0x02, 0x01, 0x05, 0x00}, false},
  };
  for (const auto& c : cases) {
    DerStrictReader r(c.in);
    // Both calls are needed: 02 01 05 00 yields a good INTEGER, and the leftover octet is noticed
    // by finish() alone.
    const bool ok = r.expect_unsigned_integer("v").has_value() && r.finish("v").has_value();
    EXPECT_EQ(ok, c.ok) << c.what;
  }
}

}  // namespace
}  // namespace ofd::sign::der_test
