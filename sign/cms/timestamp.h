// RFC 3161 timestamp tokens carried by a CMS signature.
//
// A SignerInfo may carry a token in its unsigned attribute
// id-aa-timeStampToken; the token is itself a CMS SignedData whose eContent
// is a TSTInfo:
//
//   TSTInfo ::= SEQUENCE { version INTEGER, policy OID,
//       messageImprint SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashedMessage OCTET STRING },
//       serialNumber INTEGER, genTime GeneralizedTime, ... }
//
// A token is accepted when its imprint is the SM3 digest of the stamped
// signature value, its own CMS signature verifies, and (with trust anchors
// configured) its authority's certificate chain is trusted at genTime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sign/cms/cms_signed_data.h"

namespace ofd::sign {

struct TstInfo {
  Bytes hash_algorithm;  // content octets of the imprint's hash algorithm OID
  Bytes hashed_message;
  Bytes serial_number;   // content octets
  std::string gen_time;  // genTime content as UTF-8 text
  CmsSignedData signed_data;

  friend bool operator==(const TstInfo&, const TstInfo&) = default;
};

struct TimestampCheck {
  std::string gen_time;                // always the token's genTime text
  std::optional<std::string> message;  // why the check failed; absent on success
  bool valid = false;

  friend bool operator==(const TimestampCheck&, const TimestampCheck&) = default;
};

// The first id-aa-timeStampToken attribute's first value, as a whole element.
std::optional<Bytes> find_timestamp_token(const CmsSignerInfo& signer);

std::optional<TstInfo> read_tst_info(ByteView token);

// `stamped_signature` is the signature octets of the SignerInfo that carried
// the token; `now` the current UTC time, seconds since the epoch.
TimestampCheck verify_timestamp(const TstInfo& info, ByteView stamped_signature, const std::vector<Bytes>& anchors,
                                std::int64_t now);

// The same at the current system time.
TimestampCheck verify_timestamp(const TstInfo& info, ByteView stamped_signature, const std::vector<Bytes>& anchors);

}  // namespace ofd::sign
