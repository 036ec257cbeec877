// The plain SM2 signature container: strict reading and the re-encoded tbs.
#include <gtest/gtest.h>

#include "sign/crypto/sm2_signature.h"
#include "sign/seal/plain_signed_value.h"
#include "sign/tests/kit/ses_builder.h"

namespace ofd::sign::plain_signed_value_test {
namespace {

using namespace kit;

// A container assembled from its pieces, each replaceable by a test.
struct Pieces {
  // The defaults together form a container that reads, so a test that replaces one piece knows
  // what caused the refusal. The signature is 64 filler octets: reading does not verify it.
  Bytes version = der_small_integer(1);
  Bytes oid_el = oid(kSm3WithSm2);
  Bytes time = gtime("20240102030405Z");
  Bytes hash = octets(Bytes(32, 0x5A));
  Bytes cert = octets(bytes_of("certificate"));
  Bytes extra_tbs;  // a sixth tbs member when not empty
  Bytes signature = bit_string(Bytes(64, 0x11));
  Bytes extra_outer;
  Bytes trailing;
};

// Joins the pieces in the container's order. An empty piece adds no octets, so the extras vanish
// by default and clearing a required piece removes that member.
Bytes assemble(const Pieces& p) {
  Bytes tbs_content;
  for (const Bytes* b : {&p.version, &p.oid_el, &p.time, &p.hash, &p.cert, &p.extra_tbs}) {
    tbs_content.insert(tbs_content.end(), b->begin(), b->end());
  }
  const Bytes tbs = der_encode(der_tag::kSequence, tbs_content);
  Bytes out = der_encode_all(der_tag::kSequence, {tbs, p.signature, p.extra_outer});
  // These octets come after the outer length has been fixed, so they lie behind the SEQUENCE and
  // not inside it.
  out.insert(out.end(), p.trailing.begin(), p.trailing.end());
  return out;
}

TEST(ReadPlainSignedValue, StrictRejections) {
  struct Case {
    const char* what;
    void (*change)(Pieces&);
  };
  // Each case breaks one rule. Some are about minimal DER: 02 02 00 01 pads the integer 1 with a
  // zero, 04 81 01 41 uses the long length form for a single octet, and 2A 80 01 starts an OID arc
  // with a padding octet. In 2A 86 the set high bit promises another octet that does not come.
  const Case cases[] = {
      {"sixth tbs element", [](Pieces& p) { p.extra_tbs = der_small_integer(0); }},
      {"third outer element", [](Pieces& p) { p.extra_outer = der_small_integer(0); }},
      {"one octet after the outer SEQUENCE", [](Pieces& p) { p.trailing = {0x00}; }},
      {"negative version", [](Pieces& p) { p.version = der_small_integer(-1); }},
      {"version with superfluous zero", [](Pieces& p) { p.version = {0x02, 0x02, 0x00, 0x01}; }},
      {"version not an INTEGER", [](Pieces& p) { p.version = octets(Bytes{1}); }},
      {"OID of 40 octets", [](Pieces& p) { p.oid_el = der_encode(der_tag::kOid, Bytes(40, 0x01)); }},
      {"OID with unfinished arc", [](Pieces& p) { p.oid_el = der_encode(der_tag::kOid, Bytes{0x2A, 0x86}); }},
      {"OID arc with padding octet", [](Pieces& p) { p.oid_el = der_encode(der_tag::kOid, Bytes{0x2A, 0x80, 0x01}); }},
      {"time without Z", [](Pieces& p) { p.time = gtime("20240102030405+"); }},
      {"time of 13 digits and Z", [](Pieces& p) { p.time = gtime("2024010203040Z"); }},
      {"time with fraction", [](Pieces& p) { p.time = gtime("20240102030405.1Z"); }},
      {"time as UTCTime", [](Pieces& p) { p.time = der_encode(der_tag::kUtcTime, bytes_of("240102030405Z")); }},
      {"dataHash as BIT STRING", [](Pieces& p) { p.hash = bit_string(Bytes(32, 0x5A)); }},
      {"cert missing", [](Pieces& p) { p.cert.clear(); }},
      {"signature as OCTET STRING", [](Pieces& p) { p.signature = octets(Bytes(64, 0x11)); }},
      {"BIT STRING with 8 unused bits", [](Pieces& p) { p.signature = bit_string(Bytes(64, 0x11), 8); }},
      {"BIT STRING without its unused-bits octet", [](Pieces& p) { p.signature = der_encode(der_tag::kBitString, Bytes{}); }},
      {"non-minimal length", [](Pieces& p) { p.cert = {0x04, 0x81, 0x01, 0x41}; }},
  };
  // The control case: without it, a reader that refuses everything would pass the loop below.
  ASSERT_TRUE(read_plain_signed_value(assemble(Pieces{})).has_value()) << "the unchanged container reads";
  for (const auto& c : cases) {
    // Fresh pieces for each case keep one change from leaking into the next.
    Pieces p;
    c.change(p);
    EXPECT_FALSE(read_plain_signed_value(assemble(p)).has_value()) << c.what;
  }
  EXPECT_FALSE(read_plain_signed_value(Bytes{}).has_value());
}

TEST(ReadPlainSignedValue, FieldsAndReEncodedTbs) {
  const TestKey key = TestKey::sm2();
  PlainSpec spec;
  spec.cert = bytes_of("a certificate");
  const Bytes value = make_plain(spec, key);
  const auto plain = read_plain_signed_value(value);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  // The reader hands out the INTEGER's content octets, not a number.
  EXPECT_EQ(plain->version, (Bytes{0x01}));
  EXPECT_EQ(oid_to_text(plain->oid), kSm3WithSm2);
  EXPECT_EQ(plain->time, "20240102030405Z");
  EXPECT_EQ(plain->data_hash, spec.data_hash);
  EXPECT_EQ(plain->cert, spec.cert);
  EXPECT_EQ(plain->unused_bits, 0);
  // This has to stop the test on failure, because the raw signature is unpacked further down
  // without a check and must be 32 octets of r and 32 of s.
  ASSERT_EQ(plain->signature.size(), 64u);

  const auto tbs = encode_plain_tbs(*plain);
  ASSERT_TRUE(tbs.has_value());
  EXPECT_EQ(*tbs, plain_tbs(spec)) << "a strict input re-encodes to its stored octets";
  // make_plain() signed the original tbs, so verifying against the re-encoded one shows that
  // reading and encoding again lose nothing that was signed.
  EXPECT_TRUE(sm2_verify(key.point(), *tbs, *sm2_signature_from_raw(plain->signature)));

  // The encoder checks its fields too: a value changed after reading is refused if its time no
  // longer has the required form.
  PlainSignedValue bad = *plain;
  bad.time = "2024";
  EXPECT_FALSE(encode_plain_tbs(bad).has_value());
}

TEST(ReadPlainSignedValue, EveryFlippedByteOfTheSignedPartFailsVerification) {
  const TestKey key = TestKey::sm2();
  PlainSpec spec;
  spec.cert = bytes_of("cert");
  const Bytes value = make_plain(spec, key);
  // The offset of the outer SEQUENCE's content, which is where the tbs starts. Here the tbs takes
  // 72 octets and the signature element 67, together 139, so the outer header is 30 81 8B and the
  // loop runs from 3 to 74.
  const std::size_t header = static_cast<std::size_t>(read_der_header(value)->content.data() - value.data());
  const std::size_t tbs_len = plain_tbs(spec).size();
  // The range includes the tbs's own tag and length, but neither the outer header nor the
  // signature.
  for (std::size_t i = header; i < header + tbs_len; ++i) {
    Bytes v = value;
    v[i] ^= 0x01;
    const auto plain = read_plain_signed_value(v);
    if (!plain) continue;  // refused outright is a failure too
    const auto tbs = encode_plain_tbs(*plain);
    const auto rs = sm2_signature_from_raw(plain->signature);
    // A flip may be caught by the reader, the encoder, the signature parser or the verification.
    // The && chain stops at the first failure, so neither optional is dereferenced empty.
    EXPECT_FALSE(tbs && rs && sm2_verify(key.point(), *tbs, *rs)) << "byte " << i;
  }
}

}  // namespace
}  // namespace ofd::sign::plain_signed_value_test
