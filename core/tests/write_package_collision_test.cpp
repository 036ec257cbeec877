// write_package on models whose locations cannot all be kept: two records
// naming one part, a location the XML writer would have to change. The
// written package either reads back to the same pages or is refused with
// InvalidPackage; it never loses or merges a page silently.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"

namespace ofd::write_package_collision_test {
namespace {

struct PageCase {
  const char* what;
  std::vector<OfdPage> pages;
  std::optional<std::string> refusal;  // none: written, reads back the same pages

  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.what; }
};

// A page in a page file of its own, told apart from others by DefaultCS.
OfdPage page_at(std::uint32_t id, const char* base_loc, std::uint32_t default_cs) {
  return OfdPage{.id = id, .base_loc = base_loc, .default_cs = default_cs};
}

class WritePackagePages : public testing::TestWithParam<PageCase> {};

TEST_P(WritePackagePages, ReadBackTheSameOrRefused) {
  const PageCase& c = GetParam();
  OfdPackage pkg = new_package();
  pkg.documents[0].root.pages = c.pages;
  const auto bytes = write_package(pkg);
  if (c.refusal) {
    ASSERT_FALSE(bytes.has_value()) << c.what;
    EXPECT_EQ(bytes.error().kind, OfdErrorKind::InvalidPackage) << c.what;
    EXPECT_EQ(bytes.error().message, *c.refusal) << c.what;
    return;
  }
  ASSERT_TRUE(bytes.has_value()) << c.what << ": " << bytes.error().message;
  const auto back = read_package(*bytes);
  ASSERT_TRUE(back.has_value()) << c.what << ": " << back.error().message;
  EXPECT_EQ(back->documents[0].root.pages, c.pages) << c.what;
  const auto again = write_package(*back);
  ASSERT_TRUE(again.has_value()) << c.what;
  EXPECT_EQ(*again, *bytes) << c.what << ": a second write differs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WritePackagePages,
    testing::Values(
        PageCase{"two pages in files of their own",
                 {page_at(1, "Pages/P1/Content.xml", 5), page_at(2, "Pages/P2/Content.xml", 6)},
                 std::nullopt},
        PageCase{"two pages sharing one file with the same content",
                 {page_at(1, "Pages/P/Content.xml", 5), page_at(2, "Pages/P/Content.xml", 5)},
                 std::nullopt},
        PageCase{"two pages naming one file with different content",
                 {page_at(1, "Pages/P/Content.xml", 5), page_at(2, "Pages/./P/Content.xml", 6)},
                 "位置 'Pages/./P/Content.xml' 指向的包内路径 Doc_0/Pages/P/Content.xml "
                 "已写入另一部件"},
        PageCase{"a page file at the path of Document.xml",
                 {page_at(1, "Document.xml", 5)},
                 "位置 '/Doc_0/Document.xml' 指向的包内路径 Doc_0/Document.xml 已写入另一部件"},
        PageCase{"a page file at the path of OFD.xml",
                 {page_at(1, "/OFD.xml", 5)},
                 "位置 '/OFD.xml' 指向的包内路径 OFD.xml 已写入另一部件"},
        PageCase{"a control character in a BaseLoc",
                 {page_at(1, "Pages/P\x01/Content.xml", 5)},
                 "位置 'Pages/P\x01/Content.xml' 含有不能写入 XML 的字符"},
        PageCase{"bytes that are not UTF-8 in a BaseLoc",
                 {page_at(1, "Pages/P\xFF/Content.xml", 5)},
                 "位置 'Pages/P\xEF\xBF\xBD/Content.xml' 含有不能写入 XML 的字符"},
        PageCase{"U+FFFF in a BaseLoc",
                 {page_at(1, "Pages/P\xEF\xBF\xBF/Content.xml", 5)},
                 "位置 'Pages/P\xEF\xBF\xBF/Content.xml' 含有不能写入 XML 的字符"},
        PageCase{"tab and non-ASCII text are kept",
                 {page_at(1, "Pages/页\t1/Content.xml", 5)},
                 std::nullopt}));

}  // namespace
}  // namespace ofd::write_package_collision_test
