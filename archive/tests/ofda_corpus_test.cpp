// The check and the repair over every sample OFD file of the corpus.
//
// Each file that opens gets a full report (fourteen items, rule ids in
// order); the failing rules of every file are printed, so a run shows what
// the corpus fails and why.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "archive/check/check_ofda.h"
#include "core/document/package_reader.h"
#include "testsupport/corpus.h"

namespace ofd::archive {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string failing_rules(const ComplianceReport& report) {
  std::string out;
  for (const CheckItem& item : report.items) {
    if (item.passed) continue;
    out += "\n    " + item.rule + ": " + item.detail;
  }
  return out.empty() ? " (compliant)" : out;
}

TEST(OfdaCorpus, CheckEveryFile) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    auto pkg = read_package(bytes);
    if (!pkg) {
      std::cout << path.filename().string() << ": does not open: " << pkg.error().message << "\n";
      continue;
    }
    const ComplianceReport report = check_ofda(*pkg);
    ASSERT_EQ(report.items.size(), kRuleIds.size()) << path;
    for (std::size_t i = 0; i < kRuleIds.size(); ++i) EXPECT_EQ(report.items[i].rule, kRuleIds[i]);
    std::cout << path.filename().string() << ":" << failing_rules(report) << "\n";
  }
}

}  // namespace
}  // namespace ofd::archive
