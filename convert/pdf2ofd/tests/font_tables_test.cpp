// The checked-in font tables against the published data they were made
// from: the generator prints every table whose source is installed here
// (fontTools, Python's codecs, Tcl's encoding files), and each printed
// table must equal the compiled one entry for entry. A table whose source
// is missing is left out; without Python the test skips.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "convert/pdf2ofd/fonts/encoding_tables.h"
#include "fonts/sfnt/post_names.h"
#include "testsupport/corpus.h"
#include "testsupport/run_program.h"

namespace ofd::pdf2ofd::font_tables_test {
namespace {

using Tables = std::map<std::string, std::vector<std::string>>;

std::string hex_or_none(std::uint32_t v, int width) {
  return v == 0 ? std::string("none") : fmt::format("{:0{}X}", v, width);
}

Tables compiled_tables() {
  Tables t;
  for (const auto& e : kStandardEncodingTable) t["standard"].push_back(fmt::format("{:02X} {}", e.code, e.name));
  for (const auto& e : kKnownGlyphNames) t["glyphname"].push_back(fmt::format("{} {:04X}", e.name, e.unicode));
  for (const auto& e : kEncodedGlyphNames) t["encodedname"].push_back(fmt::format("{:04X} {}", e.unicode, e.name));
  for (const auto& e : kExtendedGlyphNames) t["extendedname"].push_back(fmt::format("{} {:04X}", e.name, e.unicode));
  for (std::size_t i = 0; i < fonts::kMacStandardGlyphNames.size(); ++i)
    t["macnames"].push_back(fmt::format("{} {}", i, fonts::kMacStandardGlyphNames[i]));
  for (std::size_t i = 0; i < kWinAnsiHigh.size(); ++i) {
    const bool defined = ((kWinAnsiHighMask >> i) & 1) != 0;
    t["winansi"].push_back(fmt::format("{:02X} {}", 0x80 + i, defined ? hex_or_none(kWinAnsiHigh[i], 4) : "none"));
  }
  for (std::size_t i = 0; i < kMacRomanHigh.size(); ++i)
    t["macroman"].push_back(fmt::format("{:02X} {}", 0x80 + i, hex_or_none(kMacRomanHigh[i], 4)));
  for (const auto& e : kSymbolUnicodeTable) t["symbol"].push_back(fmt::format("{:02X} {:04X}", e.code, e.unicode));
  for (const auto& e : kZapfDingbatsTable) t["zapf"].push_back(fmt::format("{:02X} {:04X}", e.code, e.unicode));
  for (std::size_t i = 0; i < kTexOt1.size(); ++i)
    t["ot1"].push_back(fmt::format("{:02X} {}", i, hex_or_none(kTexOt1[i], 4)));
  return t;
}

TEST(FontTables, EqualTheirInstalledSources) {
  // The system's Python carries fontTools; a version manager's may not.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (!testsupport::program_on_path(python)) GTEST_SKIP() << "no python3";
  const auto run = testsupport::run_program(
      {python, testsupport::source_path("scripts/gen_pdf_font_tables.py").string(), "--print"},
      testsupport::StandardError::WithOutput);
  ASSERT_TRUE(run.has_value()) << "python3 could not be started";
  ASSERT_EQ(run->exit_code, 0) << run->output;
  Tables sources;
  std::istringstream lines(run->output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) sources[line.substr(0, space)].push_back(line.substr(space + 1));
  }
  const Tables ours = compiled_tables();
  for (const auto& [table, entries] : sources) {
    SCOPED_TRACE(table);
    ASSERT_EQ(ours.count(table), 1u);
    EXPECT_EQ(ours.at(table), entries);
  }
  for (const auto& [table, entries] : ours) {
    if (!sources.count(table)) std::printf("%s: source not installed, not compared\n", table.c_str());
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::font_tables_test
