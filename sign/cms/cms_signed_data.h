// CMS SignedData (RFC 5652; PKCS#7 and its GM/T 0010 SM2 counterpart) as
// read from a signature value or a timestamp token.
//
//   ContentInfo ::= SEQUENCE { contentType OID, content [0] EXPLICIT SignedData }
//   SignedData ::= SEQUENCE { version INTEGER, digestAlgorithms SET,
//       encapContentInfo SEQUENCE { eContentType OID, eContent [0] EXPLICIT OCTET STRING OPTIONAL },
//       certificates [0] IMPLICIT SET OPTIONAL, crls [1] IMPLICIT SET OPTIONAL,
//       signerInfos SET OF SignerInfo }
//   SignerInfo ::= SEQUENCE { version INTEGER, sid SignerIdentifier,
//       digestAlgorithm AlgorithmIdentifier, signedAttrs [0] IMPLICIT SET OPTIONAL,
//       signatureAlgorithm AlgorithmIdentifier, signature OCTET STRING,
//       unsignedAttrs [1] IMPLICIT SET OPTIONAL }
//
// The readers answer none for every structure they do not accept and say
// nothing about why; the callers word the failure. Elements must fit inside
// their parent; octets after an element are looked at by the next step.
#pragma once

#include <optional>
#include <vector>

#include "sign/der/der_reader.h"

namespace ofd::sign {

// OBJECT IDENTIFIER content octets used by the CMS readers and verifiers.
namespace cms_oid {
inline constexpr std::uint8_t kSignedData[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
inline constexpr std::uint8_t kGmSignedData[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x06, 0x01, 0x04, 0x02, 0x02};
inline constexpr std::uint8_t kMessageDigest[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
inline constexpr std::uint8_t kSha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
inline constexpr std::uint8_t kSha256[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
inline constexpr std::uint8_t kSm3[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x11};
inline constexpr std::uint8_t kSm3WithSm2[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};
inline constexpr std::uint8_t kSm2_1[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x01};
inline constexpr std::uint8_t kSha256WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
inline constexpr std::uint8_t kSha1WithRsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
inline constexpr std::uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
inline constexpr std::uint8_t kTimeStampToken[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x02, 0x0E};
}  // namespace cms_oid

struct CmsAttribute {
  Bytes attr_type;  // content octets of the attribute type OID
  Bytes values;     // content octets of the attrValues SET, undivided

  friend bool operator==(const CmsAttribute&, const CmsAttribute&) = default;
};

struct CmsSignerInfo {
  Bytes sid_issuer;  // whole DER of the issuer Name; empty for the subject key identifier form
  Bytes sid_serial;  // serialNumber content octets, or the key identifier octets
  Bytes digest_algorithm;
  std::vector<CmsAttribute> signed_attributes;
  std::optional<Bytes> signed_attributes_der;  // signedAttrs with the SET tag 0x31: what the signature covers
  Bytes signature_algorithm;
  Bytes signature;
  std::vector<CmsAttribute> unsigned_attributes;

  friend bool operator==(const CmsSignerInfo&, const CmsSignerInfo&) = default;
};

struct CmsSignedData {
  std::vector<Bytes> certificates;          // whole DER of every SEQUENCE of the certificates set
  std::vector<CmsSignerInfo> signer_infos;  // every readable SignerInfo, in order
  std::optional<Bytes> content;             // eContent octets when carried

  friend bool operator==(const CmsSignedData&, const CmsSignedData&) = default;
};

std::optional<CmsSignedData> read_signed_data(ByteView bytes);
std::optional<CmsSignerInfo> read_signer_info(ByteView bytes);
std::vector<CmsAttribute> read_attributes(ByteView content);

}  // namespace ofd::sign
