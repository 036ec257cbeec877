// Seal signatures: the SES_Signature of GB/T 38540 in SignedValue.dat.
//
// The reader checks the outer structure strictly and then finds what it
// needs by position and by tag rather than decoding the ASN.1 module member
// by member, so it reads both the GB/T 38540 layout
//
//   SES_Signature ::= SEQUENCE { toSign TBS_Sign, cert OCTET STRING,
//       signatureAlgorithm OBJECT IDENTIFIER, signature BIT STRING,
//       timeStamp [0] BIT STRING OPTIONAL }
//
// and the older two-member layout of GM/T 0031 (toSign and the signature,
// with the signer's certificate, the algorithm and a time carried inside
// toSign). Only a missing outer SEQUENCE, toSign or toSign content is an
// error; any other odd or absent member leaves its field empty. Members
// after a malformed element are silently lost: the element walk stops
// there.
//
// The seal itself (SESeal) carries its maker's signature over the seal
// info, either as members after the seal info (cert OCTET STRING,
// algorithm, signed value BIT STRING) or wrapped in one SEQUENCE of those
// three (the older layout, whose certificate may also stand there as a
// bare Certificate); `maker` holds it when a signed value is found.
//
// Callers: signature verification (the value over `to_sign_der`, the
// signer certificate, `data_hash`, `time_info`, the maker's signature);
// the page renderer and signature stripping (the stamp picture:
// `picture->type` and `data`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "sign/der/der_reader.h"

namespace ofd::sign {

// The seal's picture as stored.
struct SealPicture {
  std::string type;        // picture type text as stored ("png", "ofd", ...), not normalised
  Bytes data;              // picture data
  std::int64_t width = 0;  // by the integer rule; 0 when absent
  std::int64_t height = 0;

  friend bool operator==(const SealPicture&, const SealPicture&) = default;
};

// The seal maker's signature over the seal info.
struct SealMakerSignature {
  Bytes signed_der;                      // whole encoding of the seal info: what the maker signed
  std::optional<Bytes> cert;             // the maker's certificate (DER)
  std::optional<std::string> algorithm;  // dotted OID text
  Bytes value;                           // signed value BIT STRING value

  friend bool operator==(const SealMakerSignature&, const SealMakerSignature&) = default;
};

struct SesSignature {
  Bytes to_sign_der;                               // whole encoding of toSign: what the seal signs
  Bytes signature;                                 // signature BIT STRING value; empty when none
  std::vector<Bytes> certificates;                 // the seal's certificate list, then harvested ones
  std::optional<Bytes> signer_cert;                // signer certificate OCTET STRING content
  std::optional<std::string> signature_algorithm;  // dotted OID text
  std::optional<Bytes> data_hash;                  // dataHash BIT STRING value
  std::optional<std::string> time_info;            // GeneralizedTime, or the older layout's digits
  std::optional<std::string> property_info;        // propertyInfo IA5String of toSign
  std::optional<std::string> es_id;                // the seal's ESID
  std::optional<std::string> seal_name;            // UTF8String of the seal property info
  std::optional<SealPicture> picture;              // the seal picture info
  std::optional<Bytes> seal_cert;                  // copy of the first seal certificate
  std::optional<SealMakerSignature> maker;         // the maker's signature over the seal info
  unsigned layout_version = 4;                     // 1 for exactly two members, else 4
  std::int64_t version = 0;                        // toSign's first member by the integer rule

  friend bool operator==(const SesSignature&, const SesSignature&) = default;
};

// Reads a whole SignedValue.dat. Errors, checked in this order:
// "SignedValue.dat 不是合法 DER SEQUENCE" (shorter than 2 octets, not
// 0x30, an invalid length or one not covering the input exactly),
// "SES_Signature 为空", "SES 缺少 toSign" (first member not a SEQUENCE),
// "TBS_Sign 为空". Pure.
std::expected<SesSignature, std::string> parse_ses_signature(ByteView bytes);

// Appends to `found` every certificate candidate in and under `element`:
// an OCTET STRING whose content is exactly one DER SEQUENCE (never
// descended into); constructed elements are walked down to depth 8.
void collect_embedded_certificates(const DerElement& element, std::size_t depth,
                                   std::vector<Bytes>& found);

}  // namespace ofd::sign
