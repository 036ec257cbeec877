// The chain walk. Its order of checks per certificate is validity, the
// signer's key usage (hop 0 only), the signature algorithm, the self-issued
// test, then the issuer search; the CA checks belong to each issuer when it
// is found, so a self-issued top gets none of its own.
#include "sign/cert/cert_chain.h"

#include <algorithm>

#include <fmt/format.h>

#include "sign/cert/x509_cert.h"
#include "sign/crypto/sm2_signature.h"
#include "sign/limits.h"

namespace ofd::sign {

namespace {

constexpr const char* kSm3WithSm2 = "1.2.156.10197.1.501";

// Serves one run only: run() moves report_ out and nothing clears pending_. The two pools are held
// by reference, so they must outlive the object.
class Walk {
 public:
  Walk(const std::vector<Bytes>& carried, const std::vector<Bytes>& anchors, std::int64_t at)
      : carried_(carried), anchors_(anchors), at_(at) {}

  ChainReport run(ByteView signer) {
    // Set before the signer is parsed, so a report on an unreadable signer carries it too.
    report_.without_anchors = anchors_.empty();
    if (!X509Cert::load(signer)) {
      report_.notes.push_back("签名证书无法解析为 X.509 结构");
      report_.status = ChainStatus::NoCertificate;
      return std::move(report_);
    }
    Bytes current(signer.begin(), signer.end());
    // judge_issuer refuses to hand over another certificate at the last hop, so a chain that is
    // too deep ends there with a note and a status, not by this bound running out.
    for (std::size_t hop = 0; hop < kMaxChainCertificates; ++hop) {
      const auto next = step(current, hop);
      if (!next) break;
      current = *next;
    }
    // Each way out of step() leaves either trust granted or a status pending, so IncompleteChain
    // is only a fallback here.
    if (!report_.trusted) report_.status = pending_.value_or(ChainStatus::IncompleteChain);
    return std::move(report_);
  }

 private:
  void propose(ChainStatus s) {
    if (!pending_) pending_ = s;
  }

  // One hop; the next certificate to examine, or none when the walk ends.
  std::optional<Bytes> step(const Bytes& der, std::size_t hop) {
    auto cert = X509Cert::load(der);
    if (!cert) {
      report_.notes.push_back("链上证书无法解析");
      propose(ChainStatus::IncompleteChain);
      return std::nullopt;
    }
    const CertSummary summary = summarize_cert(*cert);
    // Recorded before the checks, so a certificate that fails one still appears as the last entry
    // of the chain.
    report_.chain.push_back(summary);
    const std::string name = cert_display_name(*cert);

    // Both ends of the period are inclusive. The walk goes on after this fault to collect later
    // notes, but the pending status already rules out trust: an expired signer whose issuer is
    // also missing reports OutOfValidity, with both notes.
    if (at_ < cert->not_before() || at_ > cert->not_after()) {
      report_.notes.push_back(
          fmt::format("{} 的证书不在有效期内（{} ~ {}）", name, summary.not_before, summary.not_after));
      propose(ChainStatus::OutOfValidity);
    }
    if (hop == 0) {
      const auto usage = cert->key_usage();
      // Either bit is enough, and a certificate without the extension passes.
      if (usage && !(*usage & (key_usage::kDigitalSignature | key_usage::kNonRepudiation))) {
        report_.notes.push_back(
            fmt::format("{} 的 keyUsage 不含 digitalSignature/nonRepudiation（不具备签名用途）", name));
      }
    }
    // The walk can't go on, since the signature checks below only verify SM2. A self-issued top
    // signed otherwise stops here before it is compared with the anchors.
    if (cert->signature_algorithm() != kSm3WithSm2) {
      report_.notes.push_back(fmt::format("{} 的签名算法不是 SM3withSM2", name));
      propose(ChainStatus::UnsupportedAlgorithm);
      return std::nullopt;
    }
    // Equal names alone don't end the chain; the certificate's own key must verify its signature.
    // If that fails and the pools hold this same certificate, find_issuer can pick it as its own
    // issuer, which ends in BadIssuerSignature.
    if (cert->issuer_text() == cert->subject_text()) {
      const auto own_key = check_sm2_public_key(*cert);
      if (own_key && sm2_verify(*own_key, cert->tbs_der(), cert->signature())) {
        match_anchor(der);
        return std::nullopt;
      }
      // A self-issued name whose own signature does not verify is looked
      // up like any other issuer below.
    }
    return find_issuer(*cert, name, hop);
  }

  void match_anchor(const Bytes& der) {
    const Bytes* anchor = find_trust_anchor(anchors_, der);
    if (anchor == nullptr) {
      propose(anchors_.empty() ? ChainStatus::NoTrustAnchors : ChainStatus::RootNotTrusted);
      return;
    }
    // Checked after the anchor search, so a missing match still proposes its status when nothing
    // was pending.
    if (pending_) return;  // an earlier fault keeps trust from being granted
    report_.trusted = true;
    // Summarizes the anchor, not the certificate walked: the two may differ in bytes, for example
    // in dates, when subject and key agree.
    report_.anchor = summarize_cert(*anchor);
    report_.status = ChainStatus::Trusted;
  }

  // An anchor found here is only the next certificate to examine; trust still waits for
  // match_anchor at a self-issued one.
  std::optional<Bytes> find_issuer(const X509Cert& cert, const std::string& name, std::size_t hop) {
    const std::string issuer_name = cert.issuer_text();
    for (const auto* pool : {&carried_, &anchors_}) {
      for (const Bytes& candidate_der : *pool) {
        auto candidate = X509Cert::load(candidate_der);
        if (!candidate || candidate->subject_text() != issuer_name) continue;
        // The first candidate with the issuer's name decides.
        return judge_issuer(cert, name, candidate_der, *candidate, hop);
      }
    }
    report_.notes.push_back(fmt::format("缺少签发者证书：{}", issuer_name));
    propose(anchors_.empty() ? ChainStatus::NoTrustAnchors : ChainStatus::IncompleteChain);
    return std::nullopt;
  }

  // Tests only what makes this certificate an issuer. Its validity and signature algorithm are
  // examined by step() on the next hop.
  std::optional<Bytes> judge_issuer(const X509Cert& cert, const std::string& name, const Bytes& issuer_der,
                                    const X509Cert& issuer, std::size_t hop) {
    const std::string issuer_display = cert_display_name(issuer);
    const auto key = check_sm2_public_key(issuer);
    if (!key || !sm2_verify(*key, cert.tbs_der(), cert.signature())) {
      report_.notes.push_back(fmt::format("{} 对 {} 的签名无效", issuer_display, name));
      propose(ChainStatus::BadIssuerSignature);
      return std::nullopt;
    }
    const auto ca = issuer.basic_constraints_ca();
    // Three cases: an explicit false ends the walk, an absent extension is noted below and
    // accepted, and true passes silently.
    if (ca && !*ca) {
      report_.notes.push_back(fmt::format("{} 不是 CA（basicConstraints）", issuer_display));
      propose(ChainStatus::IssuerNotCa);
      return std::nullopt;
    }
    if (!ca) {
      report_.notes.push_back(fmt::format("{} 未标注 CA 用途（无 basicConstraints），按兼容处理继续", issuer_display));
    }
    const auto usage = issuer.key_usage();
    if (usage && !(*usage & key_usage::kKeyCertSign)) {
      report_.notes.push_back(fmt::format("{} 的 keyUsage 不含 keyCertSign", issuer_display));
      propose(ChainStatus::IssuerNotCa);
      return std::nullopt;
    }
    // With a limit of 8, hop 7 examines the eighth certificate and its issuer would be the ninth.
    // A self-issued top at hop 7 is settled in step() and never gets here.
    if (hop + 1 == kMaxChainCertificates) {
      report_.notes.push_back("证书链过深（超过 8 跳）");
      propose(ChainStatus::IncompleteChain);
      return std::nullopt;
    }
    return issuer_der;
  }

  const std::vector<Bytes>& carried_;
  const std::vector<Bytes>& anchors_;
  const std::int64_t at_;
  ChainReport report_;
  std::optional<ChainStatus> pending_;
};

}  // namespace

const char* chain_status_text(ChainStatus status) {
  switch (status) {
    case ChainStatus::Trusted: return "受信任";
    case ChainStatus::RootNotTrusted: return "根证书不在信任锚内";
    case ChainStatus::IncompleteChain: return "链不完整（缺签发者证书）";
    case ChainStatus::BadIssuerSignature: return "上级签名无效";
    case ChainStatus::OutOfValidity: return "证书已过期/未生效";
    case ChainStatus::IssuerNotCa: return "上级证书不是 CA";
    case ChainStatus::UnsupportedAlgorithm: return "签名算法不支持";
    case ChainStatus::Revoked: return "证书已被吊销";
    case ChainStatus::NoCertificate: return "无证书（纯数字签名）";
    case ChainStatus::NoTrustAnchors: return "未配置信任锚";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new one is left out.
  return "";
}

ChainReport validate_cert_chain(ByteView signer, const std::vector<Bytes>& carried,
                                const std::vector<Bytes>& anchors, std::int64_t at) {
  return Walk(carried, anchors, at).run(signer);
}

// The result points into `anchors` and is valid only while that vector is unchanged.
const Bytes* find_trust_anchor(const std::vector<Bytes>& anchors, ByteView certificate) {
  std::optional<X509Cert> cert;
  std::optional<Bytes> key;
  // Kept apart from `cert` so that a certificate that fails to parse is not parsed again for each
  // anchor.
  bool loaded = false;
  for (const Bytes& anchor : anchors) {
    // Compared before any parsing, so an identical anchor matches whatever its key type.
    if (std::equal(anchor.begin(), anchor.end(), certificate.begin(), certificate.end())) return &anchor;
    if (!loaded) {
      loaded = true;
      if (auto c = X509Cert::load(certificate)) {
        if (auto k = check_sm2_public_key(*c)) key = std::move(*k);
        cert = std::move(*c);
      }
    }
    auto a = X509Cert::load(anchor);
    // Without a readable certificate or key the loop still continues, because a later anchor may
    // be byte-identical.
    if (!a || !cert || !key || a->subject_text() != cert->subject_text()) continue;
    const auto anchor_key = check_sm2_public_key(*a);
    if (anchor_key && *anchor_key == *key) return &anchor;
  }
  return nullptr;
}

}  // namespace ofd::sign
