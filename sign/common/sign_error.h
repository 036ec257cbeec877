// SignError: the error of the signature operations.
//
// Six variants, in a fixed order, each with a fixed display prefix or text.
// Verification itself never fails on a bad signature (that is a finding in
// a result); these errors are for what stops an operation: an unreadable
// package part, a certificate that cannot be read, a DER structure that
// does not decode.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "core/error/ofd_error.h"
#include "sign/der/der_reader.h"

namespace ofd::sign {

struct SignError {
  struct Sm {  // "国密算法错误: {}"
    std::string text;
    friend bool operator==(const Sm&, const Sm&) = default;
  };
  struct Cert {  // "证书解析错误: {}"
    std::string text;
    friend bool operator==(const Cert&, const Cert&) = default;
  };
  struct DigestMismatch {  // "签名验证失败: 文档摘要与签名摘要不符"
    friend bool operator==(const DigestMismatch&, const DigestMismatch&) = default;
  };
  struct BadSignature {  // "签名验证失败: 签名值非法"
    friend bool operator==(const BadSignature&, const BadSignature&) = default;
  };

  // Order: Sm, Der ("DER 编解码错误: {}"), Cert, Package ("OFD 包错误: {}",
  // the OfdError's display text), DigestMismatch, BadSignature.
  std::variant<Sm, DerError, Cert, OfdError, DigestMismatch, BadSignature> value;

  friend bool operator==(const SignError&, const SignError&) = default;
};

template <typename T>
using SignResult = std::expected<T, SignError>;

// The display text of an error.
std::string display_sign_error(const SignError& error);

}  // namespace ofd::sign
