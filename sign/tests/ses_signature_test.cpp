// The seal signature reader on seals built in code, in both layouts.
#include <gtest/gtest.h>

#include "sign/crypto/sm2_signature.h"
#include "sign/seal/ses_signature.h"
#include "sign/tests/kit/ses_builder.h"

namespace ofd::sign::ses_signature_test {
namespace {

using namespace kit;

// Builds DER seal values in memory, either from a SesSpec or from members put together by hand,
// passes them to parse_ses_signature and compares the fields it returns. ses_of wraps toSign
// members and outer members for cases that need no signer key, and picture_of adds the levels of
// nesting around a seal info. Values made from a spec carry real signatures, so sm2_verify can
// confirm that the toSign octets handed back are the ones signed. collect_embedded_certificates is
// also called directly, to pin its depth limit.
TEST(ParseSesSignature, OuterStructureErrors) {
  struct Case {
    const char* what;
    Bytes in;
    const char* error;
  };
  // This value parses (ToSignOnlyIsLayout4WithoutSignature reads the same shape), so the octet
  // appended to its copy is the only cause of that case's error.
  const Bytes good = seq({seq({der_small_integer(4)})});
  Bytes trailing = good;
  trailing.push_back(0x00);
  const Case cases[] = {
      {"one octet", {0x30}, "SignedValue.dat 不是合法 DER SEQUENCE"},
      {"not a SEQUENCE", {0x31, 0x00}, "SignedValue.dat 不是合法 DER SEQUENCE"},
      {"one extra octet", trailing, "SignedValue.dat 不是合法 DER SEQUENCE"},
      {"indefinite length", {0x30, 0x80, 0x30, 0x00, 0x00, 0x00}, "SignedValue.dat 不是合法 DER SEQUENCE"},
      {"length past the end", {0x30, 0x05, 0x30, 0x00}, "SignedValue.dat 不是合法 DER SEQUENCE"},
      {"empty SES_Signature", {0x30, 0x00}, "SES_Signature 为空"},
      {"first member not a SEQUENCE", seq({der_small_integer(4)}), "SES 缺少 toSign"},
      {"empty toSign", seq({seq({})}), "TBS_Sign 为空"},
  };
  for (const auto& c : cases) {
    const auto r = parse_ses_signature(c.in);
    // ASSERT, not EXPECT, because the next line reads the error, which only a failed parse has.
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

// The parameter is the value given to SesSpec::layout, 1 or 4.
class SesLayouts : public ::testing::TestWithParam<unsigned> {};

// Each certificate has its own CN, so a field filled from the wrong one fails its comparison.
TEST_P(SesLayouts, FieldsOfABuiltSeal) {
  const TestKey key = TestKey::sm2();
  SesSpec spec;
  spec.layout = GetParam();
  spec.signer_cert = self_signed(key, {{"CN", "Signer"}});
  spec.seal_certs = {self_signed(TestKey::sm2(), {{"CN", "Seal owner"}})};
  spec.maker_cert = self_signed(TestKey::sm2(), {{"CN", "Maker"}});
  const Bytes value = make_ses(spec, key);
  const auto ses = parse_ses_signature(value);
  ASSERT_TRUE(ses.has_value()) << ses.error();

  EXPECT_EQ(ses->layout_version, spec.layout == 1 ? 1u : 4u);
  // The reader must return toSign exactly as encoded. The signature covers these octets, so a
  // re-encoding that differed in one of them would fail here and in the check below.
  EXPECT_EQ(ses->to_sign_der, to_sign_der(spec));
  EXPECT_TRUE(sm2_verify(key.point(), ses->to_sign_der, ses->signature));
  EXPECT_EQ(ses->version, spec.layout == 1 ? 1 : 4);
  EXPECT_EQ(ses->signer_cert, spec.signer_cert);
  EXPECT_EQ(ses->signature_algorithm, kSm3WithSm2);
  EXPECT_EQ(ses->data_hash, spec.data_hash);
  // The time text is returned as written, not normalised: this layout 1 value has no Z, while the
  // layout 1 digit string in BitStringRulesPerLayout keeps the Z it carries.
  EXPECT_EQ(ses->time_info, spec.layout == 1 ? "20240102030405" : "20240102030405Z");
  EXPECT_EQ(ses->property_info, spec.property_info);
  EXPECT_EQ(ses->es_id, spec.es_id);
  EXPECT_EQ(ses->seal_name, spec.seal_name);
  EXPECT_EQ(ses->seal_cert, spec.seal_certs[0]);
  ASSERT_TRUE(ses->picture.has_value());
  EXPECT_EQ(ses->picture->type, "png");
  EXPECT_EQ(ses->picture->data, spec.picture_data);
  EXPECT_EQ(ses->picture->width, 40);
  EXPECT_EQ(ses->picture->height, 30);
  // The seal's list first, then harvested ones not yet present: the maker's
  // certificate and the signer's (in toSign for layout 1, after it for 4).
  ASSERT_EQ(ses->certificates.size(), 3u);
  EXPECT_EQ(ses->certificates[0], spec.seal_certs[0]);
  EXPECT_EQ(ses->certificates[1], spec.maker_cert);
  EXPECT_EQ(ses->certificates[2], spec.signer_cert);
}

// The checks above treat a parameter other than 1 as layout 4, so a further layout needs its own
// expectations there before it is listed here.
INSTANTIATE_TEST_SUITE_P(BothLayouts, SesLayouts, ::testing::Values(1u, 4u));

// The maker's signature over the seal info, in the seal forms producers
// write: members after the seal info, or one SEQUENCE of them whose
// certificate is an OCTET STRING or a bare Certificate.
TEST(ParseSesSignature, SealMakerSignature) {
  const TestKey maker = TestKey::sm2();
  SesSpec spec;
  // The spec holds a pointer to the key, so maker must outlive the uses of spec.
  spec.maker = &maker;
  spec.maker_cert = self_signed(maker, {{"CN", "Maker"}});
  // Encoded once and used both as the signed message and as the first member of each seal, so
  // signed_der can be compared with it octet for octet.
  const Bytes info = seal_info_der(spec, spec.seal_name);
  const Bytes value = maker.sign(info);
  struct Case {
    const char* what;
    Bytes seal;
    // False where the signed value is absent: the reader then reports no maker at all, not one
    // with an empty value.
    bool has_maker;
  } cases[] = {
      {"members after the seal info", seq({info, octets(spec.maker_cert), oid(kSm3WithSm2), bit_string(value)}), true},
      {"wrapped, certificate in an OCTET STRING",
       seq({info, seq({octets(spec.maker_cert), oid(kSm3WithSm2), bit_string(value)})}), true},
      {"wrapped, bare Certificate", seq({info, seq({spec.maker_cert, oid(kSm3WithSm2), bit_string(value)})}), true},
      {"no signed value: no maker signature", seq({info, octets(spec.maker_cert), oid(kSm3WithSm2)}), false},
  };
  for (const Case& c : cases) {
    // The outer BIT STRING is a dummy of one octet. It need not verify, since parsing does not
    // check signatures and only the maker is looked at here.
    const auto ses = parse_ses_signature(seq({seq({der_small_integer(4), c.seal}), bit_string(Bytes{1})}));
    ASSERT_TRUE(ses.has_value()) << c.what;
    ASSERT_EQ(ses->maker.has_value(), c.has_maker) << c.what;
    // Without a maker there is nothing to dereference below.
    if (!c.has_maker) continue;
    EXPECT_EQ(ses->maker->signed_der, info) << c.what;
    EXPECT_EQ(ses->maker->cert, spec.maker_cert) << c.what;
    EXPECT_EQ(ses->maker->algorithm, kSm3WithSm2) << c.what;
    EXPECT_TRUE(sm2_verify(maker.point(), ses->maker->signed_der, ses->maker->value)) << c.what;
  }
}

// A minimal seal around a toSign and extra members, without a signer key.
Bytes ses_of(std::initializer_list<ByteView> to_sign, std::initializer_list<ByteView> after = {}) {
  // The content starts as the complete toSign SEQUENCE, and the outer members are appended as they
  // are, so each must already be encoded with its header. The views may point at the caller's
  // temporaries, which live until the call's full expression ends; their octets are copied here.
  Bytes content = der_encode_all(der_tag::kSequence, to_sign);
  for (ByteView a : after) content.insert(content.end(), a.begin(), a.end());
  return der_encode(der_tag::kSequence, content);
}

// A missing signature or signer certificate is not a parse error. Callers get an empty signature
// and an unset certificate and have to check for both.
TEST(ParseSesSignature, ToSignOnlyIsLayout4WithoutSignature) {
  const auto ses = parse_ses_signature(ses_of({der_small_integer(4)}));
  ASSERT_TRUE(ses.has_value());
  EXPECT_EQ(ses->layout_version, 4u);
  EXPECT_TRUE(ses->signature.empty());
  EXPECT_FALSE(ses->signer_cert.has_value());
}

TEST(ParseSesSignature, BitStringRulesPerLayout) {
  // Usable both as a time and as plain octets, so the field it ends up in shows which rule the
  // layout applied.
  const Bytes digits = bit_string(bytes_of("20240102030405Z"));
  const Bytes second = bit_string(Bytes{0xAA, 0xBB});
  // Two members: the digit string is the time, the next BIT STRING the hash.
  const auto v1 = parse_ses_signature(ses_of({der_small_integer(1), digits, second}, {bit_string(Bytes{1})}));
  ASSERT_TRUE(v1.has_value());
  EXPECT_EQ(v1->time_info, "20240102030405Z");
  EXPECT_EQ(v1->data_hash, (Bytes{0xAA, 0xBB}));
  // The unused-bits octet in front is not part of the value: content octets 00 01 are returned as
  // 01.
  EXPECT_EQ(v1->signature, (Bytes{0x01}));
  // Four members: the first BIT STRING is the hash, the second is ignored.
  const auto v4 = parse_ses_signature(
      ses_of({der_small_integer(4), digits, second}, {octets(Bytes{1}), oid(kSm3WithSm2), bit_string(Bytes{2})}));
  ASSERT_TRUE(v4.has_value());
  EXPECT_EQ(v4->data_hash, bytes_of("20240102030405Z"));
  EXPECT_FALSE(v4->time_info.has_value());
  // A BIT STRING with only its unused-bits octet is an empty value.
  const auto empty = parse_ses_signature(ses_of({der_small_integer(4), der_encode(der_tag::kBitString, Bytes{0})}));
  EXPECT_EQ(empty->data_hash, Bytes{});
}

// A UTCTime, with its two-digit year, leaves time_info unset but does not fail the parse.
TEST(ParseSesSignature, GeneralizedTimeCountsUtcTimeDoesNot) {
  const auto g = parse_ses_signature(ses_of({der_small_integer(4), gtime("20240102030405Z")}));
  EXPECT_EQ(g->time_info, "20240102030405Z");
  const auto u = parse_ses_signature(
      ses_of({der_small_integer(4), der_encode(der_tag::kUtcTime, bytes_of("240102030405Z"))}));
  EXPECT_FALSE(u->time_info.has_value());
}

// Members after toSign win over the same kinds inside it, and of two outer BIT STRINGs the last is
// the signature: 1 then 2 gives 2. The closing [0] member must neither fail the parse nor change a
// field. The certificate octets are plain text, which shows that the reader hands them on without
// parsing them.
TEST(ParseSesSignature, LayoutFourMembersReplaceEarlierValues) {
  const auto ses = parse_ses_signature(ses_of({der_small_integer(4), octets(bytes_of("inner cert")), oid("1.2.3")},
                                              {octets(bytes_of("outer cert")), oid(kSm3WithSm2), bit_string(Bytes{1}),
                                               bit_string(Bytes{2}), der_encode(der_tag::context(0), Bytes{9})}));
  ASSERT_TRUE(ses.has_value());
  EXPECT_EQ(ses->signer_cert, bytes_of("outer cert"));
  EXPECT_EQ(ses->signature_algorithm, kSm3WithSm2);
  EXPECT_EQ(ses->signature, (Bytes{2}));
}

// A picture info: the type as an IA5String, then members that are already encoded, in the order
// given. Leaving some out builds the incomplete forms that PictureRules tries.
Bytes picture_info(std::string_view type, std::initializer_list<ByteView> rest) {
  Bytes content = ia5(type);
  for (ByteView r : rest) content.insert(content.end(), r.begin(), r.end());
  return der_encode(der_tag::kSequence, content);
}

// Nests the members as toSign { 4, seal { seal info } } and returns the picture found. An empty
// result stands for a failed parse as well as for a seal without a picture.
std::optional<SealPicture> picture_of(std::initializer_list<ByteView> seal_info_members) {
  const Bytes info = der_encode_all(der_tag::kSequence, seal_info_members);
  const auto ses = parse_ses_signature(ses_of({der_small_integer(4), seq({info})}));
  return ses ? ses->picture : std::nullopt;
}

TEST(ParseSesSignature, PictureRules) {
  // Like a picture info, this is a SEQUENCE that starts with an IA5String, but it has no OCTET
  // STRING. A reader that went by the first member alone would take it for the picture.
  const Bytes header = seq({ia5("ES"), der_small_integer(4), ia5("vid")});
  const Bytes real = picture_info("png", {octets(Bytes{1, 2}), der_small_integer(40), der_small_integer(30)});
  const Bytes second = picture_info("gif", {octets(Bytes{9})});
  EXPECT_EQ(picture_of({header, ia5("esid"), real}), (SealPicture{"png", {1, 2}, 40, 30}))
      << "the header never becomes the picture";
  EXPECT_FALSE(picture_of({header, picture_info("png", {der_small_integer(1)})}).has_value())
      << "a picture info without an OCTET STRING is ignored";
  EXPECT_EQ(picture_of({real, second})->type, "png") << "a second picture info is ignored";
  const Bytes nine = der_encode(der_tag::kInteger, Bytes(9, 0x01));
  // INTEGER contents are two's complement, so the single octet FF is -1 and not 255.
  const Bytes ff = der_encode(der_tag::kInteger, Bytes{0xFF});
  // Nine octets do not fit a 64-bit integer, so the width reads as 0. That INTEGER still holds its
  // place: the next one becomes the height and does not move up to the width.
  const auto odd = picture_of({picture_info("ofd", {octets(Bytes{1}), nine, ff})});
  EXPECT_EQ(odd->width, 0) << "9-octet INTEGER";
  EXPECT_EQ(odd->height, -1) << "one octet 0xFF";
  EXPECT_EQ(picture_of({picture_info("ofd", {octets(Bytes{1})})})->width, 0) << "no INTEGER";
  // The octet FF never occurs in valid UTF-8. It is replaced by U+FFFD, whose encoding is EF BF
  // BD.
  EXPECT_EQ(picture_of({picture_info("\xFF", {octets(Bytes{1})})})->type, "\xEF\xBF\xBD") << "invalid UTF-8";
}

TEST(ParseSesSignature, SealFileWithSesealAlone) {
  // An SESeal (seal info, maker's certificate, algorithm, signed value) read
  // as a seal signature: its seal info becomes toSign.
  const TestKey maker = TestKey::sm2();
  SesSpec spec;
  spec.maker_cert = self_signed(maker, {{"CN", "Maker"}});
  const auto ses = parse_ses_signature(seal_der(spec));
  ASSERT_TRUE(ses.has_value()) << ses.error();
  // The reader looks for a picture inside the seal nested in toSign. Here the seal info itself
  // stands as toSign, one level too high for that search.
  EXPECT_FALSE(ses->picture.has_value());
  EXPECT_EQ(ses->property_info, spec.es_id);
  // The maker's certificate follows the seal info, the place where layout 4 has the signer's
  // certificate after toSign.
  EXPECT_EQ(ses->signer_cert, spec.maker_cert);
  EXPECT_EQ(ses->layout_version, 4u);
}

TEST(ParseSesSignature, CertificateListAndHarvestDeduplicate) {
  const Bytes cert = self_signed(TestKey::sm2(), {{"CN", "Both"}});
  SesSpec spec;
  spec.seal_certs = {cert};
  spec.signer_cert = cert;
  // Harvesting takes an OCTET STRING only if its content is one whole SEQUENCE. This text starts
  // with the octet 6E, not 30, so it adds nothing and the count stays at 1.
  spec.maker_cert = bytes_of("not a certificate");
  const auto ses = parse_ses_signature(make_ses(spec, TestKey::sm2()));
  ASSERT_TRUE(ses.has_value());
  ASSERT_EQ(ses->certificates.size(), 1u) << "the same certificate stands once, at its list position";
  EXPECT_EQ(ses->certificates[0], cert);
}

// `levels` constructed SEQUENCEs around an OCTET STRING holding a certificate-like SEQUENCE.
Bytes nested(std::size_t levels, const Bytes& candidate) {
  Bytes e = octets(candidate);
  // Wraps from the inside out; with 0 levels the bare OCTET STRING is returned.
  for (std::size_t i = 0; i < levels; ++i) e = der_encode(der_tag::kSequence, e);
  return e;
}

TEST(CollectEmbeddedCertificates, DepthLimitIsEight) {
  // A SEQUENCE holding one INTEGER is enough to be collected, so what the function finds are
  // candidates, not certificates known to parse.
  const Bytes candidate = seq({der_small_integer(7)});
  struct Case {
    std::size_t levels;  // constructed levels between the top member and the OCTET STRING
    std::size_t found;
  };
  // The top-level member is at depth 0, so the OCTET STRING is at depth `levels`.
  const Case cases[] = {{0, 1}, {8, 1}, {9, 0}};
  // With 8 levels the SEQUENCEs lie at depths 0 to 7 and the OCTET STRING at depth 8, which is
  // still examined. With 9 levels it lies at depth 9 and is passed over.
  for (const auto& c : cases) {
    const Bytes member = nested(c.levels, candidate);
    std::vector<Bytes> found;
    collect_embedded_certificates(*read_der_header(member), 0, found);
    EXPECT_EQ(found.size(), c.found) << c.levels << " levels";
  }
  // Never descended into: an OCTET STRING inside an OCTET STRING.
  std::vector<Bytes> found;
  const Bytes wrapped = octets(octets(candidate));
  collect_embedded_certificates(*read_der_header(wrapped), 0, found);
  EXPECT_TRUE(found.empty());
  // Content that is a SEQUENCE with something after it is not a candidate.
  Bytes trailing = candidate;
  trailing.push_back(0x00);
  const Bytes with_tail = octets(trailing);
  collect_embedded_certificates(*read_der_header(with_tail), 0, found);
  EXPECT_TRUE(found.empty());
}

TEST(ParseSesSignature, TruncationAndFlipsNeverCrash) {
  const TestKey key = TestKey::sm2();
  SesSpec spec;
  spec.signer_cert = self_signed(key, {{"CN", "Signer"}});
  const Bytes value = make_ses(spec, key);
  // Every proper prefix must fail, the empty one included, because the outer length promises more
  // octets than are left. The loop stops before the full size, where the value is whole.
  for (std::size_t n = 0; n < value.size(); ++n) {
    EXPECT_FALSE(parse_ses_signature(ByteView(value).first(n)).has_value()) << "truncated to " << n;
  }
  // A fixed seed gives the same flips on each run, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 500; ++round) {
    // The generator relies on unsigned arithmetic wrapping modulo 2^32. The first round turns
    // 12345 into 3554416254.
    seed = seed * 1103515245u + 12345u;
    Bytes v = value;
    // The shift binds tighter than the mask, so bits 28 to 30 of the seed choose the bit to flip.
    // For 3554416254 the shift gives 13, the mask leaves 5, and the flip is 0x20.
    v[seed % v.size()] ^= static_cast<std::uint8_t>(1u << (seed >> 28 & 7));
    const auto ses = parse_ses_signature(v);
    if (ses && ses->signer_cert == spec.signer_cert) {
      // A signature that still verifies implies an unchanged toSign. A flip elsewhere may leave
      // both as they were; a flip inside toSign must make the check fail.
      EXPECT_FALSE(sm2_verify(key.point(), ses->to_sign_der, ses->signature) && ses->to_sign_der != to_sign_der(spec))
          << "round " << round;
    }
  }
}

}  // namespace
}  // namespace ofd::sign::ses_signature_test
