// The text of the sample PDFs through the whole conversion: the first two
// pages of every file converted, the text read back from the package (the
// TextCode strings of our reader), compared with pdftotext's text of the
// same pages as multisets of characters (white space left out), with the
// fallback font the application would pass. The share
// recovered is min(ours, pdftotext's) per character over pdftotext's
// count. Each file must reach its bound: kDefaultShare, or the bound the
// table below gives it with the cause (text_corpus_bounds.inc). Under the
// sanitizers every eighth file is taken. Set OFD_TEXT_TALLY to print
// every file's figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/corpus.h"
#include "testsupport/run_program.h"

namespace ofd::pdf2ofd::text_corpus_test {
namespace {

constexpr std::uint64_t kPagesPerFile = 2;
// Files with fewer characters than this are not judged one by one (a few
// stray characters make any share), only counted into the whole.
constexpr std::size_t kJudgedCharacters = 20;
constexpr double kDefaultShare = 0.9;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 8;
#else
constexpr std::size_t kSampleEvery = 1;
#endif

struct Bound {
  const char* file;
  double share;
  const char* cause;
};
// Files below kDefaultShare, each with its cause (measured shares rounded
// down by 0.05, so a change that loses text there still fails).
const std::vector<Bound> kBounds{
#include "convert/pdf2ofd/tests/text_corpus_bounds.inc"
};

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void count_characters(std::string_view text, std::map<char32_t, std::size_t>& counts) {
  for (std::size_t pos = 0; pos < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, pos);
    pos += d.size;
    if (d.code == base::kBadSequence || d.code <= 0x20 || base::is_unicode_space(d.code) || d.code == 0x0C) continue;
    ++counts[d.code];
  }
}

std::map<char32_t, std::size_t> package_characters(const OfdPackage& package) {
  std::map<char32_t, std::size_t> counts;
  for (const auto& document : package.documents)
    for (const auto& page : document.root.pages)
      for (const auto& layer : page.layers)
        for (const auto& block : layer.blocks)
          for (const auto& object : block.objects)
            if (const auto* t = std::get_if<TextObject>(&object.variant()))
              for (const auto& code : t->text_codes) count_characters(code.text, counts);
  return counts;
}

}  // namespace

TEST(TextCorpus, TextMatchesPdftotextPerFile) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  ASSERT_FALSE(files.empty());
  install_pdf_image_decoders();
  const bool tally = std::getenv("OFD_TEXT_TALLY") != nullptr;
  std::map<std::string, const Bound*> bounds;
  for (const Bound& b : kBounds) bounds[b.file] = &b;
  // The fallback font the application passes (the font index's choice).
  const std::optional<std::vector<std::uint8_t>> fallback = fonts::load_fallback_font();
  std::size_t expected_total = 0, recovered_total = 0;
  std::size_t index = 0;
  for (const auto& path : files) {
    // Under the sanitizers every eighth file, to stay inside CI's time.
    if (kSampleEvery > 1 && index++ % kSampleEvery != 0) continue;
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto reference = testsupport::run_program(
        {"pdftotext", "-q", "-f", "1", "-l", std::to_string(kPagesPerFile), path.string(), "-"});
    std::map<char32_t, std::size_t> expected;
    if (reference && reference->exit_code == 0) count_characters(reference->output, expected);
    std::size_t expected_count = 0;
    for (const auto& [c, n] : expected) expected_count += n;
    if (expected_count == 0) continue;

    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{1, kPagesPerFile}};
    options.fallback_font = fallback;
    auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    std::map<char32_t, std::size_t> ours;
    if (converted.output) {
      if (auto package = read_package(converted.output->ofd)) ours = package_characters(*package);
    }
    std::size_t recovered = 0;
    for (const auto& [c, n] : expected) {
      const auto it = ours.find(c);
      if (it != ours.end()) recovered += std::min(n, it->second);
    }
    expected_total += expected_count;
    recovered_total += recovered;
    const double share = static_cast<double>(recovered) / static_cast<double>(expected_count);
    if (tally) std::printf("TEXT %s %zu %zu %.3f\n", name.c_str(), expected_count, recovered, share);
    if (expected_count < kJudgedCharacters) continue;
    const auto bound = bounds.find(name);
    const double want = bound != bounds.end() ? bound->second->share : kDefaultShare;
    EXPECT_GE(share, want) << fmt::format("{} of {} characters", recovered, expected_count)
                           << (bound != bounds.end() ? fmt::format(" ({})", bound->second->cause) : "");
  }
  const double overall = static_cast<double>(recovered_total) / static_cast<double>(std::max<std::size_t>(expected_total, 1));
  std::printf("text recovered: %zu of %zu characters (%.1f %%)\n", recovered_total, expected_total, 100 * overall);
  // Measured 89.8 % over every file; the annotation appearances (not
  // converted yet) hold much of the rest.
  EXPECT_GE(overall, kSampleEvery > 1 ? 0.8 : 0.85);
}

}  // namespace ofd::pdf2ofd::text_corpus_test
