// The text of the sample PDFs (the viewer test files of pdf/ and the
// producers' documents of producers/) through the whole conversion: the
// first two pages of every file converted, the text read back from the package (the
// TextCode strings of our reader), compared with pdftotext's text of the
// same pages as multisets of characters (white space left out), with the
// fallback font the application would pass; a file whose text holds U+FFFD
// must carry a NoToUnicode warning, and no text object may lie wholly
// outside its page. The share
// recovered (recall) is min(ours, pdftotext's) per character over
// pdftotext's count, the precision the same over our count. Every file with
// reference text is judged, however little it has: each figure must reach
// its bound, kDefaultShare and kDefaultPrecision, or the bounds the table
// below gives it with the cause (text_corpus_bounds.inc); a file of which
// nothing is recovered fails unless its row names the cause. The table
// is generated, not typed: scripts/gen_corpus_bounds.sh runs this test with
// OFD_TEXT_BOUNDS=<file>, which writes each file's measured figures less
// kMargin for the files where either falls below its default or nothing is
// recovered, keeping the causes already written. A file that now sits more
// than kMargin above a bound is printed (not failed): the table is then due
// to be generated again. Under the sanitizers every eighth file is taken
// (all with OFD_TEST_PLAIN=1). Set OFD_TEXT_TALLY to print every file's
// figures (reference and our characters, those shared, recall and
// precision).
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
constexpr double kDefaultShare = 0.9;
constexpr double kDefaultPrecision = 0.9;
// How far under its measured share a file's generated bound sits.
constexpr double kMargin = 0.03;
// Under the sanitizers, the files at every kSampleStep-th place
// (testsupport/corpus_sample.h).
constexpr std::size_t kSampleStep = 8;

struct Bound {
  const char* file;
  double share;
  double precision;
  const char* cause;
};
// Files below kDefaultShare or kDefaultPrecision, or of which nothing is
// recovered, each with its cause (generated: see above).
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
  std::size_t expected_total = 0, recovered_total = 0, ours_total = 0;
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
    const std::size_t ours_count = testsupport::character_total(ours);
    expected_total += expected_count;
    recovered_total += recovered;
    ours_total += ours_count;
    const double share = static_cast<double>(recovered) / static_cast<double>(expected_count);
    const double precision = static_cast<double>(recovered) / static_cast<double>(std::max<std::size_t>(ours_count, 1));
    if (tally)
      std::printf("TEXT %s %zu %zu %.3f %.3f %zu\n", name.c_str(), expected_count, recovered, share, precision,
                  ours_count);
    const auto bound = bounds.find(name);
    const Bound* row = bound != bounds.end() ? bound->second : nullptr;
    const std::string cause = row != nullptr && *row->cause != '\0' ? fmt::format(" ({})", row->cause) : "";
    EXPECT_TRUE(recovered > 0 || !cause.empty())
        << fmt::format("none of {} characters recovered, and no cause named", expected_count);
    const double want_share = row != nullptr ? row->share : kDefaultShare;
    const double want_precision = row != nullptr ? row->precision : kDefaultPrecision;
    EXPECT_GE(share, want_share) << fmt::format("recall: {} of {} characters", recovered, expected_count) << cause;
    EXPECT_GE(precision, want_precision) << fmt::format("precision: {} of our {} characters", recovered, ours_count)
                                         << cause;
    if (want_share < kDefaultShare) testsupport::note_outgrown_bound(name + " recall", share, want_share, kMargin);
    if (want_precision < kDefaultPrecision)
      testsupport::note_outgrown_bound(name + " precision", precision, want_precision, kMargin);
    if (bound_of(share) < kDefaultShare || bound_of(precision) < kDefaultPrecision || recovered == 0)
      table += fmt::format("    {{{}, {:.2f}, {:.2f}, {}}},\n", c_literal(name),
                           std::min(bound_of(share), kDefaultShare), std::min(bound_of(precision), kDefaultPrecision),
                           c_literal(row != nullptr ? row->cause : ""));
  }
  if (bounds_out != nullptr) {
    std::ofstream out(bounds_out);
    out << "// Generated by scripts/gen_corpus_bounds.sh (OFD_TEXT_BOUNDS=<file>): file,\n"
           "// measured recall and precision less the margin (at most the defaults), cause\n"
           "// (kept from the table before).\n"
        << table;
  }
  const double overall = static_cast<double>(recovered_total) / static_cast<double>(std::max<std::size_t>(expected_total, 1));
  const double overall_precision =
      static_cast<double>(recovered_total) / static_cast<double>(std::max<std::size_t>(ours_total, 1));
  std::printf("text recovered: %zu of %zu characters (%.1f %%), precision %zu of our %zu (%.1f %%)\n",
              recovered_total, expected_total, 100 * overall, recovered_total, ours_total, 100 * overall_precision);
  // Measured 94.3 % recall and 95.7 % precision over every file of pdf/ and
  // producers/ (99.5 % and 96.8 % over the sanitizers' sample); the bounds
  // sit kMargin under. Of the recall missing, 2.7 points are issue16316's
  // text outside its crop box, which pdftotext reads and the conversion
  // leaves out.
  EXPECT_GE(overall, step > 1 ? 0.96 : 0.91);
  EXPECT_GE(overall_precision, step > 1 ? 0.93 : 0.92);
}

}  // namespace ofd::pdf2ofd::text_corpus_test
