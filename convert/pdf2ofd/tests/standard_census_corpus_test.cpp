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

// The outline and the embedded files the application always asks for, in
// one generated document: explicit, named, nested and broken targets,
// and files with and without data. Their forms are the schema's, whatever
// the corpus sample holds.
TEST(StandardCensusOutputs, OutlinesAndAttachmentsAreTheStandardsForms) {
  const std::vector<pdf2ofd_fixtures::Obj> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /Names << /Dests 40 0 R /EmbeddedFiles 41 0 R >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 100 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {5, "<< /Type /Page /Parent 2 0 R >>"},
      {30, "<< /Type /Outlines /First 31 0 R /Last 34 0 R /Count 4 >>"},
      {31, "<< /Title (Chapter) /First 32 0 R /Last 33 0 R /Next 34 0 R /Count 2 >>"},
      {32, "<< /Title (By action) /A << /S /GoTo /D (p2) >> /Next 33 0 R >>"},
      {33, "<< /Title (By name) /Dest (p2) >>"},
      {34, "<< /Title (Explicit) /Dest [5 0 R /XYZ 10 20 0] /Next 35 0 R >>"},
      {35, "<< /Title (Nowhere) /Dest [99 0 R /Fit] /Next 36 0 R >>"},
      {36, "<< /Title (Web) /A << /S /URI /URI (http://example.org/) >> >>"},
      {40, "<< /Names [(p2) [5 0 R /XYZ 0 0 0]] >>"},
      {41, "<< /Names [(a.pdf) 42 0 R (elsewhere) 43 0 R] >>"},
      {42, "<< /Type /Filespec /F (a.pdf) /Desc (one) /EF << /F 50 0 R >> >>"},
      {43, "<< /Type /Filespec /F (elsewhere.pdf) >>"},
      {50, "/Type /EmbeddedFile /Params << /Size 5 /ModDate (D:20240102030405Z) >>", "hello"},
  };
  Pdf2OfdOptions options;
  options.include_outlines = true;
  options.include_attachments = true;
  auto converted = pdf2ofd_fixtures::convert_with(pdf2ofd_fixtures::build_pdf(objects, "/Root 1 0 R"), options);
  ASSERT_TRUE(converted.output);
  auto package = read_package(converted.output->ofd);
  ASSERT_TRUE(package.has_value());
  const Tally tally = census_package(package->parts);
  EXPECT_TRUE(tally.outside.empty()) << tally.outside_text();
  for (const char* form : {"Document/Outlines", "OutlineElem/Actions", "OutlineElem/OutlineElem",
                           "Goto/Dest", "Dest@PageID", "Document/Attachments", "/Attachments",
                           "Attachments/Attachment", "Attachment@Name", "Attachment/FileLoc"})
    EXPECT_TRUE(tally.standard.contains(form)) << form;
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
  std::printf("some of the standard's forms written:\n");
  for (const char* form : {"Annotations/Page", "PageAnnot/Annot", "Annot/Appearance", "Text/CGTransform",
                           "Document/Outlines", "OutlineElem/Actions", "Attachments/Attachment"}) {
    const auto it = total.standard.find(form);
    std::printf("  %s x%llu\n", form, static_cast<unsigned long long>(it == total.standard.end() ? 0 : it->second));
  }
  EXPECT_TRUE(failing_forms(total).empty()) << total.outside_text();
}

}  // namespace
}  // namespace ofd::pdf2ofd::standard_census_corpus_test
