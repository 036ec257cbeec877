// The page build budget against the sample PDFs (pdf/ and producers/),
// converted as the application converts them (its fallback font,
// annotations): no page is cut by the budget, and the heaviest page stays
// near the figure the budget was set from (kHeaviestCorpusPageBuild), so
// the budget stays about three times what real pages build. Under the
// sanitizers every kSampleStep-th file is taken (testsupport/
// corpus_sample.h).
//
// OFD_PAGE_BUILD_FIGURE=<file> makes it the measurement instead: every
// file converts with the budget lifted, and the two lines of limits.h that
// hold kHeaviestCorpusPageBuild and name its page are written to <file>
// (scripts/measure_page_build.sh puts them in place). Each file's heaviest
// page is printed either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/limits.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"

namespace ofd::pdf2ofd::page_build_corpus_test {
namespace {

constexpr std::size_t kSampleStep = 8;
// How far the heaviest page may rise above its recorded figure before the
// figure, and with it the budget, must be measured again.
constexpr double kRiseAllowed = 1.25;

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Measured {
  std::uint64_t build = 0;  // the heaviest page's, 0 when the file does not convert
  std::uint64_t pages = 0;
  bool cut = false;  // some page met the budget
};

Measured measure(const std::vector<std::uint8_t>& pdf, const Pdf2OfdOptions& options,
                 std::uint64_t budget) {
  std::ostringstream quiet;
  ConversionHooks hooks{nullptr, &quiet};
  hooks.page_build_budget = budget;
  auto converted = convert_pdf_to_ofd(pdf, options, hooks);
  Measured out;
  if (!converted) return out;
  out.build = converted->report.peak_page_build;
  out.pages = converted->report.pages;
  const std::string warning = fmt::format("页面构建量超过 {} 个单位，其余内容已跳过", budget);
  for (const ConversionWarning& w : converted->report.warnings)
    out.cut = out.cut || w.message == warning;
  return out;
}

// The 1-based page of `pdf` that builds `build`, converted one at a time
// (at most the first 64 pages); 0 when none does.
std::uint64_t page_that_builds(const std::vector<std::uint8_t>& pdf, Pdf2OfdOptions options,
                               std::uint64_t pages, std::uint64_t build) {
  for (std::uint64_t page = 1; page <= std::min<std::uint64_t>(pages, 64); ++page) {
    options.page_ranges = convert::PageRanges{{page, page}};
    if (measure(pdf, options, std::numeric_limits<std::uint64_t>::max()).build == build)
      return page;
  }
  return 0;
}

TEST(PageBuildCorpus, NoPageIsCutAndTheHeaviestStaysNearItsFigure) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::pdf_corpus_files();
  ASSERT_FALSE(files.empty());
  install_pdf_image_decoders();
  const char* figure_out = std::getenv("OFD_PAGE_BUILD_FIGURE");
  const std::uint64_t budget =
      figure_out != nullptr ? std::numeric_limits<std::uint64_t>::max() : kPageBuildBudget;
  Pdf2OfdOptions options;
  options.fallback_font = fonts::load_fallback_font();
  const std::size_t step = figure_out != nullptr ? 1 : testsupport::corpus_sample_step(kSampleStep);
  std::uint64_t heaviest = 0;
  std::size_t heaviest_at = 0, seen = 0;
  std::uint64_t heaviest_pages = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::string name = files[index].filename().string();
    SCOPED_TRACE(name);
    const Measured m = measure(read_all(files[index]), options, budget);
    ++seen;
    EXPECT_FALSE(m.cut) << "a page of a sample file was cut by the page build budget";
    std::printf("%s\t%llu\n", name.c_str(), static_cast<unsigned long long>(m.build));
    if (m.build > heaviest) {
      heaviest = m.build;
      heaviest_at = index;
      heaviest_pages = m.pages;
    }
  }
  const std::string heaviest_name = files[heaviest_at].filename().string();
  std::printf("files %zu, heaviest page build %llu (%s), figure %llu, budget %llu\n", seen,
              static_cast<unsigned long long>(heaviest), heaviest_name.c_str(),
              static_cast<unsigned long long>(kHeaviestCorpusPageBuild),
              static_cast<unsigned long long>(kPageBuildBudget));
  if (figure_out == nullptr) {
    EXPECT_LE(static_cast<double>(heaviest),
              kRiseAllowed * static_cast<double>(kHeaviestCorpusPageBuild))
        << heaviest_name
        << " builds more than its recorded figure: run scripts/measure_page_build.sh";
    return;
  }
  const std::uint64_t page =
      page_that_builds(read_all(files[heaviest_at]), options, heaviest_pages, heaviest);
  std::ofstream out(figure_out);
  out << "// measured: " << heaviest_name << " page " << page << " of " << seen << " files\n"
      << "inline constexpr std::uint64_t kHeaviestCorpusPageBuild = " << heaviest << ";\n";
  ASSERT_TRUE(out.good());
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_build_corpus_test
