// A page whose file is there but does not read is reported by the
// conversion as unreadable, never written to the PDF as an empty page.
#include <gtest/gtest.h>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"

namespace ofd::ofd2pdf::unread_page_test {
namespace {

TEST(Ofd2PdfUnreadPage, TheConversionNamesThePage) {
  testing::PackageSpec spec{{testing::DocSpec{3}}};
  spec.extra_parts = {{"Doc_0/Pages/Page_1/Content.xml",
                       std::string("<ofd:Page ") + testing::kOfdNs +
                           "><ofd:Content><ofd:Layer/ ID=\"1\"/></ofd:Content></ofd:Page>"}};
  auto pdf = convert_ofd_to_pdf(testing::package_file(spec), {});
  ASSERT_FALSE(pdf.has_value());
  EXPECT_EQ(display_convert_error(pdf.error()),
            "PDF 解析失败: 第 2 页的页面文件无法读取: XML 错误: syntax error: invalid character "
            "`/` in tag name `ofd:Layer/`");
  // The pages around it convert.
  EXPECT_TRUE(convert_ofd_to_pdf(testing::package_file(spec), Ofd2PdfOptions{PageRanges{{1, 1}}})
                  .has_value());
}

}  // namespace
}  // namespace ofd::ofd2pdf::unread_page_test
