// The shading and pattern pages of the sample PDFs: every page whose
// resources (or those of a form it names) hold /Shading or /Pattern entries
// converts, and drawn by our renderer it looks like pdftoppm's picture of
// the source page. The figure is page_similarity's, at 2 pixels per
// millimetre. Text and images are steps of the conversion of their own:
// while they are not converted a page is also compared with Ghostscript's
// picture of the source without its text and images, and the better
// figure counts. A few pages score lower for a known reason and have a
// bound of their own.
//
// The first such page of each file is taken (44 pages), so the pass stays
// near a minute under the sanitizers. Set OFD_SHADING_PAGES to a folder
// to get both pictures of every page there (ours "-ofd.pgm", the source's
// "-pdf.pgm") and every figure printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/open_pdf.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::shading_corpus_test {
namespace {

constexpr float kScale = 2;  // pixels per millimetre
constexpr std::size_t kPagesPerFile = 1;
constexpr std::uint32_t kPagesLooked = 40;

// The usual bound, and pages whose picture differs for a reason outside
// the shading conversion ("file:page").
constexpr double kBound = 0.85;
const std::map<std::string, double>& known_lower() {
  // Measured figures less 0.05. Text in pattern cells or in shading
  // patterns (issue15716: a ZapfDingbats cell without a program and no
  // dingbat face found; pattern_text_embedded_font, tracemonkey's
  // figures), images and transparency groups are other steps. issue9017
  // paints a shading inside a clip of a lone moveto, which should clip it
  // all away. Pages of little more than a heading (issue11473,
  // issue19360, issue20513) score low for a few pixels: their text, drawn
  // right, is a little lighter or thinner than pdftoppm's. bug1743245 is a
  // grid of 0.16 pt hairlines that pdftoppm widens to whole pixels and ours
  // anti-aliases faint (its content, behind an indirect Contents array,
  // was lost before). issue16091's crop box shows a sliver of one line in
  // Arial, which is now drawn in the installed Nimbus Sans: pdftoppm draws
  // the media box, and Ghostscript's picture of the shapes has no text, so
  // neither matches. issue6541's text in a standard font is drawn in Nimbus
  // too, a little heavier than pdftoppm's.
  static const std::map<std::string, double> m{
      {"bug1743245.pdf:1", 0.30},
      {"bug1771477.pdf:1", 0.82},
      {"bug1992868.pdf:11", 0.76},
      {"comments.pdf:11", 0.76},
      {"issue11473.pdf:1", 0.70},
      {"issue15716.pdf:1", 0.00},
      {"issue16038.pdf:1", 0.71},
      {"issue16091.pdf:1", 0.00},
      {"issue19360.pdf:1", 0.74},
      {"issue20513.pdf:1", 0.61},
      {"issue18911.pdf:11", 0.76},
      {"issue2177.pdf:1", 0.61},
      {"issue6541.pdf:1", 0.79},
      {"issue9017_reduced.pdf:1", 0.65},
      {"pattern_text_embedded_font.pdf:1", 0.75},
      {"tiling_patterns_variations.pdf:1", 0.69},
      {"tracemonkey.pdf:11", 0.76},
      {"tracemonkey_with_editable_annotations.pdf:11", 0.76},
  };
  return m;
}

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
  std::size_t pages_checked = 0;
  for (const auto& path : testsupport::corpus_files("pdf", ".pdf")) {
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
      const auto lower = known_lower().find(key);
      EXPECT_GE(figure, lower == known_lower().end() ? kBound : lower->second) << converted.diagnostics;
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
  EXPECT_GT(pages_checked, 0u);
}

}  // namespace
}  // namespace ofd::pdf2ofd::shading_corpus_test
