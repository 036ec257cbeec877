// Sample pages whose content paints with blend modes or soft masks,
// converted, drawn by our renderer and compared with pdftoppm's picture of
// the source page at the same resolution. Each page has its own lower
// bound, a little under the figure it scores today, and what keeps it
// from 1 is said beside it.
//
// The set is every page of the sample PDFs whose content (not its
// annotations) sets a blend mode other than Normal or a soft mask: 16
// pages at 2 pixels per millimetre. Set OFD_PDF2OFD_PAGE_DUMP to a folder
// to get both pictures of every page there as PGM files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::transparency_corpus_test {
namespace {

struct ChosenPage {
  const char* file;
  double floor;
  const char* why;  // what the page holds, what keeps the figure from 1
};

// Figures at 2 px/mm (poppler 22), in this order: 0.936, 0.982, 0.994,
// 0.842, 0.976, 0.950, 0.848, 0.963, 0.788, 0.592, 0.402, 0.861, 0.659,
// 0.877, 0.995, 0.989.
constexpr ChosenPage kPages[] = {
    {"blendmode.pdf", 0.88, "text and images are converted now: the measured figure less 0.05"},
    {"bug1703683_page2_reduced.pdf", 0.93, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked; its axial shadings in a DeviceN space"},
    {"bug1721218_reduced.pdf", 0.94,
     "20 blend groups, the last past the 384-object budget and left as painted; clip budget; a "
     "shading raster"},
    {"bug852992_reduced.pdf", 0.80, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
    {"issue12798_page1_reduced.pdf", 0.95, "three flattened groups; a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
    {"issue14200.pdf", 0.90, "text and images are converted now: the measured figure less 0.05"},
    {"issue16742.pdf", 0.82,
     "a luminosity mask whose group box lies in the rotated space the mask was set in: ours "
     "slants with it, pdftoppm's edge is upright"},
    {"issue17679.pdf", 0.94, "one flattened group, edge rounding"},
    {"issue19360.pdf", 0.73, "text and images are converted now: the measured figure less 0.05"},
    {"issue19634.pdf", 0.54, "text and images are converted now: the measured figure less 0.05"},
    {"issue21346.pdf", 0.37, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
    {"issue7891_bc1.pdf", 0.83, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
    {"issue9017_reduced.pdf", 0.56, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked: a square where pdftoppm shows the masked circle"},
    {"knockout_smask.pdf", 0.85, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked; a knockout group"},
    {"smask_alpha_bc.pdf", 0.97, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
    {"smask_luminosity_oob_transfer.pdf", 0.96, "a soft mask over a non-isolated group: not drawn as a mask (reported), its content unmasked"},
};

constexpr float kScale = 2.0f;  // pixels per millimetre

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TransparencyCorpus, RenderedLikePdftoppmOfTheSource) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  install_pdf_image_decoders();
  const char* dump = std::getenv("OFD_PDF2OFD_PAGE_DUMP");
  const std::filesystem::path folder = *testsupport::corpus_dir() / "pdf";
  for (const ChosenPage& chosen : kPages) {
    SCOPED_TRACE(chosen.file);
    const std::filesystem::path path = folder / chosen.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << "a chosen page's file is missing from the corpus";
    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{1, 1}};
    const auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    ASSERT_TRUE(converted.output) << convert::display_convert_error(converted.output.error());
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    ASSERT_EQ(package.documents.size(), 1u);
    ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
    auto ours = testsupport::render_page_grey(package, 0, 0, kScale);
    ASSERT_TRUE(ours) << ours.error();
    auto theirs = testsupport::pdftoppm_page(path, 1, kScale);
    ASSERT_TRUE(theirs) << "pdftoppm gave no picture";
    EXPECT_NEAR(ours->w, theirs->w, 1) << "the page sizes differ";
    EXPECT_NEAR(ours->h, theirs->h, 1) << "the page sizes differ";
    const double figure = testsupport::page_similarity(*ours, *theirs);
    EXPECT_GE(figure, chosen.floor) << chosen.why;
    std::printf("%s: %.3f, %llu rasters\n", chosen.file, figure,
                static_cast<unsigned long long>(converted.output->report.images));
    for (const auto& w : converted.output->report.warnings) std::printf("   %s\n", w.message.c_str());
    if (dump != nullptr) {
      const std::string stem = fmt::format("{}/{}", dump, path.stem().string());
      testsupport::write_pgm(stem + ".ours.pgm", *ours);
      testsupport::write_pgm(stem + ".pdftoppm.pgm", *theirs);
    }
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::transparency_corpus_test
