// The texts a conversion error shows, one per kind.
#include <gtest/gtest.h>

#include "convert/common/convert_error.h"

namespace ofd::convert::convert_error_test {
namespace {

TEST(ConvertError, EachKindShowsItsTemplate) {
  EXPECT_EQ(display_convert_error({ConvertError::Pdf{"打开 PDF 失败: x"}}),
            "PDF 解析失败: 打开 PDF 失败: x");
  EXPECT_EQ(display_convert_error({ConvertError::Unsupported{"文档没有可转换的页面"}}),
            "不支持: 文档没有可转换的页面");
  const OfdError ofd = ofd_error(OfdErrorKind::InvalidPackage, "坏包");
  // A bare OfdError selects the write-failure alternative, while the next check wraps the same
  // value in OfdRead, so only the prefix may differ. The expected text calls display_ofd_error,
  // which keeps this test independent of that function's wording.
  EXPECT_EQ(display_convert_error({ofd}), "OFD 写出失败: " + display_ofd_error(ofd));
  EXPECT_EQ(display_convert_error({ConvertError::OfdRead{ofd}}), "OFD 读取失败: " + display_ofd_error(ofd));
}

}  // namespace
}  // namespace ofd::convert::convert_error_test
