// The shading and pattern pages of the sample PDFs: every page whose
// resources (or those of a form it names) hold /Shading or /Pattern entries
// converts, and drawn by our renderer it looks like pdftoppm's picture of
// the source page. The figure is page_similarity's, at 2 pixels per
// millimetre. Text and images are steps of the conversion of their own:
// while they are not converted a page is also compared with Ghostscript's
// picture of the source without its text and images, and the better
// figure counts. Each page must reach kBound, or the bound the table gives
// it with the cause (shading_corpus_bounds.inc). The table is generated,
// not typed: scripts/gen_corpus_bounds.sh runs this test with
// OFD_SHADING_BOUNDS=<file>, which writes each page's measured figure less
// kMargin for the pages whose bound would fall below kBound, keeping the
// causes already written of the pages below kBound (a page within kMargin
// above it needs none). A page that now sits more than kMargin above its bound is
// printed (not failed): the table is then due to be generated again.
//
// The first such page of each file is taken (45 pages); under the
// sanitizers, the files at every kSampleStep-th place of the list
// (testsupport/corpus_sample.h). Set OFD_SHADING_PAGES to a folder to get
// both pictures of every page there (ours "-ofd.pgm", the source's
// "-pdf.pgm") and every figure printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/open_pdf.h"
#include "testsupport/bound_table.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::shading_corpus_test {
namespace {

constexpr float kScale = 2;  // pixels per millimetre
constexpr std::size_t kPagesPerFile = 1;
constexpr std::uint32_t kPagesLooked = 40;

// The usual bound, and how far under its measured figure a generated
// bound sits.
constexpr double kBound = 0.85;
constexpr double kMargin = 0.05;
constexpr std::size_t kSampleStep = 7;

struct Bound {
  const char* page;  // "file:page"
  double figure;
  const char* cause;
};
// Pages below kBound, each with its cause (generated: see above).
const std::vector<Bound> kBounds{
#include "convert/pdf2ofd/tests/shading_corpus_bounds.inc"
};

double bound_of(double figure) { return testsupport::bound_below(figure, kMargin); }

using testsupport::c_literal;

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Page `page` (1-based) rasterised by Ghostscript in grey without text
// and images; none when gs is missing or fails.
std::optional<testsupport::GreyPicture> ghostscript_shapes_page(const std::filesystem::path& pdf,
                                                                std::size_t page, float scale) {
  if (!testsupport::program_on_path("gs")) return std::nullopt;
  const std::string n = std::to_string(page);
  const auto run = testsupport::run_program(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dUseCropBox", "-dFILTERTEXT", "-dFILTERIMAGE",
       "-sDEVICE=pgmraw", fmt::format("-r{}", scale * 25.4f), "-dFirstPage=" + n, "-dLastPage=" + n,
       "-sOutputFile=-", pdf.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  // Ghostscript writes a comment line after the magic number.
  std::string pgm = run->output;
  if (pgm.starts_with("P5\n#")) {
    const std::size_t end = pgm.find('\n', 3);
    if (end == std::string::npos) return std::nullopt;
    pgm.erase(3, end - 2);
  }
  testsupport::GreyPicture g = testsupport::parse_pgm(pgm);
  if (g.v.empty()) return std::nullopt;
  return g;
}

bool names_shadings(const pdf::Dictionary& resources) {
  const auto nonempty = [&](std::string_view key) {
    const pdf::Primitive* v = pdf::dictionary_get(resources, key);
    return v != nullptr && !v->is_null();
  };
  return nonempty("Shading") || nonempty("Pattern");
}

// The page's resources or those of a form it names hold shadings or
// patterns.
bool shading_page(pdf::ObjectResolver& resolver, pdf::PlainRef page) {
  const std::optional<pdf::Dictionary> resources = page_resources_dictionary(resolver, page);
  if (!resources) return false;
  if (names_shadings(*resources)) return true;
  const pdf::Primitive* xobjects = pdf::dictionary_get(*resources, "XObject");
  if (xobjects == nullptr) return false;
  const std::optional<pdf::Dictionary> map = resolved_dictionary(resolver, *xobjects);
  if (!map) return false;
  for (const pdf::DictEntry& entry : *map) {
    const auto* ref = entry.value.get_if<pdf::PlainRef>();
    if (ref == nullptr) continue;
    auto object = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    const auto* stream = object ? object->get_if<pdf::PdfStream>() : nullptr;
    if (stream == nullptr) continue;
    const pdf::Primitive* own = pdf::dictionary_get(stream->info, "Resources");
    if (own == nullptr) continue;
    if (std::optional<pdf::Dictionary> dict = resolved_dictionary(resolver, *own); dict && names_shadings(*dict))
      return true;
  }
  return false;
}

TEST(ShadingCorpus, ShadingAndPatternPagesConvertAndLookLikeTheSource) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  install_pdf_image_decoders();
  const char* dump = std::getenv("OFD_SHADING_PAGES");
  const char* bounds_out = std::getenv("OFD_SHADING_BOUNDS");
  std::map<std::string, const Bound*> bounds;
  for (const Bound& b : kBounds) bounds[b.page] = &b;
  std::string table;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  const std::vector<std::filesystem::path> files = testsupport::corpus_files("pdf", ".pdf");
  std::size_t pages_checked = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& path = files[index];
    const std::string file = path.filename().string();
    const std::vector<std::uint8_t> bytes = read_all(path);
    std::vector<std::uint32_t> pages;
    {
      auto opened = pdf::open_pdf_with_repair(bytes, {}, {});
      if (!opened) continue;
      pdf::DocumentResolver resolver(*opened->storage);
      for (std::uint32_t n = 0; n < kPagesLooked && pages.size() < kPagesPerFile; ++n) {
        auto page = pdf::get_page(*opened, n);
        if (!page) break;
        if (shading_page(resolver, page->ref)) pages.push_back(n + 1);
      }
    }
    for (const std::uint32_t n : pages) {
      const std::string key = fmt::format("{}:{}", file, n);
      SCOPED_TRACE(key);
      Pdf2OfdOptions options;
      options.page_ranges = convert::parse_page_ranges(std::to_string(n));
      auto converted = pdf2ofd_fixtures::convert_with(bytes, options);
      ASSERT_TRUE(converted.output.has_value()) << convert::display_convert_error(converted.output.error());
      const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
      ASSERT_FALSE(package.documents.empty());
      ASSERT_EQ(package.documents[0].root.pages.size(), 1u) << converted.diagnostics;
      auto ours = testsupport::render_page_grey(package, 0, 0, kScale);
      ASSERT_TRUE(ours.has_value()) << ours.error();
      const std::optional<testsupport::GreyPicture> source = testsupport::pdftoppm_page(path, n, kScale);
      if (!source) continue;  // pdftoppm gives no picture of a damaged page
      double figure = testsupport::page_similarity(*ours, *source);
      const std::optional<testsupport::GreyPicture> shapes = ghostscript_shapes_page(path, n, kScale);
      if (shapes) figure = std::max(figure, testsupport::page_similarity(*ours, *shapes));
      const auto bound = bounds.find(key);
      const double want = bound != bounds.end() ? bound->second->figure : kBound;
      EXPECT_GE(figure, want) << (bound != bounds.end() ? fmt::format("({}) ", bound->second->cause) : "")
                              << converted.diagnostics;
      if (bound != bounds.end()) testsupport::note_outgrown_bound(key, figure, want, kMargin);
      if (bound_of(figure) < kBound)
        table += fmt::format("    {{{}, {:.2f}, {}}},\n", c_literal(key), bound_of(figure),
                             c_literal(bound != bounds.end() && figure < kBound ? bound->second->cause : ""));
      if (dump != nullptr) {
        std::printf("%s\t%.3f\n", key.c_str(), figure);
        const std::filesystem::path stem = std::filesystem::path(dump) / fmt::format("{}-{}", file, n);
        testsupport::write_pgm(stem.string() + "-ofd.pgm", *ours);
        testsupport::write_pgm(stem.string() + "-pdf.pgm", *source);
        if (shapes) testsupport::write_pgm(stem.string() + "-gs.pgm", *shapes);
      }
      ++pages_checked;
    }
  }
  if (bounds_out != nullptr) {
    std::ofstream out(bounds_out);
    out << "// Generated by scripts/gen_corpus_bounds.sh (OFD_SHADING_BOUNDS=<file>):\n"
           "// \"file:page\", measured figure less the margin, cause (kept from the\n"
           "// table before).\n"
        << table;
  }
  std::printf("shading pages: %zu\n", pages_checked);
  EXPECT_GT(pages_checked, 0u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::shading_corpus_test
