// Ranking and reading in find_system_font.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fonts/index/font_lookup.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_lookup_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::Buf;
using index_fixtures::named_font;

// Checks which face find_system_font picks from a hand-made index and that it returns the right
// bytes. Each row gives files, key entries and wanted names; the test writes the files to a fresh
// temporary folder, fills the index directly, and compares the result with the expected file and
// face number. The rows cover rank by name, then style, then file number, and falling through to
// the next candidate when a file cannot be used. A final test joins the real folder scan to the
// lookup.
struct LookupCase {
  const char* what;
  // Files of the index in file-number order: a name under the temporary
  // folder and its bytes (nullopt: listed in the index, absent on disk).
  std::vector<std::pair<std::string, std::optional<Buf>>> files;
  // A FaceRef here reads as file number, face number within the file, and style code, where 0 is
  // regular: {0, 1, 0} is the second face of the first file.
  std::map<std::string, std::vector<FaceRef>, std::less<>> entries;
  std::vector<std::string> names;
  // Expected file (its name) and face, or nullopt for no result.
  std::optional<std::pair<std::string, std::uint32_t>> expected;
};

// The regular and bold fonts share a family name but differ in bytes, so comparing bytes tells
// which style was returned.
const Buf kRegular = named_font(u"SimSun");
const Buf kBold = named_font(u"SimSun", 700, 0x20);
const Buf kJunk(64, 0x5A);

const std::vector<LookupCase>& lookup_cases() {
  // Built at the first call, from inside a running test, when the fonts above are already
  // initialised. In the row with names Y then X, key "y" reaches both faces at the same rank, so
  // the regular b.ttf wins; that "x" also lists a.ttf does not change its rank.
  static const std::vector<LookupCase> cases = {
      {"no names", {{"r.ttf", kRegular}}, {{"simsun", {{0, 0, 0}}}}, {}, std::nullopt},
      {"names that fold to nothing",
       {{"r.ttf", kRegular}},
       {{"simsun", {{0, 0, 0}}}},
       {"", " - "},
       std::nullopt},
      {"no key matches", {{"r.ttf", kRegular}}, {{"simsun", {{0, 0, 0}}}}, {"Arial"}, std::nullopt},
      {"regular before bold under the same rank, whatever the file numbers",
       {{"bold.ttf", kBold}, {"regular.ttf", kRegular}},
       {{"宋体", {{0, 0, 1}, {1, 0, 0}}}, {"simsun", {{0, 0, 1}, {1, 0, 0}}}},
       {"宋体", "SimSun"},
       std::pair{"regular.ttf", 0u}},
      {"rank before style: the first name's bold beats the second name's regular",
       {{"regular.ttf", kRegular}, {"bold.ttf", kBold}},
       {{"heiti", {{1, 0, 1}}}, {"simsun", {{0, 0, 0}}}},
       {"Heiti", "SimSun"},
       std::pair{"bold.ttf", 0u}},
      {"the folded name ranks before its stripped form",
       {{"plain.ttf", kRegular}, {"bold.ttf", kBold}},
       {{"simsun", {{0, 0, 0}}}, {"simsunbold", {{1, 0, 1}}}},
       {"SimSun Bold"},
       std::pair{"bold.ttf", 0u}},
      {"a face keeps the rank of the first key that reached it",
       {{"a.ttf", kBold}, {"b.ttf", kRegular}},
       {{"x", {{0, 0, 1}}}, {"y", {{1, 0, 0}, {0, 0, 1}}}},
       {"Y", "X"},
       std::pair{"b.ttf", 0u}},
      {"two regular faces under one key: the lower file number",
       {{"first.ttf", kRegular}, {"second.ttf", kRegular}},
       {{"simsun", {{1, 0, 0}, {0, 0, 0}}}},
       {"SimSun"},
       std::pair{"first.ttf", 0u}},
      {"a deleted file passes to the next candidate",
       {{"gone.ttf", std::nullopt}, {"kept.ttf", kRegular}},
       {{"simsun", {{0, 0, 0}, {1, 0, 0}}}},
       {"SimSun"},
       std::pair{"kept.ttf", 0u}},
      {"a file that no longer parses passes to the next candidate",
       {{"junk.ttf", kJunk}, {"kept.ttf", kRegular}},
       {{"simsun", {{0, 0, 0}, {1, 0, 0}}}},
       {"SimSun"},
       std::pair{"kept.ttf", 0u}},
      {"a file number outside the index is skipped",
       {{"kept.ttf", kRegular}},
       {{"simsun", {{7, 0, 0}, {0, 0, 1}}}},
       {"SimSun"},
       std::pair{"kept.ttf", 0u}},
      {"a collection gives its matching face",
       {{"c.ttc", index_fixtures::collection({named_font(u"Other"), kRegular})}},
       {{"simsun", {{0, 1, 0}}}},
       {"SimSun"},
       std::pair{"c.ttc", 1u}},
      {"a face number the file does not hold is passed over",
       {{"r.ttf", kRegular}},
       {{"simsun", {{0, 3, 0}}}},
       {"SimSun"},
       std::nullopt},
  };
  return cases;
}

TEST(FindSystemFont, RanksAndReads) {
  for (const LookupCase& c : lookup_cases()) {
    index_fixtures::TempDir t;
    SystemFontIndex index;
    for (const auto& [name, bytes] : c.files) {
      // A file without bytes is not written but still takes its place in index.files, so the file
      // numbers in the row's entries keep pointing at the intended files.
      if (bytes) index_fixtures::write_file(t / name, *bytes);
      index.files.push_back(t / name);
    }
    // The entries are taken as given and not derived from the fonts, so a row may give a regular
    // font style code 1, as the row with file number 7 does.
    index.entries = c.entries;
    const auto found = find_system_font(index, c.names);
    if (!c.expected) {
      EXPECT_FALSE(found) << c.what;
      continue;
    }
    ASSERT_TRUE(found) << c.what;
    const auto& [file, face] = *c.expected;
    // The row names its file, so its bytes are found through that name; the assertion below must
    // pass before the iterator is used.
    const auto it = std::ranges::find_if(c.files, [&](const auto& f) { return f.first == file; });
    ASSERT_NE(it, c.files.end());
    // For a collection these are the bytes of the whole file; only face_index tells which face
    // matched.
    EXPECT_EQ(*found->bytes, *it->second) << c.what;
    EXPECT_EQ(found->face_index, face) << c.what;
  }
}

// Scan and lookup together: bold.ttf sorts before the folder "sub" and gets file number 0, yet the
// regular face wins on style. The subset tag of the wanted name is dropped before matching.
TEST(FindSystemFont, FindsAFaceOfAScannedTree) {
  index_fixtures::TempDir t;
  index_fixtures::write_file(t / "bold.ttf", kBold);
  index_fixtures::write_file(t / "sub" / "regular.ttf", kRegular);
  const std::vector<fs::path> folders = {t.path()};
  const SystemFontIndex index = build_system_font_index(folders);
  const std::vector<std::string> names = {"ABCDEF+SimSun"};
  const auto found = find_system_font(index, names);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found->bytes, kRegular);
}

}  // namespace
}  // namespace ofd::fonts::index_lookup_test
