/*
 * Decides whether a certificate is revoked by a set of already read lists and writes the outcome
 * into a chain report. check_revocation builds one pool from carried certificates and anchors, and
 * find_revocation picks the lists of the certificate's issuer, has each one's signature verified
 * against that pool, and searches the believed ones for the serial. Rejected lists only produce
 * notes; a hit overrides the report's status.
 */
#include "sign/cert/revocation.h"

#include <fmt/format.h>

#include "sign/cert/cert_info.h"
#include "sign/cert/x509_cert.h"
#include "sign/common/sign_time.h"
#include "sign/crypto/sm2_signature.h"

namespace ofd::sign {

namespace {

// Content octets without tag and length, the form in which CrlInfo keeps its signature algorithm.
constexpr std::uint8_t kSm3WithSm2Oid[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};


// "20240102030405Z" is shown as "2024-01-02 03:04:05"; the zone letter is left out.
std::string date_text(const std::string& revocation_date) {
  const std::string d = take_digits(revocation_date, 14);
  if (d.size() != 14) return revocation_date;  // a UTCTime's 12 digits are shown as stored
  return fmt::format("{}-{}-{} {}:{}:{}", d.substr(0, 4), d.substr(4, 2), d.substr(6, 2), d.substr(8, 2),
                     d.substr(10, 2), d.substr(12, 2));
}

}  // namespace

const char* crl_rejection_text(CrlRejection code) {
  switch (code) {
    case CrlRejection::Verified: return "";
    case CrlRejection::NoIssuerCertificate: return "签发者证书不在证书池（无法验签）";
    case CrlRejection::BadSignature: return "CRL 签名验证失败";
    case CrlRejection::NotSm3WithSm2: return "CRL 签名算法非 SM3withSM2（不支持，不采信）";
  }
  // Reached only for a value outside the enumerators; with no default case, compilers can warn
  // when a new one is not handled.
  return "";
}

// The algorithm is tested first, so an unsupported one is reported even when the issuer is missing
// too. Several pool certificates may share the issuer's name, for instance after a key change, so
// a failed one does not end the search: if the first fails and the second verifies, the answer is
// Verified. BadSignature therefore means that at least one certificate had the right name and none
// verified.
CrlRejection verify_crl_signature(const CrlInfo& crl, const std::vector<Bytes>& pool) {
  if (!bytes_equal(crl.signature_algorithm, kSm3WithSm2Oid)) return CrlRejection::NotSm3WithSm2;
  CrlRejection code = CrlRejection::NoIssuerCertificate;
  for (const Bytes& der : pool) {
    auto cert = X509Cert::load(der);
    if (!cert || cert->subject_der() != crl.issuer) continue;
    const auto key = check_sm2_public_key(*cert);
    if (key && sm2_verify(*key, crl.tbs, crl.signature)) return CrlRejection::Verified;
    code = CrlRejection::BadSignature;
  }
  return code;
}

RevocationLookup find_revocation(ByteView certificate, const std::vector<CrlInfo>& crls,
                                 const std::vector<Bytes>& pool) {
  RevocationLookup out;
  auto cert = X509Cert::load(certificate);
  if (!cert) return out;
  const Bytes issuer_der = cert->issuer_der();
  const std::string issuer_text = cert->issuer_text();
  const Bytes serial = cert->serial();
  for (const CrlInfo& crl : crls) {
    if (crl.issuer != issuer_der) continue;  // another issuer's list: ignored without a note
    const CrlRejection code = verify_crl_signature(crl, pool);
    if (code != CrlRejection::Verified) {
      out.notes.push_back(fmt::format("CRL（thisUpdate={}）未采信：{}", crl.this_update, crl_rejection_text(code)));
      continue;
    }
    // Tested after the signature check, so that lists rejected later in the order still leave
    // their notes.
    if (out.revocation) continue;  // the first believed entry stands
    for (const RevokedEntry& entry : crl.revoked) {
      // Both sides are normalized, because either may carry the sign octet: 00 A1 and A1 match.
      if (bytes_equal(normalized_serial(entry.serial), normalized_serial(serial))) {
        out.revocation = Revocation{issuer_text, entry.revocation_date};
        break;
      }
    }
  }
  return out;
}

// Call this once the chain result is in the report: it overwrites `trusted` and `status`, and a
// later step that sets them again would hide the revocation.
void check_revocation(ChainReport& report, ByteView certificate, const std::vector<Bytes>& carried,
                      const std::vector<Bytes>& anchors, const std::vector<CrlInfo>& crls) {
  if (crls.empty()) return;
  std::vector<Bytes> pool = carried;
  pool.insert(pool.end(), anchors.begin(), anchors.end());
  RevocationLookup lookup = find_revocation(certificate, crls, pool);
  // Notes are added even when nothing is revoked; they leave status and `trusted` as they were.
  for (auto& note : lookup.notes) report.notes.push_back(std::move(note));
  if (!lookup.revocation) return;
  report.trusted = false;
  report.status = ChainStatus::Revoked;
  report.notes.push_back(fmt::format("签名者证书已被签发者（{}）于 {} 吊销", lookup.revocation->issuer,
                                     date_text(lookup.revocation->revocation_date)));
}

}  // namespace ofd::sign
