// SignError texts, certificate names, keys and dates, and the sign-time helpers.
#include <gtest/gtest.h>

#include "sign/cert/cert_info.h"
#include "sign/common/sign_error.h"
#include "sign/common/sign_time.h"
#include "sign/tests/kit/cert_builder.h"

namespace ofd::sign::sign_helpers_test {
namespace {

using kit::TestKey;

// Compares the text and time helpers with tables of exact inputs and results, and the certificate
// helpers with certificates built by the kit. A CertSpec sets names, dates or a special key;
// make_cert turns it into DER, and the tests check what is read back. check_sm2_public_key and
// summarize_cert report bad input through their result, while cert_display_name falls back to a
// text that can be shown.
TEST(DisplaySignError, EveryVariantText) {
  struct Case {
    SignError error;
    const char* text;
  };
  // A package error carries two prefixes, one for the package and one for the OfdError kind inside
  // it.
  const Case cases[] = {
      {{SignError::Sm{"坏点"}}, "国密算法错误: 坏点"},
      {{DerError{"tbs: 长度非法或越界"}}, "DER 编解码错误: tbs: 长度非法或越界"},
      {{SignError::Cert{"证书公钥不是未压缩 SM2 点（长度 33）"}}, "证书解析错误: 证书公钥不是未压缩 SM2 点（长度 33）"},
      {{OfdError{OfdErrorKind::Xml, "未闭合的元素"}}, "OFD 包错误: XML 错误: 未闭合的元素"},
      {{SignError::DigestMismatch{}}, "签名验证失败: 文档摘要与签名摘要不符"},
      {{SignError::BadSignature{}}, "签名验证失败: 签名值非法"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_sign_error(c.error), c.text);
}

// The name is split at commas and the parts are trimmed; the first part that starts with exactly
// CN= gives the result, so "O=X,   CN=Spaced  , CN=Second" yields "Spaced". With no such part the
// whole name comes back, but an empty CN= yields an empty string.
TEST(CommonNameOf, FirstUpperCaseCnPart) {
  struct Case {
    const char* name;
    const char* cn;
  };
  const Case cases[] = {
      {"C=CN, O=Example, CN=Alice", "Alice"},
      {"CN=Bob,O=X", "Bob"},
      {"O=NoCommonName", "O=NoCommonName"},
      {"cn=lower", "cn=lower"},
      {"C=CN, CN=", ""},
      {"O=X,   CN=Spaced  , CN=Second", "Spaced"},
      {"O=X, CN", "O=X, CN"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(common_name_of(c.name), c.cn) << c.name;
}

TEST(FormatCertDate, UtcCalendarDate) {
  struct Case {
    std::int64_t seconds;
    const char* date;
  };
  // 1924992000 is 22280 days of 86400 seconds, so one second less still belongs to the day before.
  // For -1 the division into days must round down; rounding toward zero would give 1970-01-01.
  const Case cases[] = {
      {1924991999, "2030-12-31"},  // 2030-12-31T23:59:59Z
      {1924992000, "2031-01-01"},
      {0, "1970-01-01"},
      {-1, "1969-12-31"},
      {951782400, "2000-02-29"},
      {253402300799, "9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_cert_date(c.seconds), c.date) << c.seconds;
}

TEST(TakeDigits, AsciiDigitsOnlyUpToN) {
  EXPECT_EQ(take_digits("2024-01-02T03:04:05+08:00", 14), "20240102030405");
  EXPECT_EQ(take_digits("２０24", 14), "24") << "full-width digits are skipped";
  // The limit counts digits kept, not characters read: 1 and 2 are taken, a is skipped, 3 fills
  // the limit and 4 is not reached.
  EXPECT_EQ(take_digits("12a34", 3), "123");
  EXPECT_EQ(take_digits("", 14), "");
}

TEST(ParseSignTime, FirstFourteenDigitsAsUtc) {
  struct Case {
    const char* text;
    // Empty when there are fewer than fourteen digits or when they do not form a real date and
    // time.
    std::optional<std::int64_t> seconds;
  };
  // A zone offset is ignored, not applied: 03:04:05+08:00 gives the same value as 03:04:05Z.
  const std::int64_t t = 1704164645;  // 2024-01-02T03:04:05Z
  const Case cases[] = {
      {"20240102030405Z", t},
      {"2024-01-02T03:04:05+08:00", t},  // the zone's digits come after the first fourteen
      {"2024年01月02日 03:04:05", t},
      {"20240102030405123", t},  // milliseconds ignored
      {"20240102", std::nullopt},
      {"20240230000000", std::nullopt},  // 30 February
      {"20241301000000", std::nullopt},  // month 13
      {"20240102240000", std::nullopt},  // hour 24
      {"20240102036000", std::nullopt},  // minute 60
      {"20240229000000", 1709164800},    // leap day
      {"19000229000000", std::nullopt},  // not a leap year
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sign_time(c.text), c.seconds) << c.text;
}

TEST(CheckSm2PublicKey, UncompressedPointOnly) {
  const TestKey sm2 = TestKey::sm2();
  const Bytes cert = kit::self_signed(sm2, {{"CN", "Key"}});
  EXPECT_EQ(check_sm2_public_key(cert), sm2.point());

  kit::CertSpec spec;
  spec.subject = {{"CN", "Compressed"}};
  // A compressed point is a prefix octet and the 32-octet x coordinate, 33 octets in all, against
  // 65 uncompressed. It is refused, not expanded.
  spec.spki = kit::sm2_spki_with_point(sm2.compressed_point());
  const auto compressed = check_sm2_public_key(kit::make_cert(spec, sm2, sm2));
  ASSERT_FALSE(compressed.has_value());
  EXPECT_EQ(display_sign_error(compressed.error()), "证书解析错误: 证书公钥不是未压缩 SM2 点（长度 33）");

  const TestKey rsa = TestKey::rsa();
  const auto rsa_key = check_sm2_public_key(kit::self_signed(rsa, {{"CN", "Rsa"}}));
  ASSERT_FALSE(rsa_key.has_value());
  // An RSA key is its whole RSAPublicKey SEQUENCE.
  const std::size_t rsa_len = der_encode_all(der_tag::kSequence, {der_unsigned_integer(rsa.rsa_param("n")),
                                                                  der_unsigned_integer(rsa.rsa_param("e"))})
                                  .size();
  // The expected length comes from the test key's own n and e, so the check does not depend on the
  // key size.
  EXPECT_EQ(display_sign_error(rsa_key.error()),
            fmt::format("证书解析错误: 证书公钥不是未压缩 SM2 点（长度 {}）", rsa_len));

  // Well-formed DER, a SEQUENCE holding the INTEGER 1, but not a certificate. It must be reported
  // as a certificate error.
  const auto garbage = check_sm2_public_key(Bytes{0x30, 0x03, 0x02, 0x01, 0x01});
  ASSERT_FALSE(garbage.has_value());
  EXPECT_TRUE(std::holds_alternative<SignError::Cert>(garbage.error().value));
}

TEST(SummarizeCert, NamesAndDates) {
  const TestKey key = TestKey::sm2();
  const TestKey issuer = TestKey::sm2();
  kit::CertSpec spec;
  spec.subject = {{"C", "CN"}, {"O", "Example"}, {"CN", "Alice"}};
  spec.issuer = {{"C", "CN"}, {"O", "Example"}, {"CN", "示例 CA"}};
  spec.not_before = 1704067200;  // 2024-01-01T00:00:00Z
  spec.not_after = 1924991999;   // 2030-12-31T23:59:59Z
  const Bytes cert = kit::make_cert(spec, key, issuer);
  const auto summary = summarize_cert(cert);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->subject, "C=CN, O=Example, CN=Alice");
  EXPECT_EQ(summary->issuer, "C=CN, O=Example, CN=示例 CA");
  EXPECT_EQ(summary->not_before, "2024-01-01");
  EXPECT_EQ(summary->not_after, "2030-12-31");
  EXPECT_EQ(cert_display_name(cert), "Alice");

  spec.subject = {{"O", "NoCommonName"}};
  // X.509 reads the two-digit year of a UTCTime as 1950 to 2049, so 2050 is the first year that
  // needs the longer form.
  spec.not_after = 2556143999;  // 2050-12-31T23:59:59Z: written as GeneralizedTime
  const Bytes no_cn = kit::make_cert(spec, key, issuer);
  EXPECT_EQ(cert_display_name(no_cn), "O=NoCommonName");
  EXPECT_EQ(summarize_cert(no_cn)->not_after, "2050-12-31");

  // Unlike parse_ses_signature, which refuses one extra octet, the certificate reader stops at the
  // end of the outer SEQUENCE.
  Bytes trailing = cert;
  trailing.push_back(0x00);
  EXPECT_EQ(summarize_cert(trailing), summary) << "octets after the certificate are ignored";

  EXPECT_FALSE(summarize_cert(Bytes{}).has_value());
  EXPECT_EQ(cert_display_name(Bytes{0x30, 0x00}), "?");
}

}  // namespace
}  // namespace ofd::sign::sign_helpers_test
