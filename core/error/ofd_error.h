// OfdError: the one error type of the OFD document model.
//
// Every failure of the OFD model is a kind plus a payload text. For the six
// text kinds the payload is the message built from its "{}" template; for
// Zip and Io it is the archive facility's or the I/O layer's own
// description. The display text is a fixed Chinese prefix per kind followed
// by the payload; it reaches users unchanged, so the prefixes are a contract.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ofd {

enum class OfdErrorKind {
  Zip,               // "ZIP 容器错误: {}"   the ZIP reader or writer refused
  Xml,               // "XML 错误: {}"       XML not well formed, missing attribute
  NotFound,          // "文件不存在: {}"     a required part is absent
  InvalidPackage,    // "非法的 OFD 包结构: {}"
  Parse,             // "数据解析错误: {}"   a malformed value
  Unsupported,       // "不支持的功能: {}"
  InvalidOperation,  // "无效操作: {}"
  Io,                // "IO 错误: {}"
};

struct OfdError {
  OfdErrorKind kind;
  std::string message;  // the payload text, without the kind's prefix

  friend bool operator==(const OfdError&, const OfdError&) = default;
};

// The fixed prefix of a kind's display text, up to and including ": ".
constexpr std::string_view ofd_error_prefix(OfdErrorKind kind) {
  switch (kind) {
    case OfdErrorKind::Zip: return "ZIP 容器错误: ";
    case OfdErrorKind::Xml: return "XML 错误: ";
    case OfdErrorKind::NotFound: return "文件不存在: ";
    case OfdErrorKind::InvalidPackage: return "非法的 OFD 包结构: ";
    case OfdErrorKind::Parse: return "数据解析错误: ";
    case OfdErrorKind::Unsupported: return "不支持的功能: ";
    case OfdErrorKind::InvalidOperation: return "无效操作: ";
    case OfdErrorKind::Io: return "IO 错误: ";
  }
  return "";
}

// The display text: prefix then payload.
inline std::string display_ofd_error(const OfdError& e) {
  std::string out(ofd_error_prefix(e.kind));
  out += e.message;
  return out;
}

// Builds an error from a "{}" template: ofd_error(OfdErrorKind::Parse, "无效数值 '{}'", v).
template <typename... Args>
OfdError ofd_error(OfdErrorKind kind, fmt::format_string<Args...> tmpl, Args&&... args) {
  return OfdError{kind, fmt::format(tmpl, std::forward<Args>(args)...)};
}

inline OfdError ofd_error(OfdErrorKind kind, std::string message) {
  return OfdError{kind, std::move(message)};
}

template <typename T>
using OfdResult = std::expected<T, OfdError>;

inline std::unexpected<OfdError> ofd_fail(OfdError e) { return std::unexpected(std::move(e)); }

}  // namespace ofd
