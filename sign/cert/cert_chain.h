// Certificate chain validation: does a signing certificate lead, through
// issuer certificates, to a trusted root at a given instant?
//
// The chain is built here from two pools of DER certificates, the ones
// carried by the signature and the configured trust anchors (carried
// first), and checked link by link at one instant. Only SM2 chains are
// accepted: every certificate must be signed with SM3withSM2 and every
// issuer key must be an uncompressed SM2 point. Names are compared as the
// text rendering of X509Cert.
//
// Status keeping: every fault proposes a status, and only the first
// proposal takes effect; notes are always appended, so a report explains
// every fault even though its status names the first. Trust is only ever
// granted at a self-issued certificate whose own signature verifies and
// that matches an anchor, and only when no fault is pending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sign/cert/cert_info.h"
#include "sign/der/der_reader.h"

namespace ofd::sign {

enum class ChainStatus : std::uint8_t {
  Trusted = 0,               // "受信任"
  RootNotTrusted = 1,        // "根证书不在信任锚内"
  IncompleteChain = 2,       // "链不完整（缺签发者证书）"
  BadIssuerSignature = 3,    // "上级签名无效"
  OutOfValidity = 4,         // "证书已过期/未生效"
  IssuerNotCa = 5,           // "上级证书不是 CA"
  UnsupportedAlgorithm = 6,  // "签名算法不支持"
  Revoked = 7,               // "证书已被吊销" (set by the revocation check, never by the walk)
  NoCertificate = 8,         // "无证书（纯数字签名）"
  NoTrustAnchors = 9,        // "未配置信任锚"
};

const char* chain_status_text(ChainStatus status);

struct ChainReport {
  std::vector<CertSummary> chain;     // one per certificate walked, signer first
  std::vector<std::string> notes;     // in the order the walk emitted them
  std::optional<CertSummary> anchor;  // the anchor that granted trust
  bool trusted = false;
  ChainStatus status = ChainStatus::IncompleteChain;
  // The walk was given no trust anchor. The status cannot tell: it names
  // the first fault, and an earlier one (an expired or non-SM2 certificate)
  // hides the missing anchors.
  bool without_anchors = false;

  friend bool operator==(const ChainReport&, const ChainReport&) = default;
};

// Judges `signer` at `at` (seconds since the epoch, UTC). Never fails.
ChainReport validate_cert_chain(ByteView signer, const std::vector<Bytes>& carried,
                                const std::vector<Bytes>& anchors, std::int64_t at);

// The first anchor that is byte-identical to `certificate`, or that reads,
// has the same subject text and the same uncompressed SM2 key; none
// otherwise. Unreadable anchors are skipped.
const Bytes* find_trust_anchor(const std::vector<Bytes>& anchors, ByteView certificate);

}  // namespace ofd::sign
