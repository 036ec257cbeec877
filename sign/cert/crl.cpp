/*
 * Turns one DER CertificateList into a CrlInfo by walking its elements in order. read_crl checks
 * the outer shape first, copies out the signed part, algorithm and signature, then steps through
 * tbsCertList with a single index. Everything kept is copied, so the result does not depend on the
 * input buffer. The first mismatch ends the read with an error text, so a caller gets a complete
 * CrlInfo or none.
 */
#include "sign/cert/crl.h"

namespace ofd::sign {

namespace {

bool is_time(std::uint8_t tag) { return tag == der_tag::kUtcTime || tag == der_tag::kGeneralizedTime; }

std::unexpected<std::string> fail(const char* what) { return std::unexpected(std::string(what)); }

}  // namespace

// Only the first digit decides the century: "491231235959Z" becomes "20491231235959Z" and
// "500101000000Z" becomes "19500101000000Z". A UTCTime that does not start with two digits is
// returned unchanged.
std::string time_text(const DerElement& time) {
  std::string text = der_text(time.content);
  if (time.tag == der_tag::kUtcTime && text.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' &&
      text[1] <= '9') {
    text.insert(0, text[0] < '5' ? "20" : "19");
  }
  return text;
}

std::expected<CrlInfo, std::string> read_crl(ByteView der) {
  // The next line dereferences the header without a test of its own and relies on this check.
  if (!is_whole_der_element(der, der_tag::kSequence)) return fail("CRL 不是完整的 DER SEQUENCE");
  const auto top = read_der_element(read_der_header(der)->content);
  // The test for a non-empty BIT STRING is what allows skipping its first octet below.
  if (top.size() < 3 || top[0].tag != der_tag::kSequence || top[1].tag != der_tag::kSequence ||
      top[2].tag != der_tag::kBitString || top[2].content.empty()) {
    return fail("CRL 结构不完整");
  }
  CrlInfo out;
  out.tbs.assign(top[0].encoding.begin(), top[0].encoding.end());
  const auto alg = read_der_element(top[1].content);
  if (alg.empty() || alg[0].tag != der_tag::kOid) return fail("CRL 签名算法缺失");
  out.signature_algorithm.assign(alg[0].content.begin(), alg[0].content.end());
  out.signature.assign(top[2].content.begin() + 1, top[2].content.end());

  const auto fields = read_der_element(top[0].content);
  // The index moves past an optional field only when the tag matches, so an absent field leaves it
  // on the next candidate.
  std::size_t i = 0;
  if (i < fields.size() && fields[i].tag == der_tag::kInteger) ++i;  // version
  if (i >= fields.size() || fields[i].tag != der_tag::kSequence) return fail("tbsCertList 缺少签名算法");
  ++i;
  if (i >= fields.size() || fields[i].tag != der_tag::kSequence) return fail("tbsCertList 缺少 issuer");
  out.issuer.assign(fields[i].encoding.begin(), fields[i].encoding.end());
  ++i;
  if (i >= fields.size() || !is_time(fields[i].tag)) return fail("tbsCertList 缺少 thisUpdate");
  out.this_update = time_text(fields[i]);
  ++i;
  if (i < fields.size() && is_time(fields[i].tag)) ++i;  // nextUpdate
  if (i < fields.size() && fields[i].tag == der_tag::kSequence) {
    for (const auto& entry : read_der_element(fields[i].content)) {
      const auto parts = read_der_element(entry.content);
      // One malformed entry rejects the whole list; skipping it could hide a revoked serial.
      if (entry.tag != der_tag::kSequence || parts.size() < 2 || parts[0].tag != der_tag::kInteger ||
          !is_time(parts[1].tag)) {
        return fail("revokedCertificates 条目格式错误");
      }
      out.revoked.push_back(RevokedEntry{Bytes(parts[0].content.begin(), parts[0].content.end()), time_text(parts[1])});
    }
  }
  return out;
}

}  // namespace ofd::sign
