// X.509 certificates built in code: exact validity times, chosen
// extensions, SM2 (SM3withSM2) or RSA (sha256WithRSAEncryption) issuer
// signatures. Everything is encoded with the library's DER writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "sign/der/der_writer.h"
#include "sign/tests/kit/test_key.h"

namespace ofd::sign::kit {

// Single elements, for the builders and for tests that assemble their own.
inline Bytes oid(std::string_view dotted) {
  return der_encode(der_tag::kOid, oid_content_from_text(dotted).value());
}

// BIT STRING content opens with an octet that counts the unused bits at the end, so 64 value
// octets become 65 content octets. `unused` is written as given and not range-checked, which lets
// a test ask for an illegal count such as 8.
inline Bytes bit_string(ByteView value, std::uint8_t unused = 0) {
  Bytes content{unused};
  content.insert(content.end(), value.begin(), value.end());
  return der_encode(der_tag::kBitString, content);
}

// These helpers put the text or octets into the element as they are. The format is not checked, so
// gtime() also encodes a malformed time for tests that need one.
inline Bytes ia5(std::string_view s) { return der_encode(der_tag::kIa5String, bytes_of(s)); }
inline Bytes utf8(std::string_view s) { return der_encode(der_tag::kUtf8String, bytes_of(s)); }
inline Bytes octets(ByteView v) { return der_encode(der_tag::kOctetString, v); }
inline Bytes gtime(std::string_view s) { return der_encode(der_tag::kGeneralizedTime, bytes_of(s)); }
// Each part must already be a whole DER element. The list holds views, so temporaries built inside
// the call are fine: they live until the full expression ends.
inline Bytes seq(std::initializer_list<ByteView> parts) { return der_encode_all(der_tag::kSequence, parts); }

inline constexpr const char* kSm3WithSm2 = "1.2.156.10197.1.501";
inline constexpr const char* kSha256WithRsa = "1.2.840.113549.1.1.11";

// One attribute of a distinguished name, one RDN each.
struct NameAttr {
  std::string type;  // "C", "O", "OU", "CN"
  std::string value;
};
using Name = std::vector<NameAttr>;

// The attributes keep the order of the vector, and names that are compared by their encoding must
// list them in the same order. An empty name gives an empty SEQUENCE.
inline Bytes name_der(const Name& name) {
  Bytes rdns;
  for (const auto& a : name) {
    // A type other than "C", "O" or "OU" falls through to the common name, a misspelt one
    // included.
    const char* type_oid = a.type == "C" ? "2.5.4.6" : a.type == "O" ? "2.5.4.10" : a.type == "OU" ? "2.5.4.11"
                                                                                                  : "2.5.4.3";
    // X.520 restricts the country to PrintableString; the other attributes go out as UTF8String so
    // that non-ASCII values work.
    const Bytes value = der_encode(a.type == "C" ? der_tag::kPrintableString : der_tag::kUtf8String, bytes_of(a.value));
    const Bytes rdn = der_encode_all(der_tag::kSet, {der_encode_all(der_tag::kSequence, {oid(type_oid), value})});
    rdns.insert(rdns.end(), rdn.begin(), rdn.end());
  }
  return der_encode(der_tag::kSequence, rdns);
}

// UTCTime for 1950 to 2049, GeneralizedTime otherwise (RFC 5280, 4.1.2.5).
inline Bytes cert_time(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds tp{std::chrono::seconds{seconds}};
  // floor rounds toward the past, which keeps times before 1970 right: -1 gives the day 1969-12-31
  // and a time of day of 23:59:59, where truncation would give a negative time of day.
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss hms{tp - day};
  const int y = static_cast<int>(ymd.year());
  const std::string rest = fmt::format("{:02}{:02}{:02}{:02}{:02}Z", static_cast<unsigned>(ymd.month()),
                                       static_cast<unsigned>(ymd.day()), hms.hours().count(),
                                       hms.minutes().count(), hms.seconds().count());
  // UTCTime holds two year digits, and readers take 50 to 99 as 19xx and 00 to 49 as 20xx. So
  // 1704067200 becomes "240101000000Z", while a date in 2050 needs the four-digit form
  // "20500101000000Z".
  if (y >= 1950 && y < 2050) return der_encode(der_tag::kUtcTime, bytes_of(fmt::format("{:02}", y % 100) + rest));
  return der_encode(der_tag::kGeneralizedTime, bytes_of(fmt::format("{:04}", y) + rest));
}

// `value_der` is the extension's own DER value; it is wrapped in the OCTET STRING here, so callers
// must not wrap it themselves.
inline Bytes extension(std::string_view extn_oid, ByteView value_der, bool critical = false) {
  const Bytes boolean = der_encode(0x01, Bytes{0xFF});
  // critical defaults to FALSE and DER leaves default values out, so the BOOLEAN appears just for
  // critical extensions. Its TRUE has to be 0xFF in DER.
  if (critical) {
    return der_encode_all(der_tag::kSequence, {oid(extn_oid), boolean, der_encode(der_tag::kOctetString, value_der)});
  }
  return der_encode_all(der_tag::kSequence, {oid(extn_oid), der_encode(der_tag::kOctetString, value_der)});
}

// cA also defaults to FALSE, so an end entity gets an empty SEQUENCE instead of an explicit FALSE.
// The extension is marked non-critical in both cases.
inline Bytes basic_constraints_ext(bool ca) {
  return extension("2.5.29.19", ca ? der_encode_all(der_tag::kSequence, {der_encode(0x01, Bytes{0xFF})})
                                   : der_encode(der_tag::kSequence, Bytes{}));
}

// keyUsage from bit numbers (bit 0 = digitalSignature, 5 = keyCertSign).
inline Bytes key_usage_ext(std::uint32_t bits) {
  // The first octet is the unused-bits count, filled in last; the other two have room for bits 0
  // to 15. Higher bits of the argument are ignored.
  Bytes value{0, static_cast<std::uint8_t>(0), static_cast<std::uint8_t>(0)};
  int highest = -1;
  for (int i = 0; i < 16; ++i) {
    if (bits & (1u << i)) {
      // ASN.1 numbers bits from the most significant end, so bit 0 is 0x80 of the first octet and
      // bit 8 is 0x80 of the second.
      value[1 + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      highest = i;
    }
  }
  // Trailing zero bits of a named bit list are cut. For bits 5 and 6 (argument 0x60) the highest
  // is 6: one octet 0x06 with 7 - 6 = 1 unused bit, content 01 06. Bit 8 alone takes two octets
  // and leaves 7 unused, content 07 00 80.
  const std::size_t octets = highest < 0 ? 1 : static_cast<std::size_t>(highest / 8 + 1);
  value.resize(1 + octets);
  value[0] = static_cast<std::uint8_t>(highest < 0 ? 0 : 7 - highest % 8);
  return extension("2.5.29.15", der_encode(der_tag::kBitString, value));
}

inline Bytes subject_key_id_ext(ByteView id) {
  // The identifier ends up in two nested OCTET STRINGs: this one is the extension's value, and
  // extension() adds the outer one.
  return extension("2.5.29.14", der_encode(der_tag::kOctetString, id));
}

struct CertSpec {
  Name subject;
  Name issuer;  // empty: same as subject (self-issued)
  // Raw INTEGER content, written unchanged: a serial whose first octet is 0x80 or more needs a
  // leading zero to stay positive, as in 00 85 01.
  Bytes serial{0x01};
  std::int64_t not_before = 1704067200;  // 2024-01-01T00:00:00Z
  std::int64_t not_after = 2019686400;   // 2034-01-01T00:00:00Z
  std::vector<Bytes> extensions;         // whole Extension elements, in order
  Bytes spki;                            // empty: the subject key's own
  std::string signature_algorithm;       // empty: by the issuer key's kind
};

// The certificate of `subject_key`, signed by `issuer_key`.
inline Bytes make_cert(const CertSpec& spec, const TestKey& subject_key, const TestKey& issuer_key) {
  // This sets the name written into the certificate and nothing else. The signing below follows
  // the issuer key's kind, so an override can make the label disagree with the signature.
  const std::string alg = !spec.signature_algorithm.empty() ? spec.signature_algorithm
                          : issuer_key.is_rsa()              ? kSha256WithRsa
                                                             : kSm3WithSm2;
  // RSA algorithm identifiers carry a NULL parameter, SM2 ones have no parameters. The same
  // element goes inside the signed part and next to the signature, because X.509 requires the two
  // to match.
  const Bytes alg_id = issuer_key.is_rsa() ? der_encode_all(der_tag::kSequence, {oid(alg), der_encode(der_tag::kNull, Bytes{})})
                                           : der_encode_all(der_tag::kSequence, {oid(alg)});
  Bytes exts;
  for (const auto& e : spec.extensions) exts.insert(exts.end(), e.begin(), e.end());
  const Bytes serial = der_encode(der_tag::kInteger, spec.serial);
  const Bytes validity = der_encode_all(der_tag::kSequence, {cert_time(spec.not_before), cert_time(spec.not_after)});
  // The version field counts from zero, so 2 means v3, the version that allows extensions.
  const Bytes version = der_encode(der_tag::context(0), der_small_integer(2));
  const Bytes spki = spec.spki.empty() ? subject_key.spki() : spec.spki;
  const Name& issuer = spec.issuer.empty() ? spec.subject : spec.issuer;
  Bytes tbs;
  // The [3] member has to be absent when there are no extensions, since an empty Extensions list
  // is not valid.
  if (spec.extensions.empty()) {
    tbs = der_encode_all(der_tag::kSequence,
                         {version, serial, alg_id, name_der(issuer), validity, name_der(spec.subject), spki});
  } else {
    const Bytes ext_block = der_encode(der_tag::context(3), der_encode(der_tag::kSequence, exts));
    tbs = der_encode_all(der_tag::kSequence,
                         {version, serial, alg_id, name_der(issuer), validity, name_der(spec.subject), spki, ext_block});
  }
  Bytes sig{0x00};
  // The signature covers the complete tbs element with its tag and length, so `tbs` must go into
  // the result unchanged. The zero octet already in `sig` is the unused-bits count.
  const Bytes s = issuer_key.sign(tbs);
  sig.insert(sig.end(), s.begin(), s.end());
  return der_encode_all(der_tag::kSequence, {tbs, alg_id, der_encode(der_tag::kBitString, sig)});
}

// A self-signed CA or end-entity certificate in one call.
inline Bytes self_signed(const TestKey& key, const Name& subject, std::vector<Bytes> extensions = {}) {
  CertSpec spec;
  // The issuer stays empty, which make_cert() reads as "same as the subject"; passing the key
  // twice makes the signature match that.
  spec.subject = subject;
  spec.extensions = std::move(extensions);
  return make_cert(spec, key, key);
}

// An SPKI holding an arbitrary SM2 point (e.g. a compressed one).
inline Bytes sm2_spki_with_point(ByteView point) {
  // The identifier is the general EC public key type with the SM2 curve as its parameter. The
  // point is not checked, so malformed ones can be encoded too; the result can go into
  // CertSpec::spki.
  const Bytes alg = der_encode_all(der_tag::kSequence, {oid("1.2.840.10045.2.1"), oid("1.2.156.10197.1.301")});
  Bytes bits{0x00};
  bits.insert(bits.end(), point.begin(), point.end());
  return der_encode_all(der_tag::kSequence, {alg, der_encode(der_tag::kBitString, bits)});
}

}  // namespace ofd::sign::kit
