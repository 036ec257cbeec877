// Verification of one SignerInfo of a CMS SignedData over content the
// caller supplies.
//
// Steps, each ending the verification with its message on failure: find
// the signer's certificate among the SignedData's certificates; digest the
// content with the SignerInfo's digest algorithm; when signed attributes
// are present, compare their messageDigest with that digest (the signed
// octets are then the attributes re-tagged as a SET); verify the signature
// with SM2 (SM3withSM2, SM2-1) or RSA PKCS#1 v1.5 (sha256WithRSAEncryption,
// sha1WithRSAEncryption, and rsaEncryption with the digest its
// digestAlgorithm names). A trusted public key given by the caller takes
// precedence over the certificate's: a different key is a failure.
//
// Signer identification: an IssuerAndSerialNumber matches the certificate
// whose issuer Name DER and serial number (one leading zero octet of
// either ignored) are equal; a subject key identifier matches the
// certificate whose subjectKeyIdentifier extension holds the same octets.
#pragma once

#include <optional>
#include <string>

#include "sign/cms/cms_signed_data.h"

namespace ofd::sign {

struct CmsVerification {
  std::optional<Bytes> signer_cert;    // the certificate taken as the signer's, once found
  std::optional<Bytes> signer_key;     // the signer's SM2 key (65 octets), SM2 path only
  std::optional<std::string> message;  // why the verification failed; absent when valid
  bool valid = false;
  std::optional<bool> digest_matched;  // absent without signed attributes

  friend bool operator==(const CmsVerification&, const CmsVerification&) = default;
};

// Never fails; `signed_data`'s own content is not consulted.
CmsVerification verify_cms(const CmsSignedData& signed_data, const CmsSignerInfo& signer, ByteView content,
                           const std::optional<Bytes>& trusted_key);

// The digest of `data` with SHA-1, SHA-256 or SM3 by OID content octets;
// none for any other algorithm.
std::optional<Bytes> cms_digest(ByteView digest_oid, ByteView data);

}  // namespace ofd::sign
