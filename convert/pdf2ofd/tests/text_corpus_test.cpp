// The text of the sample PDFs (the viewer test files of pdf/ and the
// producers' documents of producers/) through the whole conversion: the
// first two pages of every file converted, the text read back from the package (the
// TextCode strings of our reader), compared with pdftotext's text of the
// same pages as multisets of characters (white space left out), with the
// fallback font the application would pass; a file whose text holds U+FFFD
// must carry a NoToUnicode warning, and no text object may lie wholly
// outside its page. The share
// recovered is min(ours, pdftotext's) per character over pdftotext's
// count. Each file must reach its bound: kDefaultShare, or the bound the
// table below gives it with the cause (text_corpus_bounds.inc). The table
// is generated, not typed: scripts/gen_corpus_bounds.sh runs this test with
// OFD_TEXT_BOUNDS=<file>, which writes each file's measured share less
// kMargin for the files that fall below the default, keeping the causes
// already written. A file that now sits more than kMargin above its bound is
// printed (not failed): the table is then due to be generated again. Under
// the sanitizers every eighth file is taken (all with OFD_TEST_PLAIN=1). Set OFD_TEXT_TALLY to print
// every file's figures (recall and precision).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/bound_table.h"
#include "testsupport/character_counts.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/run_program.h"

namespace ofd::pdf2ofd::text_corpus_test {
namespace {

constexpr std::uint64_t kPagesPerFile = 2;
// Files with fewer characters than this are not judged one by one (a few
// stray characters make any share), only counted into the whole.
constexpr std::size_t kJudgedCharacters = 20;
constexpr double kDefaultShare = 0.9;
// How far under its measured share a file's generated bound sits.
constexpr double kMargin = 0.03;
// Under the sanitizers, the files at every kSampleStep-th place
// (testsupport/corpus_sample.h).
constexpr std::size_t kSampleStep = 8;

struct Bound {
  const char* file;
  double share;
  const char* cause;
};
// Files below kDefaultShare, each with its cause (generated: see above).
const std::vector<Bound> kBounds{
#include "convert/pdf2ofd/tests/text_corpus_bounds.inc"
};

double bound_of(double share) { return testsupport::bound_below(share, kMargin); }

using testsupport::c_literal;

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every page's characters, annotation appearances included.
testsupport::CharacterCounts package_characters(const OfdPackage& package) {
  testsupport::CharacterCounts counts;
  for (const auto& document : package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& [c, n] : testsupport::ofd_page_characters(package, document, page)) counts[c] += n;
  return counts;
}

// Text objects of the package wholly outside their page's physical box
// (the page's own area, else the document's); text in blocks included.
std::size_t text_objects_off_page(const OfdPackage& package) {
  std::size_t n = 0;
  const std::function<void(const std::vector<PageObject>&, const StBox&)> walk =
      [&](const std::vector<PageObject>& objects, const StBox& box) {
        for (const PageObject& object : objects) {
          if (const auto* t = std::get_if<TextObject>(&object.variant())) {
            if (!t->props.boundary) continue;
            const StBox& b = *t->props.boundary;
            if (b.x >= box.x + box.w || b.y >= box.y + box.h || b.x + b.w <= box.x || b.y + b.h <= box.y) ++n;
          } else if (const auto* block = std::get_if<PageBlock>(&object.variant())) {
            walk(block->objects, box);
          }
        }
      };
  for (const auto& document : package.documents) {
    std::optional<StBox> common;
    if (document.root.common_data && document.root.common_data->page_area)
      common = document.root.common_data->page_area->physical_box;
    for (const auto& page : document.root.pages) {
      std::optional<StBox> box = page.area ? page.area->physical_box : std::nullopt;
      if (!box) box = common;
      if (!box) continue;
      for (const auto& layer : page.layers)
        for (const auto& block : layer.blocks) walk(block.objects, *box);
    }
  }
  return n;
}

}  // namespace

TEST(TextCorpus, TextMatchesPdftotextPerFile) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const auto files = testsupport::pdf_corpus_files();
  ASSERT_FALSE(files.empty());
  install_pdf_image_decoders();
  const bool tally = std::getenv("OFD_TEXT_TALLY") != nullptr;
  const char* bounds_out = std::getenv("OFD_TEXT_BOUNDS");
  std::string table;
  std::map<std::string, const Bound*> bounds;
  for (const Bound& b : kBounds) bounds[b.file] = &b;
  // The fallback font the application passes (the font index's choice).
  const auto fallback = fonts::load_fallback_font();
  std::size_t expected_total = 0, recovered_total = 0;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  std::size_t index = 0;
  for (const auto& path : files) {
    if (!testsupport::in_corpus_sample(index++, step)) continue;
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto reference = testsupport::run_program(
        {"pdftotext", "-q", "-f", "1", "-l", std::to_string(kPagesPerFile), path.string(), "-"});
    testsupport::CharacterCounts expected;
    if (reference && reference->exit_code == 0) testsupport::count_characters(reference->output, expected);
    const std::size_t expected_count = testsupport::character_total(expected);
    if (expected_count == 0) continue;

    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{1, kPagesPerFile}};
    options.fallback_font = fallback;
    auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    testsupport::CharacterCounts ours;
    if (converted.output) {
      if (auto package = read_package(converted.output->ofd)) {
        ours = package_characters(*package);
        EXPECT_EQ(text_objects_off_page(*package), 0u) << "text objects wholly outside their page";
      }
    }
    // Text written as U+FFFD is never silent.
    if (converted.output && ours.contains(U'\uFFFD')) {
      EXPECT_TRUE(std::ranges::any_of(converted.output->report.warnings, [](const ConversionWarning& w) {
        return w.kind == WarningKind::NoToUnicode;
      })) << "U+FFFD written without a NoToUnicode warning";
    }
    const std::size_t recovered = testsupport::shared_characters(expected, ours);
    expected_total += expected_count;
    recovered_total += recovered;
    const double share = static_cast<double>(recovered) / static_cast<double>(expected_count);
    const double precision = static_cast<double>(recovered) /
                             static_cast<double>(std::max<std::size_t>(testsupport::character_total(ours), 1));
    if (tally) std::printf("TEXT %s %zu %zu %.3f %.3f\n", name.c_str(), expected_count, recovered, share, precision);
    if (expected_count < kJudgedCharacters) continue;
    const auto bound = bounds.find(name);
    const double want = bound != bounds.end() ? bound->second->share : kDefaultShare;
    EXPECT_GE(share, want) << fmt::format("{} of {} characters", recovered, expected_count)
                           << (bound != bounds.end() ? fmt::format(" ({})", bound->second->cause) : "");
    if (bound != bounds.end() && share > want + kMargin + 0.01)
      std::printf("above its bound: %s %.3f (bound %.2f)\n", name.c_str(), share, want);
    if (bound_of(share) < kDefaultShare)
      table += fmt::format("    {{{}, {:.2f}, {}}},\n", c_literal(name), bound_of(share),
                           c_literal(bound != bounds.end() ? bound->second->cause : ""));
  }
  if (bounds_out != nullptr) {
    std::ofstream out(bounds_out);
    out << "// Generated by scripts/gen_corpus_bounds.sh (OFD_TEXT_BOUNDS=<file>): file,\n"
           "// measured share less the margin, cause (kept from the table before).\n"
        << table;
  }
  const double overall = static_cast<double>(recovered_total) / static_cast<double>(std::max<std::size_t>(expected_total, 1));
  std::printf("text recovered: %zu of %zu characters (%.1f %%)\n", recovered_total, expected_total, 100 * overall);
  // Measured 94.2 % over every file of pdf/ and producers/ (99.5 % over
  // the sanitizers' sample); the bounds sit kMargin under. Of the rest,
  // 2.7 points are issue16316's text outside its crop box, which pdftotext
  // reads and the conversion leaves out.
  EXPECT_GE(overall, step > 1 ? 0.96 : 0.91);
}

}  // namespace ofd::pdf2ofd::text_corpus_test
