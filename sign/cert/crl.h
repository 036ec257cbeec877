// Certificate revocation lists (RFC 5280, 5.1) read into the parts the
// revocation check uses.
//
//   CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signatureValue BIT STRING }
//   TBSCertList ::= SEQUENCE { version INTEGER OPTIONAL, signature AlgorithmIdentifier,
//       issuer Name, thisUpdate Time, nextUpdate Time OPTIONAL,
//       revokedCertificates SEQUENCE OF SEQUENCE { userCertificate INTEGER,
//           revocationDate Time, crlEntryExtensions Extensions OPTIONAL } OPTIONAL,
//       crlExtensions [0] Extensions OPTIONAL }
//
// Times become text in one form, fourteen digits of year to second and the
// zone letter ("20240102030405Z"): a UTCTime gets its century by the RFC
// 5280 rule (YY below 50 is 20YY, else 19YY), so every date can be shown
// with a four-digit year. Extensions are not interpreted.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "sign/der/der_reader.h"

namespace ofd::sign {

struct RevokedEntry {
  Bytes serial;                 // userCertificate content octets
  std::string revocation_date;  // as text, see above

  friend bool operator==(const RevokedEntry&, const RevokedEntry&) = default;
};

struct CrlInfo {
  Bytes issuer;               // DER of the issuer Name, as stored
  Bytes tbs;                  // DER of tbsCertList, as stored
  Bytes signature_algorithm;  // content octets of the signatureAlgorithm OID
  Bytes signature;            // signatureValue without its unused-bits octet
  std::string this_update;    // as text
  std::vector<RevokedEntry> revoked;

  friend bool operator==(const CrlInfo&, const CrlInfo&) = default;
};

// Reads one DER CertificateList; the error text says which part is wrong.
std::expected<CrlInfo, std::string> read_crl(ByteView der);

// A UTCTime or GeneralizedTime element's content as fourteen digits and a
// zone letter (UTCTime widened to four-digit years); other content as stored.
std::string time_text(const DerElement& time);

}  // namespace ofd::sign
