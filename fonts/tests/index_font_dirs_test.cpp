// System font folder candidates and path de-duplication.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fonts/index/font_dirs.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_font_dirs_test {
namespace {

using index_fixtures::EnvGuard;
using Opt = std::optional<std::string>;

// Runs two tables of cases: one for the ordered folder list built from four environment variables,
// one for the comparison that decides whether a folder is already listed. Each row of the first
// table sets or unsets the variables through guards, calls system_font_dirs and compares the whole
// list as strings, so order and spelling both count. Rows of the second add one path to a list of
// one and judge by the resulting size. A last test passes a list straight to font_dirs_from_list,
// with no environment involved.
struct DirsCase {
  const char* what;
  Opt font_dirs, windir, localappdata, home;
  std::vector<std::string> expected;
};

class SystemFontDirs : public ::testing::TestWithParam<DirsCase> {};

TEST_P(SystemFontDirs, ListsCandidatesInOrder) {
  const DirsCase& c = GetParam();
  // The guards live until the test body ends, so the variables hold during the call below and are
  // put back before the next row. Nullopt unsets a variable while "" sets it to empty; the table
  // has rows for both states.
  EnvGuard a("OFD_FONT_DIRS", c.font_dirs), b("WINDIR", c.windir),
      d("LOCALAPPDATA", c.localappdata), e("HOME", c.home);
  std::vector<std::string> got;
  for (const auto& p : system_font_dirs()) got.push_back(p.string());
  EXPECT_EQ(got, c.expected) << c.what;
}

// Rows with a usable WINDIR expect its Fonts folder and neither /usr folder; unset, empty or
// drive-letter values bring the /usr pair. In the quotes row, stripping the outer pair leaves
// blanks around "/x", the second trim drops them, and the inner quotes stay.
const DirsCase kDirsCases[] = {
    {"nothing set: the platform folders",
     {},
     {},
     {},
     {},
     {"/usr/share/fonts", "/usr/local/share/fonts"}},
    {"every variable set",
     "/opt/f",
     "/win",
     "/local",
     "/home/u",
     {"/opt/f", "/win/Fonts", "/local/Microsoft/Windows/Fonts", "/home/u/.fonts",
      "/home/u/.local/share/fonts"}},
    {"quoted piece, blank piece and plain piece",
     "  \"/a b/fonts\"  ;   ; /plain",
     "/w",
     {},
     {},
     {"/a b/fonts", "/plain", "/w/Fonts"}},
    {"quotes are stripped once, between the two trims",
     "\" \"/x\" \"",
     "/w",
     {},
     {},
     {"\"/x\"", "/w/Fonts"}},
    {"ideographic spaces trim like ASCII ones",
     "\u3000/x\u3000;",
     "/w",
     {},
     {},
     {"/x", "/w/Fonts"}},
    {"a folder listed twice is kept at its first place",
     "/w/Fonts/;/y",
     "/w",
     {},
     {},
     {"/w/Fonts/", "/y"}},
    {"a drive-letter WINDIR counts as unset",
     {},
     "C:\\Windows",
     {},
     {},
     {"/usr/share/fonts", "/usr/local/share/fonts"}},
    {"drive-letter pieces and values are dropped",
     "D:\\Fonts;/ok",
     "/w",
     "C:\\Users\\u\\AppData\\Local",
     {},
     {"/ok", "/w/Fonts"}},
    {"empty values count as unset", "", "", "", "", {"/usr/share/fonts", "/usr/local/share/fonts"}},
    {"HOME alone", {}, "/w", {}, "/h", {"/w/Fonts", "/h/.fonts", "/h/.local/share/fonts"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SystemFontDirs, ::testing::ValuesIn(kDirsCases));

struct SameCase {
  const char* a;
  const char* b;
  bool same;
};

class PushUniqueDir : public ::testing::TestWithParam<SameCase> {};

TEST_P(PushUniqueDir, ComparesComponentWise) {
  const SameCase& c = GetParam();
  std::vector<std::filesystem::path> dirs = {c.a};
  push_unique_dir(dirs, c.b);
  // A size of 1 means the path was taken as already listed, 2 that it was appended.
  EXPECT_EQ(dirs.size(), c.same ? 1u : 2u) << c.a << " vs " << c.b;
}

// Separator style, repeated separators, "." parts, a trailing slash and the case of the drive
// letter make no difference. Letter case elsewhere does, and ".." is not resolved, so /a/../b and
// /b stay two folders.
const SameCase kSameCases[] = {
    {"/a/b", "/a/b", true},
    {"/a/b", "/a/b/", true},
    {"/a/b", "//a///b", true},
    {"/a/b", "/a/./b/.", true},
    {"/a/b", "\\a\\b", true},
    {"C:\\Windows\\Fonts", "c:/Windows/Fonts", true},
    {"C:\\Windows\\Fonts", "C:\\windows\\Fonts", false},
    {"/a/b", "/A/b", false},
    {"/a/b", "a/b", false},
    {"/a/b", "/a/b/c", false},
    {"/a/../b", "/b", false},
};

INSTANTIATE_TEST_SUITE_P(Table, PushUniqueDir, ::testing::ValuesIn(kSameCases));

TEST(FontDirsFromList, SkipsEmptyPiecesAndKeepsOrder) {
  // The list holds empty pieces, a quoted empty piece and a blank one; b comes before a in the
  // result because nothing is sorted.
  const auto dirs = font_dirs_from_list(";;\"\";  ;b;a;");
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], "b");
  EXPECT_EQ(dirs[1], "a");
}

}  // namespace
}  // namespace ofd::fonts::index_font_dirs_test
