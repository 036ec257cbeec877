// Our writers' packages are structurally valid (archive/check/structure_check.h): the PDF to OFD conversion
// of sample PDFs (their first page, every kSampleEvery-th file; all with
// OFD_TEST_PLAIN=1), with outlines, annotations and attachments, has no
// structural fault. Here because it takes both the conversion and the check.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "archive/ofda.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "testsupport/corpus.h"

namespace ofd::app::structure_outputs_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 40;
#else
constexpr std::size_t kSampleEvery = 8;
#endif

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StructureOfOutputs, PdfToOfdPackagesHaveNoStructuralFault) {
  OFD_REQUIRE_CORPUS();
  pdf2ofd::install_pdf_image_decoders();
  const bool plain = std::getenv("OFD_TEST_PLAIN") != nullptr;
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  std::size_t checked = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!plain && i % kSampleEvery != 0) continue;
    pdf2ofd::Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{1, 1}};
    options.include_outlines = options.include_attachments = true;
    std::ostringstream quiet;
    auto converted = pdf2ofd::convert_pdf_to_ofd(read_all(files[i]), options, {nullptr, &quiet});
    if (!converted) continue;
    auto pkg = read_package(converted->ofd);
    ASSERT_TRUE(pkg.has_value()) << files[i].filename();
    const archive::StructureFaults faults = archive::find_structure_faults(*pkg);
    std::string lines;
    for (const std::string& line : faults.lines) lines += "\n  " + line;
    EXPECT_TRUE(faults.lines.empty()) << files[i].filename() << lines;
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace ofd::app::structure_outputs_test
