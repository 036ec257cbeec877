// One X.509 certificate as the signature code reads it.
//
// Fields come from OpenSSL's parser (names, serial, validity, public key,
// extensions); the octets a certificate signature covers (tbsCertificate
// exactly as stored) and the signature itself are taken from the stored
// DER with our own reader, so re-encoding by the parser can never change
// what is verified.
//
// Name text: each attribute as its short name (or dotted OID) "=" value,
// attributes of one RDN joined by " + ", RDNs in stored order joined by
// ", " ("C=CN, O=Example, CN=Alice"). Values are printed as UTF-8 without
// escaping, so a name reads as its holder wrote it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "sign/der/der_reader.h"

struct x509_st;

namespace ofd::sign {

// keyUsage bits (RFC 5280, 4.2.1.3), numbered from the first bit.
namespace key_usage {
inline constexpr std::uint32_t kDigitalSignature = 1u << 0;
inline constexpr std::uint32_t kNonRepudiation = 1u << 1;
inline constexpr std::uint32_t kKeyEncipherment = 1u << 2;
inline constexpr std::uint32_t kKeyCertSign = 1u << 5;
inline constexpr std::uint32_t kCrlSign = 1u << 6;
}  // namespace key_usage

// A serial number for comparison: one leading 00 of a serial longer than
// one octet is dropped, so the sign octet of a positive INTEGER does not
// matter (00 80 01 equals 80 01; 00 00 01 still differs from 00 01).
inline ByteView normalized_serial(ByteView serial) {
  if (serial.size() > 1 && serial[0] == 0x00) return serial.subspan(1);
  return serial;
}

class X509Cert {
 public:
  // Reads the certificate at the start of `der` (octets after it are
  // ignored); the error is the parser's own text.
  static std::expected<X509Cert, std::string> load(ByteView der);

  std::string subject_text() const;
  std::string issuer_text() const;
  Bytes subject_der() const;  // the Name as stored
  Bytes issuer_der() const;
  Bytes serial() const;  // serialNumber content octets as stored
  std::int64_t not_before() const;  // seconds since the epoch, UTC
  std::int64_t not_after() const;
  Bytes public_key_bits() const;        // subjectPublicKey without the unused-bits octet
  std::string public_key_algorithm() const;  // dotted OID text of the key algorithm

  // keyUsage bits when exactly one such extension is present and decodes.
  std::optional<std::uint32_t> key_usage() const;
  // The cA flag when exactly one basicConstraints extension is present and decodes.
  std::optional<bool> basic_constraints_ca() const;
  // The subjectKeyIdentifier octets, when present.
  std::optional<Bytes> subject_key_id() const;

  // As stored: tbsCertificate (whole element), the outer signatureAlgorithm
  // OID as dotted text, the signatureValue without its unused-bits octet.
  ByteView tbs_der() const { return ByteView(stored_).subspan(tbs_begin_, tbs_end_ - tbs_begin_); }
  const std::string& signature_algorithm() const { return signature_algorithm_; }
  const Bytes& signature() const { return signature_; }

 private:
  struct Free {
    void operator()(x509_st* x) const;
  };
  std::shared_ptr<x509_st> cert_;
  Bytes stored_;  // the certificate as given
  std::size_t tbs_begin_ = 0, tbs_end_ = 0;
  std::string signature_algorithm_;
  Bytes signature_;
};

}  // namespace ofd::sign
