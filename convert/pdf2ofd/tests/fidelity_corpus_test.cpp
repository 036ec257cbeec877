// The sample PDFs (the viewer test files of pdf/ and the producers'
// documents of producers/) converted with the options the application
// passes (the defaults and its fallback font), and each converted file held against
// poppler's view of its source, one row per file:
//   (a) the package opens in our reader, with pdfinfo's page count and each
//       page of pdfinfo's size (its crop box, turned by its rotation);
//   (b) text: the TextCode strings of each page (annotation appearances
//       included) against pdftotext's text of the source page, as
//       multisets of characters without white space; recall is the share
//       of pdftotext's characters we hold, precision the share of ours
//       pdftotext holds;
//   (c) pictures: each page drawn by our renderer against pdftoppm's
//       picture of the source page at kScale, page_similarity's figure
//       (pdftoppm asked for the crop box, which the conversion makes the
//       page, rather than its default media box).
// Each file must reach the bounds of its row in fidelity_corpus_bounds.inc
// (the lowest recall, precision and picture figure of its pages, and the
// same three of its first page, each kMargin under the figure measured
// when the table was made, with the cause where a file scores low); a file
// not in the table gets kDefault. The table is generated, never typed:
// scripts/gen_corpus_bounds.sh makes the full pass in shards and writes it,
// keeping the causes. A file that sits more than kMargin above a bound is
// printed (not failed): the table is then due to be generated again.
// Pages with fewer than kJudgedCharacters characters are not judged on
// text (a few stray characters make any share), only counted in the whole.
//
// A full pass takes every page of every file. By default the test samples:
// every kSampleEvery-th file, its first page only, held to the first-page
// bounds, which keeps the sanitizer run near a minute.
// OFD_FIDELITY_FULL=1 asks for the full pass (OFD_FIDELITY_SHARD=<i>/<n>
// takes every n-th file from the i-th on);
// OFD_FIDELITY_FILES=<regex> takes the files whose names match it, all
// their pages, and prints the conversion's diagnostics; OFD_FIDELITY_BOUNDS=<file> writes the table for the figures measured;
// OFD_FIDELITY_DUMP=<folder> writes both pictures of each page scoring
// under 0.9 (of every page with OFD_FIDELITY_FILES) as PGM files, and the converted package beside them; OFD_FIDELITY_CONTENT_ONLY=1 leaves annotations
// out of both pictures (to tell a fault of the page content from one of
// the annotations; the bounds are not checked then).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/bound_table.h"
#include "testsupport/character_counts.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"
#include "testsupport/run_program.h"

namespace ofd::pdf2ofd::fidelity_corpus_test {
namespace {

constexpr float kScale = 2.0f;  // pixels per millimetre
constexpr std::size_t kJudgedCharacters = 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 12;
#else
constexpr std::size_t kSampleEvery = 4;
#endif
// How far under its measured figure a generated bound sits.
constexpr double kMargin = 0.02;

// A file's bounds: whether it converts, whether its pages match pdfinfo's
// count and sizes, the lowest recall, precision and picture figure of its
// judged pages, and the same three of its first page (0 where none is
// judged).
struct Bound {
  const char* file;
  bool converts;
  bool geometry;
  double recall;
  double precision;
  double picture;
  double first_recall;
  double first_precision;
  double first_picture;
  const char* cause;
};
constexpr Bound kDefault{"", true, true, 0.9, 0.9, 0.8, 0.9, 0.9, 0.8, ""};
const std::vector<Bound> kBounds{
#include "convert/pdf2ofd/tests/fidelity_corpus_bounds.inc"
};

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// pdfinfo's page count and page sizes in points (rotation applied) of
// pages 1..last; none when pdfinfo refuses the file.
struct SourcePages {
  std::size_t count = 0;
  std::map<std::size_t, std::pair<double, double>> sizes;
};
std::optional<SourcePages> pdfinfo_pages(const std::filesystem::path& pdf, std::size_t last) {
  const auto run = testsupport::run_program({"pdfinfo", "-f", "1", "-l", std::to_string(last), pdf.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  SourcePages out;
  std::map<std::size_t, int> rotation;
  static const std::regex pages(R"(^Pages:\s+(\d+))"), size(R"(^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts)"),
      rot(R"(^Page\s+(\d+) rot:\s+(-?\d+))");
  std::size_t at = 0;
  while (at < run->output.size()) {
    const std::size_t end = std::min(run->output.find('\n', at), run->output.size());
    const std::string line = run->output.substr(at, end - at);
    at = end + 1;
    std::smatch m;
    if (std::regex_search(line, m, pages)) {
      out.count = std::stoul(m[1]);
    } else if (std::regex_search(line, m, size)) {
      out.sizes[std::stoul(m[1])] = {std::stod(m[2]), std::stod(m[3])};
    } else if (std::regex_search(line, m, rot)) {
      rotation[std::stoul(m[1])] = std::stoi(m[2]);
    }
  }
  for (auto& [page, wh] : out.sizes)
    if (const int r = ((rotation[page] % 360) + 360) % 360; r == 90 || r == 270) std::swap(wh.first, wh.second);
  return out;
}

// The source page of each converted page: the driver names the pages it
// skips, or the page from which on the tree cannot be walked.
std::vector<std::size_t> source_page_numbers(const std::string& diagnostics, std::size_t converted,
                                             std::size_t first) {
  std::set<std::size_t> skipped;
  static const std::regex skip(R"(\[PageSkipped\] 第 (\d+) 页)");
  for (auto it = std::sregex_iterator(diagnostics.begin(), diagnostics.end(), skip); it != std::sregex_iterator();
       ++it)
    skipped.insert(std::stoul((*it)[1]));
  std::vector<std::size_t> out;
  for (std::size_t n = first; out.size() < converted; ++n)
    if (!skipped.contains(n)) out.push_back(n);
  return out;
}

// The lowest of the figures of the judged pages; judged once one is.
struct Lowest {
  double value = 1;
  bool judged = false;
  void add(double figure) {
    value = std::min(value, figure);
    judged = true;
  }
};

struct Figures {
  std::size_t theirs = 0, ours = 0, shared = 0;  // characters
  Lowest recall, precision, picture;              // of every page converted
  Lowest first_recall, first_precision, first_picture;  // of the file's first page
  double picture_sum = 0;
  std::size_t pictures = 0;
};

double floor_of(const Lowest& figure) {
  return figure.judged ? testsupport::bound_below(figure.value, kMargin) : 0.0;
}

// Holds a figure to its bound, and names a bound the figure has outgrown.
void check_bound(const char* name, const Lowest& figure, double bound, const std::string& file,
                 const char* cause) {
  if (!figure.judged) return;
  EXPECT_GE(figure.value, bound) << "lowest " << name << " of a page " << cause;
  if (figure.value > bound + kMargin + 0.01)
    std::printf("above its bound: %s %s %.3f (bound %.2f)\n", file.c_str(), name, figure.value, bound);
}

using testsupport::c_literal;

}  // namespace

TEST(FidelityCorpus, EachFileMatchesPopplersViewOfItsSource) {
  OFD_REQUIRE_CORPUS();
  for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
    if (!testsupport::program_on_path(tool)) GTEST_SKIP() << tool << " (poppler-utils) is not installed";
  const auto files = testsupport::pdf_corpus_files();
  ASSERT_FALSE(files.empty());
  install_pdf_image_decoders();
  const bool full = std::getenv("OFD_FIDELITY_FULL") != nullptr;
  std::size_t shard = 0, shards = 1;
  if (const char* s = std::getenv("OFD_FIDELITY_SHARD"); s != nullptr) {
    ASSERT_EQ(std::sscanf(s, "%zu/%zu", &shard, &shards), 2) << "OFD_FIDELITY_SHARD is <i>/<n>";
  }
  const char* dump = std::getenv("OFD_FIDELITY_DUMP");
  const char* bounds_out = std::getenv("OFD_FIDELITY_BOUNDS");
  const bool content_only = std::getenv("OFD_FIDELITY_CONTENT_ONLY") != nullptr;
  const char* only = std::getenv("OFD_FIDELITY_FILES");
  const std::regex only_files(only != nullptr ? only : "");
  render::RenderOptions render_options;
  render_options.draw_annotations = !content_only;
  const std::vector<std::string> pdftoppm_options =
      content_only ? std::vector<std::string>{"-cropbox", "-hide-annotations"} : std::vector<std::string>{"-cropbox"};
  std::map<std::string, const Bound*> bounds;
  for (const Bound& b : kBounds) bounds[b.file] = &b;
  const auto fallback = fonts::load_fallback_font();
  std::string table;
  std::size_t files_seen = 0, files_converted = 0, pages_seen = 0, pages_geometry = 0;
  std::size_t all_theirs = 0, all_ours = 0, all_shared = 0, pictures = 0;
  double picture_sum = 0;
  std::printf("%-44s %-9s %9s %4s %7s %7s %7s %6s %6s %6s %6s\n", "file", "outcome", "pages", "geom", "chars",
              "ours", "shared", "recall", "prec", "pic", "minpic");
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::filesystem::path& path = files[index];
    const std::string name = path.filename().string();
    if (only != nullptr ? !std::regex_search(name, only_files)
                        : full ? index % shards != shard : index % kSampleEvery != 0)
      continue;
    SCOPED_TRACE(name);
    const auto found = bounds.find(name);
    const Bound& bound = found != bounds.end() ? *found->second : kDefault;
    ++files_seen;

    const bool whole = full || only != nullptr;
    const auto info = pdfinfo_pages(path, whole ? std::size_t{100000} : 1);
    const std::size_t last = !info ? 0 : whole ? info->count : std::min<std::size_t>(info->count, 1);
    Pdf2OfdOptions options;
    options.fallback_font = fallback;
    if (!whole) options.page_ranges = convert::PageRanges{{1, 1}};
    const auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    std::optional<OfdPackage> package;
    if (converted.output) {
      if (auto read = read_package(converted.output->ofd)) package = std::move(*read);
    }
    const std::string outcome = !converted.output ? "refused" : !package ? "unread" : "converted";
    if (bound.converts) {
      EXPECT_TRUE(package.has_value())
          << (converted.output ? "our reader does not open the package"
                               : convert::display_convert_error(converted.output.error()));
    }
    if (!package || package->documents.empty()) {
      std::printf("%-44s %-9s %4s/%-4zu %s\n", name.c_str(), outcome.c_str(), "-", info ? info->count : 0,
                  converted.output ? "" : convert::display_convert_error(converted.output.error()).c_str());
      table += fmt::format("    {{{}, false, false, 0, 0, 0, 0, 0, 0, {}}},\n", c_literal(name),
                           c_literal(*bound.cause ? bound.cause : !info ? "poppler refuses the file too" : ""));
      continue;
    }
    ++files_converted;
    if (only != nullptr) std::printf("%s", converted.diagnostics.c_str());
    const OfdDocument& doc = package->documents[0];
    const auto& pages = doc.root.pages;
    const std::vector<std::size_t> numbers = source_page_numbers(converted.diagnostics, pages.size(), 1);
    // (a) page count and sizes.
    bool geometry = info.has_value() && pages.size() == last;
    for (std::size_t i = 0; i < pages.size() && info; ++i) {
      const std::optional<PageArea> area =
          pages[i].area ? pages[i].area : doc.root.common_data ? doc.root.common_data->page_area : std::nullopt;
      const auto src = info->sizes.find(numbers[i]);
      const bool same = area && area->physical_box && src != info->sizes.end() &&
                        std::abs(area->physical_box->w - src->second.first * 25.4 / 72) < 0.1 &&
                        std::abs(area->physical_box->h - src->second.second * 25.4 / 72) < 0.1;
      geometry = geometry && same;
      pages_geometry += same ? 1 : 0;
    }
    pages_seen += pages.size();
    if (bound.geometry) {
      EXPECT_TRUE(geometry) << fmt::format("{} pages converted, pdfinfo gives {} (or a page size differs)",
                                           pages.size(), last);
    }
    // (b) text and (c) pictures, page by page.
    const std::size_t first_number = numbers.empty() ? 1 : numbers.front();
    const std::size_t last_number = numbers.empty() ? 1 : numbers.back();
    const auto texts = testsupport::pdftotext_pages(path, first_number, last_number);
    const auto theirs_pictures = testsupport::pdftoppm_pages(path, first_number, last_number, kScale, pdftoppm_options);
    Figures f;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::size_t at = numbers[i] - first_number;
      const testsupport::CharacterCounts ours = testsupport::ofd_page_characters(*package, doc, pages[i]);
      testsupport::CharacterCounts theirs;
      if (texts && at < texts->size()) testsupport::count_characters((*texts)[at], theirs);
      const std::size_t t = testsupport::character_total(theirs), o = testsupport::character_total(ours),
                        s = testsupport::shared_characters(theirs, ours);
      f.theirs += t;
      f.ours += o;
      f.shared += s;
      const bool first_page = numbers[i] == 1;
      if (texts && t >= kJudgedCharacters) {
        const double recall = static_cast<double>(s) / static_cast<double>(t);
        f.recall.add(recall);
        if (first_page) f.first_recall.add(recall);
      }
      if (texts && o >= kJudgedCharacters) {
        const double precision = static_cast<double>(s) / static_cast<double>(o);
        f.precision.add(precision);
        if (first_page) f.first_precision.add(precision);
      }
      if (!theirs_pictures || at >= theirs_pictures->size()) continue;
      auto drawn = testsupport::render_page_grey(*package, 0, i, kScale, render_options);
      if (!drawn) {
        ADD_FAILURE() << fmt::format("page {}: our renderer draws nothing: {}", numbers[i], drawn.error());
        continue;
      }
      const double figure = testsupport::page_similarity(*drawn, (*theirs_pictures)[at]);
      f.picture.add(figure);
      if (first_page) f.first_picture.add(figure);
      f.picture_sum += figure;
      ++f.pictures;
      if (dump != nullptr && (figure < 0.9 || only != nullptr)) {
        const std::string stem = fmt::format("{}/{}-{}", dump, path.stem().string(), numbers[i]);
        testsupport::write_pgm(stem + ".ours.pgm", *drawn);
        testsupport::write_pgm(stem + ".pdftoppm.pgm", (*theirs_pictures)[at]);
        std::ofstream(fmt::format("{}/{}.ofd", dump, path.stem().string()), std::ios::binary)
            .write(reinterpret_cast<const char*>(converted.output->ofd.data()),
                   static_cast<std::streamsize>(converted.output->ofd.size()));
      }
    }
    all_theirs += f.theirs;
    all_ours += f.ours;
    all_shared += f.shared;
    picture_sum += f.picture_sum;
    pictures += f.pictures;
    const auto share = [](std::size_t a, std::size_t b) { return b == 0 ? 1.0 : static_cast<double>(a) / b; };
    std::printf("%-44s %-9s %4zu/%-4zu %4s %7zu %7zu %7zu %6.3f %6.3f %6.3f %6.3f\n", name.c_str(),
                outcome.c_str(), pages.size(), info ? info->count : 0, geometry ? "ok" : "DIFF", f.theirs, f.ours,
                f.shared, share(f.shared, f.theirs), share(f.shared, f.ours),
                f.pictures ? f.picture_sum / f.pictures : 0.0, f.pictures ? f.picture.value : 0.0);
    // A pass over a file's first page only holds it to its first-page
    // bounds; a pass over more pages to the bounds of its lowest page.
    const bool first_only = pages.size() == 1 && numbers.front() == 1 && !whole;
    check_bound("text recall", first_only ? f.first_recall : f.recall,
                first_only ? bound.first_recall : bound.recall, name, bound.cause);
    check_bound("text precision", first_only ? f.first_precision : f.precision,
                first_only ? bound.first_precision : bound.precision, name, bound.cause);
    if (!content_only) {
      check_bound("picture figure", first_only ? f.first_picture : f.picture,
                  first_only ? bound.first_picture : bound.picture, name, bound.cause);
    }
    table += fmt::format("    {{{}, true, {}, {:.2f}, {:.2f}, {:.2f}, {:.2f}, {:.2f}, {:.2f}, {}}},\n",
                         c_literal(name), geometry, floor_of(f.recall), floor_of(f.precision),
                         floor_of(f.picture), floor_of(f.first_recall), floor_of(f.first_precision),
                         floor_of(f.first_picture), c_literal(bound.cause));
  }
  const auto share = [](std::size_t a, std::size_t b) { return b == 0 ? 1.0 : static_cast<double>(a) / b; };
  std::printf(
      "files %zu (converted %zu), pages %zu (count and size as pdfinfo's: %zu), characters: pdftotext %zu, ours "
      "%zu, shared %zu (recall %.3f, precision %.3f), pictures %zu (mean figure %.3f)\n",
      files_seen, files_converted, pages_seen, pages_geometry, all_theirs, all_ours, all_shared,
      share(all_shared, all_theirs), share(all_shared, all_ours), pictures, pictures ? picture_sum / pictures : 0.0);
  if (bounds_out != nullptr) {
    std::ofstream out(bounds_out);
    out << table;
  }
}

}  // namespace ofd::pdf2ofd::fidelity_corpus_test
