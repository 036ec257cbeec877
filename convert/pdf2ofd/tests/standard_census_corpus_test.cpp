// The census of what PDF to OFD writes (testsupport/ofd_census.h): over
// the sample PDFs and the producers' files, converted with annotations,
// outlines and attachments, every element and attribute of every written
// part is one of the standard's schema and every value form is the
// standard's (pending_forms, the forms shown but not failed on while a
// change takes them out, is empty).
//
// Sampled to stay short: the first kPages pages of every kSampleEvery-th
// sample PDF and every kProducerEvery-th producer's file (every file with
// OFD_TEST_PLAIN set). Set OFD_CENSUS_TALLY to print each file's forms
// outside the standard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"
#include "testsupport/ofd_census.h"

namespace ofd::pdf2ofd::standard_census_corpus_test {
namespace {

using testsupport::census::census_package;
using testsupport::census::failing_forms;
using testsupport::census::Tally;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 120;
constexpr std::size_t kProducerEvery = 13;
#else
constexpr std::size_t kSampleEvery = 4;
constexpr std::size_t kProducerEvery = 1;
#endif
constexpr const char* kPages = "1-3";

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StandardCensusCorpus, PdfToOfdWritesTheStandardsForms) {
  OFD_REQUIRE_CORPUS();
  install_pdf_image_decoders();
  const std::size_t every = std::getenv("OFD_TEST_PLAIN") ? 1 : kSampleEvery;
  const bool print = std::getenv("OFD_CENSUS_TALLY") != nullptr;
  Pdf2OfdOptions options;
  options.include_outlines = true;
  options.include_attachments = true;
  options.page_ranges = convert::parse_page_ranges(kPages);
  Tally total;
  std::size_t files = 0;
  for (const char* folder : {"pdf", "producers"}) {
    std::size_t n = 0;
    for (const auto& path : testsupport::corpus_files(folder, ".pdf")) {
      const std::size_t step = std::string_view(folder) == "pdf" ? every : std::min(every, kProducerEvery);
      if (n++ % step != 0) continue;
      auto converted = pdf2ofd_fixtures::convert_with(read_file(path), options);
      if (!converted.output) continue;
      auto package = read_package(converted.output->ofd);
      ASSERT_TRUE(package.has_value()) << path.filename();
      const Tally tally = census_package(package->parts);
      if (print && !tally.outside.empty())
        std::printf("%s:\n%s", path.filename().c_str(), tally.outside_text().c_str());
      total += tally;
      ++files;
    }
  }
  std::printf("%zu files converted: %zu standard forms; outside the standard:\n%s", files, total.standard.size(),
              total.outside_text().c_str());
  for (const char* form : {"Annotations/Page", "PageAnnot/Annot", "Annot/Appearance", "Text/CGTransform"}) {
    const auto it = total.standard.find(form);
    std::printf("  %s x%llu\n", form, static_cast<unsigned long long>(it == total.standard.end() ? 0 : it->second));
  }
  EXPECT_TRUE(failing_forms(total).empty()) << total.outside_text();
}

}  // namespace
}  // namespace ofd::pdf2ofd::standard_census_corpus_test
