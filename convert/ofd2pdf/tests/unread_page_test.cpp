// A page whose file is there but does not read is reported by the
// conversion as unreadable, never written to the PDF as an empty page; one
// whose file is not in the package at all is written as what is left of it
// (its templates and annotations), with a warning that names it.
#include <gtest/gtest.h>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "core/package/zip_package.h"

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

TEST(Ofd2PdfUnreadPage, AMissingPageFileIsWarnedOfAndTheFileWritten) {
  auto parts = open_zip_package(testing::package_file(testing::PackageSpec{{testing::DocSpec{3}}}));
  ASSERT_TRUE(parts.has_value());
  remove_part(*parts, "Doc_0/Pages/Page_1/Content.xml");
  auto bytes = write_zip_parts(*parts);
  ASSERT_TRUE(bytes.has_value());
  auto pdf = convert_ofd_to_pdf(*bytes, {});
  ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
  EXPECT_EQ(pdf->pages, 3u);
  // One warning for the page (beside any of the text's font, which this
  // machine's fonts decide).
  const std::string missing = "第 2 页的页面文件不在包内: /Doc_0/Pages/Page_1/Content.xml";
  auto page_warnings = [](const std::vector<std::string>& warnings) {
    std::vector<std::string> out;
    for (const std::string& w : warnings)
      if (w.find("页面文件") != std::string::npos) out.push_back(w);
    return out;
  };
  EXPECT_EQ(page_warnings(pdf->warnings), std::vector<std::string>{missing});
  // Not drawn, not warned of.
  auto others = convert_ofd_to_pdf(*bytes, Ofd2PdfOptions{PageRanges{{1, 1}, {3, 3}}});
  ASSERT_TRUE(others.has_value());
  EXPECT_EQ(page_warnings(others->warnings), std::vector<std::string>{});
}

}  // namespace
}  // namespace ofd::ofd2pdf::unread_page_test
