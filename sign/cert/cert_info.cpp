/*
 * Derives the display texts and the SM2 key of a certificate. The work is done on a parsed
 * X509Cert; the overloads taking bytes parse first and then delegate, reporting an unreadable
 * certificate as an error, no value or "?".
 */
#include "sign/cert/cert_info.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.h"

#include "sign/common/sign_time.h"

namespace ofd::sign {

SignResult<Bytes> check_sm2_public_key(const X509Cert& cert) {
  Bytes key = cert.public_key_bits();
  // One prefix octet and two 32-octet coordinates make 65. The size test comes first, so key[0] is
  // never read from an empty key.
  if (key.size() == 65 && key[0] == 0x04) return key;
  return std::unexpected(
      SignError{SignError::Cert{fmt::format("证书公钥不是未压缩 SM2 点（长度 {}）", key.size())}});
}

CertSummary summarize_cert(const X509Cert& cert) {
  return CertSummary{cert.subject_text(), cert.issuer_text(), format_cert_date(cert.not_before()),
                     format_cert_date(cert.not_after())};
}

std::string cert_display_name(const X509Cert& cert) { return common_name_of(cert.subject_text()); }

SignResult<Bytes> check_sm2_public_key(ByteView certificate) {
  auto cert = X509Cert::load(certificate);
  if (!cert) return std::unexpected(SignError{SignError::Cert{cert.error()}});
  return check_sm2_public_key(*cert);
}

std::optional<CertSummary> summarize_cert(ByteView certificate) {
  auto cert = X509Cert::load(certificate);
  if (!cert) return std::nullopt;
  return summarize_cert(*cert);
}

std::string cert_display_name(ByteView certificate) {
  auto cert = X509Cert::load(certificate);
  if (!cert) return "?";
  return cert_display_name(*cert);
}

std::string common_name_of(std::string_view name) {
  std::size_t pos = 0;
  // For "O=A, CN=Root" the first part ends at comma 3; the second runs to the end and yields
  // "Root". Without a match, pos becomes size + 1 and the loop stops.
  while (pos <= name.size()) {
    const std::size_t comma = std::min(name.find(',', pos), name.size());
    const std::string_view part = ofd::base::trim_unicode_space(name.substr(pos, comma - pos));
    if (part.size() >= 3 && part.starts_with("CN=")) return std::string(part.substr(3));
    pos = comma + 1;
  }
  return std::string(name);
}

}  // namespace ofd::sign
