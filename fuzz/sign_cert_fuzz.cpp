// Certificates and their chains: the input is a run of DER elements (a
// signer certificate, then the certificates it carries, the last of them
// also the trust anchor), each read as a certificate, and the chain walked
// from the first at the middle of its validity, with and without the
// anchor.
//
// Properties: a certificate that reads gives a whole tbsCertificate
// SEQUENCE, texts that are valid UTF-8 and an SM2 key of 65 octets when it
// has one; the readers of certificate texts agree on what reads; a walk is
// a function of its inputs, holds at most eight certificates, is trusted
// exactly when its status says so (with the anchor that granted it), and
// is never trusted without anchors; an anchor found is one of the anchors.
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "sign/cert/cert_chain.h"
#include "sign/cert/cert_info.h"
#include "sign/cert/x509_cert.h"
#include "sign/der/der_reader.h"
#include "sign/limits.h"

namespace sign = ofd::sign;

namespace {

constexpr std::size_t kMaxCertificates = 6;

void check_certificate(sign::ByteView der) {
  const auto cert = sign::X509Cert::load(der);
  const auto summary = sign::summarize_cert(der);
  FUZZ_CHECK(summary.has_value() == cert.has_value());
  if (!cert) {
    FUZZ_CHECK(sign::cert_display_name(der) == "?");
    return;
  }
  FUZZ_CHECK(sign::is_whole_der_element(cert->tbs_der(), sign::der_tag::kSequence));
  FUZZ_CHECK(ofd::base::is_valid_utf8(cert->subject_text()) && ofd::base::is_valid_utf8(cert->issuer_text()));
  FUZZ_CHECK(ofd::base::is_valid_utf8(sign::cert_display_name(*cert)));
  FUZZ_CHECK(*summary == sign::summarize_cert(*cert));
  if (const auto key = sign::check_sm2_public_key(*cert)) FUZZ_CHECK(key->size() == 65 && (*key)[0] == 0x04);
  (void)cert->key_usage();
  (void)cert->basic_constraints_ca();
  (void)cert->subject_key_id();
  (void)cert->serial();
  (void)cert->public_key_algorithm();
}

void check_report(const sign::ChainReport& report, bool anchors) {
  FUZZ_CHECK(report.chain.size() <= ofd::sign::kMaxChainCertificates);
  FUZZ_CHECK(report.trusted == (report.status == sign::ChainStatus::Trusted));
  FUZZ_CHECK(report.trusted == report.anchor.has_value());
  if (!anchors) FUZZ_CHECK(!report.trusted);
  for (const std::string& note : report.notes) FUZZ_CHECK(ofd::base::is_valid_utf8(note));
}

}  // namespace

OFD_FUZZ_TARGET(sign_cert) {
  std::vector<sign::Bytes> certificates;
  for (const sign::DerElement& e : sign::read_der_element(input)) {
    if (certificates.size() == kMaxCertificates) break;
    certificates.push_back(sign::copy_of(e.encoding));
  }
  if (certificates.empty()) certificates.push_back(sign::copy_of(input));
  for (const sign::Bytes& der : certificates) check_certificate(der);

  const sign::Bytes& signer = certificates.front();
  std::int64_t at = 1700000000;  // 2023-11-14, for a signer that does not read
  if (const auto cert = sign::X509Cert::load(signer)) {
    at = cert->not_before() / 2 + cert->not_after() / 2;
  }
  const std::vector<sign::Bytes> anchors = {certificates.back()};
  const sign::ChainReport anchored = sign::validate_cert_chain(signer, certificates, anchors, at);
  check_report(anchored, true);
  FUZZ_CHECK(sign::validate_cert_chain(signer, certificates, anchors, at) == anchored);
  check_report(sign::validate_cert_chain(signer, certificates, {}, at), false);

  const sign::Bytes* anchor = sign::find_trust_anchor(anchors, signer);
  FUZZ_CHECK(anchor == nullptr || anchor == &anchors.front());
}
