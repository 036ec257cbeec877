// Certificate revocation lists and the revocation check: the input is a
// run of DER elements, a list first, then certificates (the issuer, then
// the certificates looked up). The list is read, its signature checked
// against the certificates, and each certificate looked up in it, also as
// the signer of a chain report.
//
// Properties: a list that reads gives whole tbsCertList and issuer
// SEQUENCEs and valid UTF-8 dates; a revocation is only ever found in a
// list from the certificate's own issuer whose signature verifies, for an
// entry naming the certificate's serial; a revoked signer's report is not
// trusted and says Revoked; no list, no change to the report.
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "sign/cert/crl.h"
#include "sign/cert/revocation.h"
#include "sign/cert/x509_cert.h"
#include "sign/der/der_reader.h"

namespace sign = ofd::sign;

namespace {

constexpr std::size_t kMaxCrlCertificates = 4;

void check_list(const sign::CrlInfo& crl) {
  FUZZ_CHECK(sign::is_whole_der_element(crl.tbs, sign::der_tag::kSequence));
  FUZZ_CHECK(sign::is_whole_der_element(crl.issuer, sign::der_tag::kSequence));
  FUZZ_CHECK(ofd::base::is_valid_utf8(crl.this_update));
  for (const sign::RevokedEntry& entry : crl.revoked) FUZZ_CHECK(ofd::base::is_valid_utf8(entry.revocation_date));
}

void check_lookup(const sign::Bytes& certificate, const std::vector<sign::CrlInfo>& crls,
                  const std::vector<sign::Bytes>& pool) {
  const sign::RevocationLookup lookup = sign::find_revocation(certificate, crls, pool);
  if (lookup.revocation) {
    const auto cert = sign::X509Cert::load(certificate);
    FUZZ_CHECK(cert.has_value());
    bool named = false;
    for (const sign::CrlInfo& crl : crls) {
      if (crl.issuer != cert->issuer_der() || sign::verify_crl_signature(crl, pool) != sign::CrlRejection::Verified) {
        continue;
      }
      for (const sign::RevokedEntry& entry : crl.revoked) {
        named = named || sign::bytes_equal(sign::normalized_serial(entry.serial), sign::normalized_serial(cert->serial()));
      }
    }
    FUZZ_CHECK(named);
  }

  sign::ChainReport report;
  report.trusted = true;
  report.status = sign::ChainStatus::Trusted;
  sign::ChainReport unchanged = report;
  sign::check_revocation(unchanged, certificate, pool, {}, {});
  FUZZ_CHECK(unchanged == report);
  sign::check_revocation(report, certificate, pool, {}, crls);
  if (lookup.revocation) {
    FUZZ_CHECK(!report.trusted && report.status == sign::ChainStatus::Revoked);
  } else {
    FUZZ_CHECK(report.trusted && report.status == sign::ChainStatus::Trusted);
  }
  for (const std::string& note : report.notes) FUZZ_CHECK(ofd::base::is_valid_utf8(note));
}

}  // namespace

OFD_FUZZ_TARGET(sign_crl) {
  const std::vector<sign::DerElement> elements = sign::read_der_element(input);
  const sign::ByteView list = elements.empty() ? input : elements.front().encoding;
  const auto crl = sign::read_crl(list);
  if (!crl) return;
  check_list(*crl);

  std::vector<sign::Bytes> certificates;
  for (std::size_t i = 1; i < elements.size() && certificates.size() < kMaxCrlCertificates; ++i) {
    certificates.push_back(sign::copy_of(elements[i].encoding));
  }
  (void)sign::crl_rejection_text(sign::verify_crl_signature(*crl, certificates));
  const std::vector<sign::CrlInfo> crls = {*crl};
  for (const sign::Bytes& certificate : certificates) check_lookup(certificate, crls, certificates);
}
