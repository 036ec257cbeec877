// SM2 signature values and verification under the standard identity.
#include <gtest/gtest.h>

#include "sign/crypto/sm2_signature.h"
#include "sign/der/der_writer.h"
#include "sign/tests/kit/ses_builder.h"
#include "sign/tests/kit/test_key.h"

namespace ofd::sign::sm2_verify_test {
namespace {

using kit::bytes_of;
using kit::TestKey;

// The size n must be at least 1, because b[0] is written unconditionally. For example, filled(33,
// 0x00, 0x81) gives one zero octet followed by 32 octets of 0x81.
Bytes filled(std::size_t n, std::uint8_t first, std::uint8_t rest) {
  Bytes b(n, rest);
  b[0] = first;
  return b;
}

// Both contents go in as given, with no leading zero added or stripped here, so a caller can build
// INTEGERs that are empty, padded or too long.
Bytes pair(const Bytes& r, const Bytes& s) {
  return der_encode_all(der_tag::kSequence, {der_encode(der_tag::kInteger, r), der_encode(der_tag::kInteger, s)});
}

TEST(DecodeSm2Signature, AcceptsDerAndRawForms) {
  struct Case {
    const char* what;
    Bytes value;
    bool ok;
    std::uint8_t r_first = 0, r_last = 0;  // expected r[0] and r[31] when ok
  };
  // With its top bit set, 0x81 needs the zero octet to stay a positive INTEGER. Once that zero is
  // dropped, 32 octets remain and r[0] is 0x81.
  const Bytes r33 = filled(33, 0x00, 0x81);      // leading zero, then 32 octets
  const Bytes r33_nz = filled(33, 0x01, 0x81);   // 33 octets without a leading zero
  // Ambiguous on purpose: 0x30 is the SEQUENCE tag, but the next octet, 0x11, declares 17 content
  // octets where 62 follow. It therefore fails as DER, and must not fall back to the raw form.
  Bytes raw30(64, 0x11);
  raw30[0] = 0x30;
  const Case cases[] = {
      {"DER, 33 octets with leading zero", pair(r33, {0x05}), true, 0x81, 0x81},
      {"DER, short INTEGER left-padded", pair({0x07}, {0x05}), true, 0x00, 0x07},
      {"DER, 33 octets without leading zero", pair(r33_nz, {0x05}), false},
      {"DER, 34 octets", pair(filled(34, 0x00, 0x01), {0x05}), false},
      {"DER, empty INTEGER", pair({}, {0x05}), false},
      {"DER, three members", der_encode_all(0x30, {der_encode(2, Bytes{1}), der_encode(2, Bytes{1}), der_encode(2, Bytes{1})}), false},
      {"DER, tags not checked", der_encode_all(0x30, {der_encode(4, Bytes{1}), der_encode(4, Bytes{2})}), true, 0x00, 0x01},
      {"DER with a trailing octet", [&] { Bytes b = pair({1}, {2}); b.push_back(0); return b; }(), false},
      {"64 raw octets", Bytes(64, 0x42), true, 0x42, 0x42},
      {"64 raw octets starting 0x30 are never raw", raw30, false},
      {"63 raw octets", Bytes(63, 0x42), false},
      {"65 raw octets", Bytes(65, 0x42), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    const auto v = decode_sm2_signature(c.value);
    // A wrong outcome ends the whole test here, since there may be no value to look into; the
    // octet checks below let the remaining rows run.
    ASSERT_EQ(v.has_value(), c.ok) << c.what;
    if (!v) continue;
    // The two ends of r show the padding: {0x07} must become 31 zero octets and then 0x07, so r[0]
    // is 0x00 and r[31] is 0x07.
    EXPECT_EQ(v->r[0], c.r_first) << c.what;
    EXPECT_EQ(v->r[31], c.r_last) << c.what;
  }
}

// A container whose value is raw by definition (the plain signed value)
// reads a leading 0x30 as the top octet of r: one signature in 256 has it.
TEST(Sm2SignatureFromRaw, TakesAnySixtyFourOctets) {
  // The same octets that decode_sm2_signature rejects in the test above; here the caller has
  // already settled that the value is raw.
  Bytes raw30(64, 0x11);
  raw30[0] = 0x30;
  const auto v = sm2_signature_from_raw(raw30);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->r[0], 0x30);
  EXPECT_EQ(v->s[31], 0x11);
  EXPECT_FALSE(sm2_signature_from_raw(Bytes(63, 0x42)).has_value());
  EXPECT_FALSE(sm2_signature_from_raw(Bytes(65, 0x42)).has_value());
}

// GoogleTest builds a new fixture for each test, so a test may alter its members without affecting
// another. The members der and raw hold the same (r, s), which lets the tests swap one form for
// the other.
class Sm2Verify : public ::testing::Test {
 protected:
  void SetUp() override {
    message = bytes_of("the to-be-signed octets of a seal");
    der = key.sign(message);
    raw = kit::raw_rs(der);
  }
  TestKey key = TestKey::sm2();
  Bytes message, der, raw;
};

TEST_F(Sm2Verify, DerRawCompressedAndUncompressedAgree) {
  EXPECT_TRUE(sm2_verify(key.point(), message, der));
  EXPECT_TRUE(sm2_verify(key.point(), message, raw));
  EXPECT_TRUE(sm2_verify(key.compressed_point(), message, der));
  EXPECT_TRUE(sm2_verify(key.compressed_point(), message, raw));
  // A non-minimal DER form of the same (r, s) is re-encoded before verifying.
  Bytes r(33, 0x00), s(33, 0x00);
  // Copying from index 1 keeps a zero octet in front of each 32-octet half, giving the 33-octet
  // INTEGERs the decoder accepts.
  std::copy(raw.begin(), raw.begin() + 32, r.begin() + 1);
  std::copy(raw.begin() + 32, raw.end(), s.begin() + 1);
  EXPECT_TRUE(sm2_verify(key.point(), message, pair(r, s)));
}

TEST_F(Sm2Verify, OtherIdentityOrNoIdentityFails) {
  // The identity is hashed in ahead of the message, so the right key and message still fail when
  // the signer used another identity.
  EXPECT_FALSE(sm2_verify(key.point(), message, key.sign(message, std::string("ALICE123@YAHOO.COM"))));
  EXPECT_FALSE(sm2_verify(key.point(), message, key.sign(message, std::nullopt)))
      << "a signature made without setting the identity must not verify";
}

TEST_F(Sm2Verify, EveryFlippedByteFails) {
  for (std::size_t i = 0; i < message.size(); ++i) {
    // A fresh copy in each round keeps exactly one octet different from the signed message.
    Bytes m = message;
    m[i] ^= 0x01;
    EXPECT_FALSE(sm2_verify(key.point(), m, raw)) << "message byte " << i;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    Bytes s = raw;
    s[i] ^= 0x01;
    EXPECT_FALSE(sm2_verify(key.point(), message, s)) << "raw signature byte " << i;
  }
  // The member tags of the DER form are not checked on purpose (0x02 flipped
  // to 0x03 still reads as the same r or s); every other octet counts.
  const std::size_t r_tag = 2, s_tag = 4 + der[3];
  // Octets 0 and 1 are the SEQUENCE header, 2 and 3 the tag and length of r, whose content starts
  // at 4. With a 32-octet r the tag of s is at 36, with a 33-octet r at 37. One length octet is
  // enough, as the content is at most 70 octets.
  for (std::size_t i = 0; i < der.size(); ++i) {
    Bytes s = der;
    s[i] ^= 0x01;
    EXPECT_EQ(sm2_verify(key.point(), message, s), i == r_tag || i == s_tag) << "DER signature byte " << i;
  }
  const Bytes point = key.point();
  for (std::size_t i = 0; i < point.size(); ++i) {
    Bytes p = point;
    p[i] ^= 0x01;
    EXPECT_FALSE(sm2_verify(p, message, raw)) << "key byte " << i;
  }
  const Bytes compressed = key.compressed_point();
  // Flipping the prefix swaps 0x02 and 0x03, which selects the other y for the same x: a valid
  // point, but a different key.
  for (std::size_t i = 0; i < compressed.size(); ++i) {
    Bytes p = compressed;
    p[i] ^= 0x01;
    EXPECT_FALSE(sm2_verify(p, message, raw)) << "compressed key byte " << i;
  }
}

TEST_F(Sm2Verify, KeysOfTheWrongShapeFail) {
  const Bytes point = key.point();
  struct Case {
    const char* what;
    Bytes key;
  };
  Bytes prefix05 = point;
  prefix05[0] = 0x05;
  const Case cases[] = {
      {"65 octets, first not 04", prefix05},
      {"64 octets without prefix", Bytes(point.begin() + 1, point.end())},
      {"33 octets with prefix 04", [&] { Bytes k = key.compressed_point(); k[0] = 0x04; return k; }()},
      {"empty", {}},
      {"point not on the curve", [&] { Bytes k = point; k[64] ^= 0x80; return k; }()},
  };
  // The signature verifies under the intact key, so a failure here comes from the key alone. In
  // the off-curve row x is kept and the last octet of y changes, which no longer solves the curve
  // equation.
  for (const auto& c : cases) EXPECT_FALSE(sm2_verify(c.key, message, raw)) << c.what;
}

TEST_F(Sm2Verify, OutOfRangeHalvesFail) {
  // r = 0 and s = n (the group order) are outside [1, n-1].
  const Bytes n = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0x72, 0x03, 0xDF, 0x6B, 0x21, 0xC6, 0x05, 0x2B, 0x53, 0xBB, 0xF4, 0x09, 0x39, 0xD5, 0x41, 0x23};
  Bytes zero_r = raw;
  std::fill(zero_r.begin(), zero_r.begin() + 32, 0);
  EXPECT_FALSE(sm2_verify(key.point(), message, zero_r));
  Bytes order_s = raw;
  // The order fills octets 32 to 63 exactly and leaves r intact, so only the range of s can be at
  // fault.
  std::copy(n.begin(), n.end(), order_s.begin() + 32);
  EXPECT_FALSE(sm2_verify(key.point(), message, order_s));
}

TEST_F(Sm2Verify, AnotherKeyFails) {
  // Relies on each TestKey::sm2() call giving a different key.
  EXPECT_FALSE(sm2_verify(TestKey::sm2().point(), message, der));
}

}  // namespace
}  // namespace ofd::sign::sm2_verify_test
