// The plain SM2 signature container: a signed part and its SM2 signature.
//
//   PlainSignedValue ::= SEQUENCE {
//     tbs SEQUENCE {
//       version   INTEGER,            -- non-negative, not interpreted
//       oid       OBJECT IDENTIFIER,  -- at most 39 content octets, not interpreted
//       time      GeneralizedTime,    -- "YYYYMMDDhhmmssZ", exactly 15 characters
//       dataHash  OCTET STRING,       -- digest of the whole package
//       cert      OCTET STRING },     -- the signer certificate (DER X.509)
//     signature BIT STRING }          -- the SM2 signature
//
// Read in full strictness: canonical DER everywhere, every length exact,
// nothing after any element, exactly five tbs members and two outer ones.
// Anything else is a DerError, and the caller tries the other readings of
// the signature value.
#pragma once

#include <string>

#include "sign/der/der_reader.h"

namespace ofd::sign {

struct PlainSignedValue {
  Bytes version;             // INTEGER content octets, canonical
  Bytes oid;                 // OBJECT IDENTIFIER content octets
  std::string time;          // the 15 GeneralizedTime characters, "Z" included
  Bytes data_hash;           // OCTET STRING content
  Bytes cert;                // OCTET STRING content
  Bytes signature;           // BIT STRING value without the unused-bits octet
  std::uint8_t unused_bits = 0;  // the BIT STRING's unused-bits count (0 to 7)

  friend bool operator==(const PlainSignedValue&, const PlainSignedValue&) = default;
};

DerResult<PlainSignedValue> read_plain_signed_value(ByteView bytes);

// The DER of the tbs SEQUENCE built again from the record's five fields:
// the octets its signature is verified over. A time that is not 15
// characters is refused.
DerResult<Bytes> encode_plain_tbs(const PlainSignedValue& value);

}  // namespace ofd::sign
