// Revocation of a signer certificate by the certificate revocation lists
// given to verification.
//
// A list is only believed when it comes from the certificate's own issuer
// (issuer Name DER equal byte for byte) and its SM3withSM2 signature
// verifies under an issuer certificate from the signature's carried
// certificates or the trust anchors. A believed list naming the serial
// turns the chain report into Revoked; lists that cannot be believed are
// reported in notes and otherwise ignored. No time is compared: a list
// past its nextUpdate counts like a current one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sign/cert/cert_chain.h"
#include "sign/cert/crl.h"

namespace ofd::sign {

// Why a list is not believed.
enum class CrlRejection {
  Verified = 0,
  NoIssuerCertificate = 1,  // "签发者证书不在证书池（无法验签）"
  BadSignature = 2,         // "CRL 签名验证失败"
  NotSm3WithSm2 = 3,        // "CRL 签名算法非 SM3withSM2（不支持，不采信）"
};

const char* crl_rejection_text(CrlRejection code);

// Verified, or why not, against the certificates of `pool` in order.
CrlRejection verify_crl_signature(const CrlInfo& crl, const std::vector<Bytes>& pool);

struct Revocation {
  std::string issuer;           // issuer name text of the certificate
  std::string revocation_date;  // the entry's date text

  friend bool operator==(const Revocation&, const Revocation&) = default;
};

struct RevocationLookup {
  std::optional<Revocation> revocation;  // the first believed entry naming the serial
  std::vector<std::string> notes;        // one per list not believed
};

RevocationLookup find_revocation(ByteView certificate, const std::vector<CrlInfo>& crls,
                                 const std::vector<Bytes>& pool);

// Amends `report` in place: notes of unbelieved lists, then for a revoked
// certificate `trusted` false, status Revoked and the note
// "签名者证书已被签发者（{}）于 {} 吊销". Does nothing when `crls` is empty.
void check_revocation(ChainReport& report, ByteView certificate, const std::vector<Bytes>& carried,
                      const std::vector<Bytes>& anchors, const std::vector<CrlInfo>& crls);

}  // namespace ofd::sign
