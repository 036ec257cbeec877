// The first page of every sample OFD file drawn onto the PDF surface and
// written as a one-page file that qpdf --check accepts. Set
// OFD_PDF_DUMP to a folder to keep the files for looking at them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "convert/ofd2pdf/tests/one_page_file.h"
#include "convert/ofd2pdf/tests/tool_run.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace ofd::ofd2pdf {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PdfCorpus, FirstPagesMakeSoundFiles) {
  OFD_REQUIRE_CORPUS();
  if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const char* dump = std::getenv("OFD_PDF_DUMP");
  testing::ScratchDir dir;
  std::size_t pages = 0;
  render::FontData fallback;
  if (auto bytes = fonts::load_fallback_font())
    fallback = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    auto package = read_package(read_all(file));
    if (!package || package->documents.empty() || package->documents[0].root.pages.empty())
      continue;  // the package layer's own tests judge unreadable files
    const OfdDocument& doc = package->documents[0];
    auto [w, h] = render::page_size_mm(doc, doc.root.pages[0]);
    PdfResources resources;
    PdfTarget target(resources, w, h, false);
    render::RenderOptions options;
    options.scale = 1.0f;
    options.fallback_font = fallback;
    auto drawn = render::render_page_to_target(*package, 0, 0, options, target);
    ASSERT_TRUE(drawn.has_value()) << file.filename() << ": " << drawn.error();
    PdfPageContent page = finish_page_content(std::move(target));
    std::vector<std::uint8_t> pdf = testing::one_page_file(resources, page);
    auto path = dir.write(file.stem().string() + ".pdf", pdf);
    testing::ToolRun check = testing::run_tool(fmt::format("qpdf --check '{}'", path.string()));
    EXPECT_EQ(check.status, 0) << file.filename() << "\n" << check.output;
    if (dump) {
      std::error_code ec;
      std::filesystem::copy_file(path, std::filesystem::path(dump) / path.filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    ++pages;
  }
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace ofd::ofd2pdf
