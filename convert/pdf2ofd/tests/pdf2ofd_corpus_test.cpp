// Every sample PDF through the whole conversion: either an OFD package that
// our reader opens, whose archive and XML parts outside tools accept, with
// the page count qpdf reports (or fewer, each missing page accounted for by
// a "[PageSkipped]" line), or one of the failures that may stop a
// conversion. Outlines and attachments are converted too, so their walks
// meet the damaged files as well. Under the sanitizers the files at every
// kSampleStep-th place are taken (testsupport/corpus_sample.h), all with
// OFD_TEST_PLAIN=1. Set OFD_PDF2OFD_TALLY to print the outcome of every
// file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::pdf2ofd::pdf2ofd_corpus_test {
namespace {

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The failures a conversion may stop with; everything else must convert.
constexpr std::string_view kFailures[] = {"PDF 解析失败: 打开 PDF 失败: ",
                                          "PDF 解析失败: 读取第 1 页失败: ",
                                          "PDF 解析失败: PDF 中没有可读取的页面", "OFD 写出失败: "};

constexpr std::size_t kSampleStep = 8;

TEST(Pdf2OfdCorpus, EveryFileConvertsOrFailsClearly) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  ASSERT_FALSE(files.empty());
  install_pdf_image_decoders();
  const bool qpdf = testsupport::program_on_path("qpdf");
  const bool tally = std::getenv("OFD_PDF2OFD_TALLY") != nullptr;
  testsupport::ScratchDir dir;
  std::map<std::string, std::size_t> outcomes;
  std::size_t converted_files = 0;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& path = files[index];
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    Pdf2OfdOptions options;
    options.include_outlines = true;
    options.include_attachments = true;
    auto converted = pdf2ofd_fixtures::convert_with(read_all(path), options);
    if (!converted.output) {
      const std::string text = convert::display_convert_error(converted.output.error());
      bool known = false;
      for (std::string_view f : kFailures) known = known || text.starts_with(f);
      EXPECT_TRUE(known) << text;
      const std::string kind = text.substr(0, text.find(':', text.find(':') + 1));
      ++outcomes["failed: " + kind];
      if (tally) std::printf("%s\tfail\t%s\n", name.c_str(), text.c_str());
      continue;
    }
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    const std::uint64_t pages = converted.output->report.pages;
    ASSERT_FALSE(package.documents.empty());
    EXPECT_EQ(package.documents[0].root.pages.size(), pages);
    const std::size_t skipped = count_of(converted.diagnostics, "[PageSkipped] 第 ");
    const bool stopped = count_of(converted.diagnostics, "[PageSkipped] 页树自") > 0;
    if (qpdf) {
      const auto counted = testsupport::run_program({"qpdf", "--show-npages", path});
      const testsupport::ProgramRun n = counted.value_or(testsupport::ProgramRun{});
      if (n.exit_code == 0 || n.exit_code == 3) {
        const std::uint64_t expected = std::strtoull(n.output.c_str(), nullptr, 10);
        if (stopped) {
          EXPECT_LE(pages + skipped + 1, expected) << converted.diagnostics;
        } else if (n.exit_code == 0) {
          EXPECT_EQ(pages + skipped, expected) << converted.diagnostics;
        } else {
          // qpdf recovered the file with warnings: its count of a damaged
          // tree can fall short (a /Count it reads as 0), never exceed ours.
          EXPECT_GE(pages + skipped, expected) << converted.diagnostics;
        }
        ++outcomes[pages == expected   ? "converted: every page"
                   : pages > expected ? "converted: more pages than qpdf finds"
                                      : "converted: pages skipped"];
      } else {
        ++outcomes["converted: qpdf gives no page count"];
      }
    }
    dir.write(fmt::format("{:04}.ofd", converted_files++), converted.output->ofd);
    if (tally)
      std::printf("%s\tok\t%llu pages\t%zu warnings\t%zu skipped\n", name.c_str(),
                  static_cast<unsigned long long>(pages), converted.output->report.warnings.size(),
                  skipped);
  }
  // Our own packages checked by a stock ZIP reader (CRCs) and XML parser.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (testsupport::program_on_path(python)) {
    const auto check = testsupport::run_program(
        {python, "-c",
         "import sys, glob, zipfile, xml.etree.ElementTree as E\n"
         "for f in sorted(glob.glob(sys.argv[1] + '/*.ofd')):\n"
         "  z = zipfile.ZipFile(f)\n"
         "  assert z.testzip() is None, f\n"
         "  [E.fromstring(z.read(n)) for n in z.namelist() if n.lower().endswith('.xml')]",
         dir.path()},
        testsupport::StandardError::WithOutput);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->exit_code, 0) << check->output;
  }
  for (const auto& [outcome, n] : outcomes) std::printf("%s: %zu\n", outcome.c_str(), n);
}

}  // namespace
}  // namespace ofd::pdf2ofd::pdf2ofd_corpus_test
