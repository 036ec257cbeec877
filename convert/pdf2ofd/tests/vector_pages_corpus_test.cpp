// Sample pages that hold only paths and colours (no text, image, shading,
// pattern, soft mask or annotation), converted, drawn by our renderer and
// compared with pdftoppm's picture of the source page at the same
// resolution. Each page has its own lower bound, a little under the figure
// it scores today; what keeps a page from 1 is said beside it. Where the
// top of a page differs from its bottom, the page upside down scores far
// below its bound, so the bounds do tell a wrong page from a right one.
//
// The set is every page of the sample PDFs that holds only paths and
// colours (the others wait for the painters of text, images, shadings and
// annotations). Seven pages at 2 pixels per millimetre keep the test
// quick under the sanitizers. Set OFD_PDF2OFD_PAGE_DUMP to a folder to get
// both pictures of every page there as PGM files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::vector_pages_corpus_test {
namespace {

struct ChosenPage {
  const char* file;
  std::uint32_t page;  // 1-based
  double floor;
  const char* why;  // what keeps the figure from 1
  bool top_differs_from_bottom;
};

// Figures at 2 px/mm (poppler 22): 0.920, 0.856, 0.997, 0.924, 0.712, 0.978, 0.949.
constexpr ChosenPage kPages[] = {
    {"IndexedCS_negative_and_high.pdf", 1, 0.90,
     "indices below 0 and past hival: ours take entry 0 and hival as the file's own reference row "
     "shows, pdftoppm paints them black",
     true},
    {"issue12010_reduced.pdf", 1, 0.82, "one short hairline: edge rounding weighs much", true},
    {"issue18694.pdf", 1, 0.98, "a page-filling rectangle", false},
    {"issue19176.pdf", 1, 0.90, "small squares: edge rounding", false},
    {"issue21436.pdf", 1, 0.68,
     "a stroke of width 1 pt (0.7 px): pdftoppm widens it to a whole black pixel, ours is "
     "anti-aliased",
     false},
    {"knockout_nested_group_alpha.pdf", 1, 0.95,
     "a knockout group: transparency groups are not converted yet", false},
    {"transparent.pdf", 1, 0.92,
     "a rich black in CMYK: the naive conversion gives a dark grey, pdftoppm black", true},
};

constexpr float kScale = 2.0f;  // pixels per millimetre

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Pictures {
  testsupport::GreyPicture ours, theirs;
};

TEST(VectorPagesCorpus, RenderedLikePdftoppmOfTheSource) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  install_pdf_image_decoders();
  const char* dump = std::getenv("OFD_PDF2OFD_PAGE_DUMP");
  const std::filesystem::path folder = *testsupport::corpus_dir() / "pdf";
  std::vector<Pictures> pictures;
  for (const ChosenPage& chosen : kPages) {
    SCOPED_TRACE(fmt::format("{} page {}", chosen.file, chosen.page));
    const std::filesystem::path path = folder / chosen.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << "a chosen page's file is missing from the corpus";
    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{chosen.page, chosen.page}};
    const auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    ASSERT_TRUE(converted.output) << convert::display_convert_error(converted.output.error());
    EXPECT_TRUE(converted.output->report.warnings.empty()) << converted.diagnostics;
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    ASSERT_EQ(package.documents.size(), 1u);
    ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
    auto ours = testsupport::render_page_grey(package, 0, 0, kScale);
    ASSERT_TRUE(ours) << ours.error();
    auto theirs = testsupport::pdftoppm_page(path, chosen.page, kScale);
    ASSERT_TRUE(theirs) << "pdftoppm gave no picture";
    EXPECT_NEAR(ours->w, theirs->w, 1) << "the page sizes differ";
    EXPECT_NEAR(ours->h, theirs->h, 1) << "the page sizes differ";
    const double figure = testsupport::page_similarity(*ours, *theirs);
    EXPECT_GE(figure, chosen.floor) << chosen.why;
    std::printf("%s page %u: %.3f\n", chosen.file, chosen.page, figure);
    if (dump != nullptr) {
      const std::string stem = fmt::format("{}/{}-{}", dump, path.stem().string(), chosen.page);
      testsupport::write_pgm(stem + ".ours.pgm", *ours);
      testsupport::write_pgm(stem + ".pdftoppm.pgm", *theirs);
    }
    pictures.push_back({std::move(*ours), std::move(*theirs)});
  }
  // A page upside down scores far lower, where it is not symmetric.
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!kPages[i].top_differs_from_bottom) continue;
    const testsupport::GreyPicture& theirs = pictures[i].theirs;
    testsupport::GreyPicture flipped = theirs;
    for (std::uint32_t y = 0; y < theirs.h; ++y)
      std::copy_n(&theirs.v[std::size_t{theirs.h - 1 - y} * theirs.w], theirs.w, &flipped.v[std::size_t{y} * theirs.w]);
    EXPECT_LT(testsupport::page_similarity(pictures[i].ours, flipped), 0.7) << kPages[i].file;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::vector_pages_corpus_test
