// CMS SignedData and the timestamp tokens it carries: the input is a
// ContentInfo, read as SignedData and every SignerInfo verified over the
// encapsulated content; a signer's timestamp token is read and checked
// against that signer's signature (its own certificates as the anchors),
// and the input is read as a token itself too.
//
// Properties: reading is a function of the bytes; a verification is valid
// exactly when it has no message, has then found the signer's certificate,
// and with signed attributes has matched their digest; a key the caller
// trusts that differs from the signer's makes it invalid, the signer's own
// changes nothing; a timestamp check is valid exactly when it has no
// message, reports the token's own genTime, and trust anchors can only
// make it fail; a token is a SignedData.
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "sign/cms/cms_signed_data.h"
#include "sign/cms/cms_verify.h"
#include "sign/cms/timestamp.h"
#include "sign/der/der_reader.h"

namespace sign = ofd::sign;

namespace {

// 2030-01-01 00:00:00 UTC: the instant timestamps are checked at, fixed so
// that a run replays, and late enough that a token of the seeds is judged
// at its own genTime, inside its authority's validity.
constexpr std::int64_t kNow = 1893456000;

void check_verification(const sign::CmsVerification& v, const sign::CmsSignerInfo& signer) {
  FUZZ_CHECK(v.valid == !v.message.has_value());
  if (v.message) FUZZ_CHECK(ofd::base::is_valid_utf8(*v.message));
  if (!v.valid) return;
  FUZZ_CHECK(v.signer_cert.has_value());
  if (signer.signed_attributes_der) FUZZ_CHECK(v.digest_matched == std::optional<bool>(true));
}

void check_timestamp(const sign::TstInfo& info, sign::ByteView stamped) {
  const std::vector<sign::Bytes>& anchors = info.signed_data.certificates;
  const sign::TimestampCheck check = sign::verify_timestamp(info, stamped, anchors, kNow);
  FUZZ_CHECK(check.valid == !check.message.has_value());
  FUZZ_CHECK(check.gen_time == info.gen_time);
  if (check.message) FUZZ_CHECK(ofd::base::is_valid_utf8(*check.message));
  FUZZ_CHECK(sign::verify_timestamp(info, stamped, {}, kNow).valid >= check.valid);
}

void check_signed_data(const sign::CmsSignedData& data) {
  const sign::ByteView content = data.content ? sign::ByteView(*data.content) : sign::ByteView();
  for (const sign::CmsSignerInfo& signer : data.signer_infos) {
    const sign::CmsVerification v = sign::verify_cms(data, signer, content, std::nullopt);
    check_verification(v, signer);
    if (v.signer_key) {
      sign::Bytes other = *v.signer_key;
      other.back() ^= 1;
      const sign::CmsVerification distrusted = sign::verify_cms(data, signer, content, other);
      check_verification(distrusted, signer);
      FUZZ_CHECK(!distrusted.valid);
      FUZZ_CHECK(sign::verify_cms(data, signer, content, *v.signer_key) == v);
    }
    if (const auto token = sign::find_timestamp_token(signer)) {
      if (const auto info = sign::read_tst_info(*token)) check_timestamp(*info, signer.signature);
    }
  }
}

}  // namespace

OFD_FUZZ_TARGET(sign_cms) {
  const auto data = sign::read_signed_data(input);
  if (data) {
    FUZZ_CHECK(sign::read_signed_data(input) == data);
    check_signed_data(*data);
  }
  if (const auto info = sign::read_tst_info(input)) {
    FUZZ_CHECK(data.has_value() && info->signed_data == *data);
    check_timestamp(*info, {});
  }
}
