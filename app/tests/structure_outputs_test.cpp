// Our writers' packages are structurally valid (archive/check/structure_check.h): the PDF to OFD conversion
// of sample PDFs and producers' files (their first page, every
// kSampleEvery-th file; all with OFD_TEST_PLAIN=1), with outlines,
// annotations and attachments, has no structural fault; a plain write, a
// rewrite of every part and a metadata edit of another producer's package
// add none to the faults it came with. Here because it takes the writers
// and the check.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "archive/ofda.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "meta/meta_edit.h"
#include "meta/meta_patch.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/package_rewrite.h"
#include "testsupport/scratch_dir.h"

namespace ofd::app::structure_outputs_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSampleEvery = 40;
#else
constexpr std::size_t kSampleEvery = 8;
#endif

using StructureFaultLines = std::vector<std::string>;

std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StructureOfOutputs, PdfToOfdPackagesHaveNoStructuralFault) {
  OFD_REQUIRE_CORPUS();
  pdf2ofd::install_pdf_image_decoders();
  const bool plain = std::getenv("OFD_TEST_PLAIN") != nullptr;
  const auto files = testsupport::pdf_corpus_files();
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

// The fault lines of a package written by one of our writers that the
// package it came from did not have; a package that does not read is one
// fault.
std::vector<std::string> faults_added(const StructureFaultLines& before, std::span<const std::uint8_t> written) {
  auto pkg = read_package(written);
  if (!pkg) return {"the written package does not read: " + display_ofd_error(pkg.error())};
  std::vector<std::string> added;
  for (const std::string& line : archive::find_structure_faults(*pkg).lines)
    if (std::ranges::find(before, line) == before.end()) added.push_back(line);
  return added;
}

TEST(StructureOfOutputs, WritesOfOtherProducersPackagesAddNoStructuralFault) {
  OFD_REQUIRE_CORPUS();
  testsupport::ScratchDir scratch;
  const std::size_t step = testsupport::corpus_sample_step(3);
  std::size_t index = 0, written = 0;
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    if (!testsupport::in_corpus_sample(index++, step)) continue;
    const std::vector<std::uint8_t> bytes = read_all(path);
    auto pkg = read_package(bytes);
    if (!pkg) continue;  // what the readers refuse, no writer writes
    SCOPED_TRACE(path.filename().string());
    const StructureFaultLines before = archive::find_structure_faults(*pkg).lines;
    const auto expect_none_added = [&](const char* writer, std::span<const std::uint8_t> out) {
      std::string lines;
      for (const std::string& line : faults_added(before, out)) lines += "\n  " + line;
      EXPECT_TRUE(lines.empty()) << writer << lines;
    };
    if (auto plain = write_package(*pkg)) expect_none_added("plain write", *plain);
    if (auto parts = testsupport::rewrite_every_part(*pkg)) {
      auto zip = write_zip_parts(*parts);
      ASSERT_TRUE(zip.has_value());
      expect_none_added("every part rewritten", *zip);
    }
    const std::filesystem::path copy = scratch.path() / path.filename();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    auto patch = meta::meta_edit_patch_from_json(nlohmann::json::parse(R"({"title":"标题","customDatas":[["k","v"]]})"));
    ASSERT_TRUE(patch.has_value());
    if (meta::meta_edit_file(copy.string(), *patch, true)) expect_none_added("metadata edit", read_all(copy));
    ++written;
  }
  EXPECT_GT(written, 0u);
}

}  // namespace
}  // namespace ofd::app::structure_outputs_test
