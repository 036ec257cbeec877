/*
 * Pulls a timestamp token out of a signer's unsigned attributes, unpacks its TSTInfo and judges it
 * against the signature value it stamps. Control runs in that order: the finder returns an owned
 * copy of the token, the reader turns it into a TstInfo that also keeps the parsed SignedData, and
 * the check works from that TstInfo without parsing the token again. A reading failure is a bare
 * none, while a failed check carries a message beside the genTime text.
 */
#include "sign/cms/timestamp.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/package/sm3.h"
#include "sign/cert/cert_chain.h"
#include "sign/cms/cms_verify.h"
#include "sign/common/sign_time.h"

namespace ofd::sign {

namespace {

// A genTime this far past the current time is not believed as the instant
// to judge the authority's chain at.
constexpr std::int64_t kFutureToleranceSeconds = 300;

}  // namespace

std::optional<Bytes> find_timestamp_token(const CmsSignerInfo& signer) {
  for (const CmsAttribute& a : signer.unsigned_attributes) {
    // The first matching attribute decides: when its values hold no readable element the answer is
    // none, and later attributes are not tried.
    if (bytes_equal(a.attr_type, cms_oid::kTimeStampToken)) return copy_first_element(a.values);
  }
  return std::nullopt;
}

std::optional<TstInfo> read_tst_info(ByteView token) {
  auto signed_data = read_signed_data(token);
  if (!signed_data || !signed_data->content || signed_data->content->size() < 2) return std::nullopt;
  const auto tst = read_der_header(*signed_data->content);
  if (!tst || tst->tag != der_tag::kSequence || tst->content.size() < 2) return std::nullopt;
  // Fields are taken strictly in order, because each `next()` moves past one element. Version and
  // policy are checked by tag only and dropped; whatever follows genTime is not read.
  DerCursor rest(tst->content);
  TstInfo out;
  const auto version = rest.next();
  if (!version || version->tag != der_tag::kInteger) return std::nullopt;
  const auto policy = rest.next();
  if (!policy || policy->tag != der_tag::kOid) return std::nullopt;
  const auto imprint = rest.next();
  if (!imprint || imprint->tag != der_tag::kSequence) return std::nullopt;
  {
    DerCursor inner(imprint->content);
    const auto alg = inner.next();
    if (!alg || alg->tag != der_tag::kSequence) return std::nullopt;
    const auto alg_oid = read_der_header(alg->content);
    if (!alg_oid || alg_oid->tag != der_tag::kOid) return std::nullopt;
    out.hash_algorithm.assign(alg_oid->content.begin(), alg_oid->content.end());
    const auto hashed = inner.next();
    if (!hashed) return std::nullopt;
    // Some authorities wrap the hash in one more OCTET STRING.
    const auto wrapped = read_der_header(hashed->content);
    // A content of `04 20` and 32 more octets yields those 32; a content that does not parse as an
    // OCTET STRING is taken as it is.
    const ByteView value = wrapped && wrapped->tag == der_tag::kOctetString ? wrapped->content : hashed->content;
    out.hashed_message.assign(value.begin(), value.end());
  }
  const auto serial = rest.next();
  if (!serial || serial->tag != der_tag::kInteger) return std::nullopt;
  out.serial_number.assign(serial->content.begin(), serial->content.end());
  const auto gen_time = rest.next();
  if (!gen_time || gen_time->tag != der_tag::kGeneralizedTime) return std::nullopt;
  out.gen_time = der_text(gen_time->content);
  // Moved only now: `tst` and the cursors are views into this SignedData's content, so each field
  // is copied out first.
  out.signed_data = std::move(*signed_data);
  return out;
}

TimestampCheck verify_timestamp(const TstInfo& info, ByteView stamped_signature, const std::vector<Bytes>& anchors,
                                std::int64_t now) {
  TimestampCheck out{info.gen_time, std::nullopt, false};
  // Returns a copy of `out` with the message set; `valid` is still false there because it is set
  // only after the last check.
  const auto failed = [&out](std::string message) {
    out.message = std::move(message);
    return out;
  };
  if (!bytes_equal(info.hash_algorithm, cms_oid::kSm3)) {
    return failed(fmt::format("时间戳摘要算法不支持：{}", oid_to_text(info.hash_algorithm)));
  }
  const auto digest = sm3_digest(stamped_signature);
  if (!bytes_equal(digest, info.hashed_message)) {
    return failed("时间戳 messageImprint 与签名值摘要不符（签名值或时间戳被替换）");
  }
  const CmsSignedData& sd = info.signed_data;
  // This check and the next guard `front()` and the dereference of `sd.content` below.
  if (sd.signer_infos.empty()) return failed("时间戳 Token 无 SignerInfo");
  if (!sd.content) return failed("时间戳 Token 无 eContent（TSTInfo）");
  // No trusted key is passed, so the key comes from the token's own certificates; whether that
  // certificate is trusted is decided by the chain step alone, which is skipped when `anchors` is
  // empty.
  const CmsVerification cv = verify_cms(sd, sd.signer_infos.front(), *sd.content, std::nullopt);
  if (!cv.valid) return failed(cv.message.value_or("TSA 签名值验证失败"));
  if (!anchors.empty() && cv.signer_cert) {
    const auto g = parse_sign_time(info.gen_time);
    // With `now` at 1000, a genTime of 1300 is used as it stands, while 1301 or an unreadable
    // genTime falls back to 1000.
    const std::int64_t at = g && *g <= now + kFutureToleranceSeconds ? *g : now;
    const ChainReport report = validate_cert_chain(*cv.signer_cert, sd.certificates, anchors, at);
    if (!report.trusted) return failed(fmt::format("TSA 证书链不受信任：{}", chain_status_text(report.status)));
  }
  out.valid = true;
  return out;
}

TimestampCheck verify_timestamp(const TstInfo& info, ByteView stamped_signature, const std::vector<Bytes>& anchors) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return verify_timestamp(info, stamped_signature, anchors, now.count());
}

}  // namespace ofd::sign
