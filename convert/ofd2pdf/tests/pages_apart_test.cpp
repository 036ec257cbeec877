// The conversion reads each page file as the page is drawn instead of
// reading the whole package first: its outcome must be the conversion of
// the same package read whole, the same bytes for a sound package and the
// same failure for a damaged one (a page file that does not read comes
// before a page the walk refuses, pages not selected are read for their
// errors, and an earlier document's page before a later document's fault).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/document/pdf_document.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"

namespace ofd::ofd2pdf::pages_apart_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::DocSpec;
using testing::PackageSpec;

// A PDF, or the text of the failure.
using Outcome = std::pair<Bytes, std::string>;

Outcome read_whole(const Bytes& ofd, const Ofd2PdfOptions& options) {
  auto package = read_package_to_convert(ofd);
  if (!package) return {{}, display_convert_error(ConvertError{ConvertError::OfdRead{std::move(package.error())}})};
  auto out = write_pdf_document(*package, options);
  if (!out) return {{}, display_convert_error(out.error())};
  return {std::move(out->pdf), ""};
}

Outcome read_apart(const Bytes& ofd, const Ofd2PdfOptions& options) {
  auto out = convert_ofd_to_pdf(ofd, options);
  if (!out) return {{}, display_convert_error(out.error())};
  return {std::move(out->pdf), ""};
}

std::string page_path(int document, int page) {
  return fmt::format("Doc_{}/Pages/Page_{}/Content.xml", document, page);
}

// A page file of the right root holding `inside`.
std::string page_with(const std::string& inside) {
  return fmt::format("<ofd:Page {}>{}</ofd:Page>", testing::kOfdNs, inside);
}

TEST(PagesApart, OutcomeIsTheWholeReadConversions) {
  struct Case {
    const char* what;
    PackageSpec spec;
    std::optional<PageRanges> ranges;
    const char* failure;  // a part of the failure's text; null: a PDF
  };
  const std::string foreign_root = fmt::format("<ofd:Foo {}/>", testing::kOfdNs);
  const std::string outline_to_500 =
      "<ofd:OutlineElem Title=\"to the page\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto>"
      "<ofd:Dest Type=\"Fit\" PageID=\"500\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem>";
  const std::vector<Case> cases = {
      {"two documents, drawn on threads", {{DocSpec{.pages = 45}, DocSpec{.pages = 17}}}, std::nullopt, nullptr},
      {"a range across both documents", {{DocSpec{.pages = 45}, DocSpec{.pages = 17}}}, PageRanges{{30, 50}},
       nullptr},
      {"short, drawn on the calling thread", {{DocSpec{.pages = 3}}}, std::nullopt, nullptr},
      {"a page file naming its own ID, which the outline aims at",
       {{DocSpec{.pages = 20, .outlines = outline_to_500}},
        "",
        {{page_path(0, 6),
          fmt::format("<ofd:Page {} ID=\"500\"><ofd:Area><ofd:PhysicalBox>0 0 100 80</ofd:PhysicalBox>"
                      "</ofd:Area></ofd:Page>",
                      testing::kOfdNs)}}},
       std::nullopt, nullptr},
      {"a page file with its own resource file",
       {{DocSpec{.pages = 20}},
        "",
        {{page_path(0, 9), page_with("<ofd:PageRes>Pages/Page_9/Res.xml</ofd:PageRes>")},
         {"Doc_0/Pages/Page_9/Res.xml",
          fmt::format("<ofd:Res {}><ofd:ColorSpaces><ofd:ColorSpace ID=\"60\" Type=\"RGB\"/></ofd:ColorSpaces>"
                      "</ofd:Res>",
                      testing::kOfdNs)}}},
       std::nullopt, nullptr},
      {"a later page file with another root", {{DocSpec{.pages = 20}}, "", {{page_path(0, 12), foreign_root}}},
       std::nullopt, "实际为 <Foo>"},
      {"the same page not selected", {{DocSpec{.pages = 20}}, "", {{page_path(0, 12), foreign_root}}},
       PageRanges{{1, 2}}, "实际为 <Foo>"},
      {"the same in a short document", {{DocSpec{.pages = 4}}, "", {{page_path(0, 2), foreign_root}}},
       PageRanges{{1, 1}}, "实际为 <Foo>"},
      {"a page that does not read before a page file with another root",
       {{DocSpec{.pages = 20}}, "", {{page_path(0, 1), "<ofd:Page"}, {page_path(0, 15), foreign_root}}},
       std::nullopt, "实际为 <Foo>"},
      {"a page that does not read alone", {{DocSpec{.pages = 20}}, "", {{page_path(0, 5), "<ofd:Page"}}},
       std::nullopt, "第 6 页的页面文件无法读取"},
      {"a page resource file that is not well-formed",
       {{DocSpec{.pages = 20}},
        "",
        {{page_path(0, 9), page_with("<ofd:PageRes>Pages/Page_9/Res.xml</ofd:PageRes>")},
         {"Doc_0/Pages/Page_9/Res.xml", "<ofd:Res"}}},
       std::nullopt, "XML"},
      {"a page file with another root before a later document's fault",
       {{DocSpec{.pages = 20}, DocSpec{.pages = 2}},
        "",
        {{page_path(0, 3), foreign_root}, {"Doc_1/Document.xml", fmt::format("<ofd:Bar {}/>", testing::kOfdNs)}}},
       std::nullopt, "实际为 <Foo>"},
      {"a later document's fault alone",
       {{DocSpec{.pages = 20}, DocSpec{.pages = 2}},
        "",
        {{"Doc_1/Document.xml", fmt::format("<ofd:Bar {}/>", testing::kOfdNs)}}},
       std::nullopt, "实际为 <Bar>"},
  };
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  for (const Case& c : cases) {
    const Bytes ofd = testing::package_file(c.spec);
    options.page_ranges = c.ranges;
    const Outcome whole = read_whole(ofd, options);
    if (c.failure) {
      EXPECT_NE(whole.second.find(c.failure), std::string::npos) << c.what << ": " << whole.second;
    } else {
      EXPECT_FALSE(whole.first.empty()) << c.what << ": " << whole.second;
    }
    EXPECT_EQ(read_apart(ofd, options), whole) << c.what;
    // The pages drawn on the calling thread alone give the same.
    const unsigned before = base::set_loop_thread_limit(1);
    EXPECT_EQ(read_apart(ofd, options), whole) << c.what << ", one thread";
    base::set_loop_thread_limit(before);
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::pages_apart_test
