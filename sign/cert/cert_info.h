// Certificate texts and keys as the verification results show them.
//
// `CertSummary` is what a result shows of one certificate; the display
// name is the short form used inside notes (the subject's CN, else the
// whole subject text, "?" for an unreadable certificate).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sign/cert/x509_cert.h"
#include "sign/common/sign_error.h"
#include "sign/der/der_reader.h"

namespace ofd::sign {

struct CertSummary {
  std::string subject;     // subject name text
  std::string issuer;      // issuer name text
  std::string not_before;  // "YYYY-MM-DD", UTC
  std::string not_after;

  friend bool operator==(const CertSummary&, const CertSummary&) = default;
};

// The certificate's SM2 public key as 65 octets 04 || x || y, or
// SignError::Cert: the parser's text when the certificate does not read,
// "证书公钥不是未压缩 SM2 点（长度 {}）" with the key's octet count
// otherwise. The key's algorithm identifier is not examined.
SignResult<Bytes> check_sm2_public_key(ByteView certificate);

// Subject, issuer and validity dates; none when the bytes are not a
// readable certificate.
std::optional<CertSummary> summarize_cert(ByteView certificate);

// `common_name_of` of the subject text; "?" when the certificate does not read.
std::string cert_display_name(ByteView certificate);

// The same three of a certificate already read, for callers that ask
// several questions of one certificate.
SignResult<Bytes> check_sm2_public_key(const X509Cert& cert);
CertSummary summarize_cert(const X509Cert& cert);
std::string cert_display_name(const X509Cert& cert);

// The value of the first ','-separated part (trimmed) that begins with
// "CN=" (upper case); the whole text when there is none.
std::string common_name_of(std::string_view name);

}  // namespace ofd::sign
