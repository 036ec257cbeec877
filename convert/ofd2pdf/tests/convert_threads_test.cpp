// A conversion reads a long document's pages and compresses its page
// content on a few threads: the PDF must be, byte for byte, the one the
// same conversion writes on the calling thread alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "base/parallel_for.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/tests/ofd_package_fixture.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/corpus.h"

namespace ofd::ofd2pdf::convert_threads_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The PDF with the loop thread limit at `limit` (1: serial); empty when
// the conversion fails.
Bytes pdf_with(const Bytes& ofd, const Ofd2PdfOptions& options, unsigned limit) {
  const unsigned before = base::set_loop_thread_limit(limit);
  auto out = convert_ofd_to_pdf(ofd, options);
  base::set_loop_thread_limit(before);
  return out ? std::move(out->pdf) : Bytes{};
}

TEST(ConvertThreads, PdfIsTheSerialConversionsBytes) {
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  // Long enough for threads, two documents of different lengths, and one
  // short enough to stay serial.
  for (const testing::PackageSpec& spec :
       {testing::PackageSpec{{testing::DocSpec{.pages = 45}, testing::DocSpec{.pages = 17}}},
        testing::PackageSpec{{testing::DocSpec{.pages = 3}}}}) {
    const Bytes ofd = testing::package_file(spec);
    const Bytes serial = pdf_with(ofd, options, 1);
    ASSERT_FALSE(serial.empty());
    for (int round = 0; round < 3; ++round)
      EXPECT_EQ(pdf_with(ofd, options, 0), serial) << spec.documents[0].pages << " pages, round " << round;
  }
}

TEST(ConvertThreads, CorpusPdfsAreTheSerialConversionsBytes) {
  OFD_REQUIRE_CORPUS();
  Ofd2PdfOptions options;
  options.fallback_font = fonts::load_fallback_font();
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(path, std::ios::binary);
    const Bytes ofd(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(pdf_with(ofd, options, 0), pdf_with(ofd, options, 1)) << path.filename();
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::convert_threads_test
