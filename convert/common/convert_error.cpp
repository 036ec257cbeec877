/*
 * Turns whichever alternative a ConvertError holds into the text for the user. Two alternatives
 * carry their own message; the two that carry an OfdError share its display text and differ only
 * in the prefix.
 */
#include "convert/common/convert_error.h"

#include <fmt/format.h>

namespace ofd::convert {

std::string display_convert_error(const ConvertError& error) {
  // With no catch-all overload, a new variant alternative does not compile until it has a template
  // here.
  struct Visit {
    std::string operator()(const ConvertError::Pdf& e) const {
      return fmt::format("PDF 解析失败: {}", e.message);
    }
    std::string operator()(const OfdError& e) const {
      return fmt::format("OFD 写出失败: {}", display_ofd_error(e));
    }
    std::string operator()(const ConvertError::Unsupported& e) const {
      return fmt::format("不支持: {}", e.message);
    }
    std::string operator()(const ConvertError::OfdRead& e) const {
      return fmt::format("OFD 读取失败: {}", display_ofd_error(e.error));
    }
  };
  return std::visit(Visit{}, error.value);
}

}  // namespace ofd::convert
