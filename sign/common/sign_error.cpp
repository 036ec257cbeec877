/*
 * Turns a SignError into its display text by visiting the variant, with one Display overload per
 * alternative.
 */
#include "sign/common/sign_error.h"

#include <fmt/format.h>

namespace ofd::sign {

namespace {

// `std::visit` must be able to call this for each alternative of `SignError::value`, so a new
// alternative that no overload accepts fails to compile.
struct Display {
  std::string operator()(const SignError::Sm& e) const { return fmt::format("国密算法错误: {}", e.text); }
  std::string operator()(const DerError& e) const { return fmt::format("DER 编解码错误: {}", e.message); }
  std::string operator()(const SignError::Cert& e) const { return fmt::format("证书解析错误: {}", e.text); }
  std::string operator()(const OfdError& e) const {
    return fmt::format("OFD 包错误: {}", display_ofd_error(e));
  }
  std::string operator()(const SignError::DigestMismatch&) const {
    return "签名验证失败: 文档摘要与签名摘要不符";
  }
  std::string operator()(const SignError::BadSignature&) const { return "签名验证失败: 签名值非法"; }
};

}  // namespace

std::string display_sign_error(const SignError& error) { return std::visit(Display{}, error.value); }

}  // namespace ofd::sign
