// Replacing a file through a temporary one: the new bytes and mode arrive
// whole, and a failure at either stage leaves the folder as it was.
#include "base/replace_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ofd::base::replace_file_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replace_file_test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Every name in the folder but `kept`: left-over temporary files.
  int others_than(const std::string& kept) const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename() != kept;
    return n;
  }
  fs::path dir_;
};

TEST_F(ReplaceFileTest, NewAndExistingFilesGetTheBytesAndMode) {
  constexpr fs::perms kReadable = fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read;
  const fs::path target = dir_ / "a.txt";
  for (const std::string bytes : {"first", "second, longer than the first", ""}) {
    ASSERT_TRUE(replace_file(target, bytes, kReadable)) << bytes;
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kReadable);
    EXPECT_EQ(others_than("a.txt"), 0) << "no temporary file is left";
  }
}

TEST_F(ReplaceFileTest, FailuresNameTheirStageAndLeaveTheFolderAsItWas) {
  // A folder that does not exist: the temporary file cannot be made.
  auto missing = replace_file(dir_ / "none" / "a.txt", "x", fs::perms::owner_all);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, ReplaceError::Stage::Write);
  EXPECT_FALSE(missing.error().reason.empty());

  // A non-empty folder under the target's name: the rename fails.
  fs::create_directory(dir_ / "target");
  std::ofstream(dir_ / "target" / "inside") << "kept";
  auto blocked = replace_file(dir_ / "target", "x", fs::perms::owner_all, "target.tmp-edit");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().stage, ReplaceError::Stage::Rename);
  EXPECT_EQ(slurp(dir_ / "target" / "inside"), "kept");
  EXPECT_EQ(others_than("target"), 0) << "the temporary file is removed";
}

// A replacement that keeps the mode of the file it replaces, under a
// temporary name from the caller's stem.
TEST_F(ReplaceFileTest, TemporaryNamesAndKeptModes) {
  constexpr fs::perms kOdd = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write;
  const fs::path target = dir_ / "b.ofd";
  std::ofstream(target) << "old";
  fs::permissions(target, kOdd);
  EXPECT_EQ(permissions_of(target, kDocumentPermissions), kOdd) << "an existing file's own mode";
  EXPECT_EQ(permissions_of(dir_ / "none", kDocumentPermissions), kDocumentPermissions) << "the fallback";
  // A stem, as the metadata edit passes it: the file is replaced and its
  // mode kept when the caller asks for it.
  ASSERT_TRUE(replace_file(target, "new", permissions_of(target, kOwnerOnly), "b.ofd.tmp-edit"));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kOdd);
  EXPECT_EQ(others_than("b.ofd"), 0);
}

// The two steps apart: the flushed file stands complete under its own name
// until the rename; a failed rename leaves it, a failed write leaves nothing.
TEST_F(ReplaceFileTest, WriteThenRenameAsTwoSteps) {
  const fs::path temp = dir_ / "c.json.tmp-1";
  const fs::path target = dir_ / "c.json";
  std::ofstream(temp) << "a longer text that the write truncates";
  ASSERT_TRUE(write_flushed_file(temp, "{}", kDocumentPermissions));
  EXPECT_EQ(slurp(temp), "{}");
  EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, kDocumentPermissions);
  ASSERT_TRUE(rename_over(temp, target));
  EXPECT_EQ(slurp(target), "{}");
  EXPECT_FALSE(fs::exists(temp));

  EXPECT_FALSE(write_flushed_file(dir_ / "none" / "x", "{}", kOwnerOnly));
  fs::create_directory(dir_ / "full");
  std::ofstream(dir_ / "full" / "inside") << "kept";
  ASSERT_TRUE(write_flushed_file(temp, "{}", kOwnerOnly));
  const auto blocked = rename_over(temp, dir_ / "full");
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  EXPECT_EQ(slurp(temp), "{}") << "the caller decides what becomes of it";
}

// A new file never takes the place of anything that stands under its name,
// whatever that is; a free name gets the bytes and mode as a replacement
// would, and no temporary file is left either way.
TEST_F(ReplaceFileTest, NewFilesNeverReplaceWhatStandsThere) {
  struct Row {
    const char* what;
    void (*plant)(const fs::path& at);  // what stands under the name before; null: nothing
    const char* kept;                   // its bytes afterwards (a file, or a link's target)
  };
  const Row rows[] = {
      {"a free name", nullptr, nullptr},
      {"a user's file", [](const fs::path& at) { std::ofstream(at) << "mine"; }, "mine"},
      {"an empty file", [](const fs::path& at) { std::ofstream{at}; }, ""},
      {"a link to a file", [](const fs::path& at) {
         std::ofstream(at.string() + ".target") << "linked";
         fs::create_symlink(at.filename().string() + ".target", at);
       }, "linked"},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }, nullptr},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path target = dir_ / "a.ofd";
    if (row.plant) row.plant(target);
    const std::size_t before = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    const auto made = create_new_file(target, "new", kDocumentPermissions);
    if (!row.plant) {
      ASSERT_TRUE(made) << made.error().reason;
      EXPECT_EQ(slurp(target), "new");
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, kDocumentPermissions);
      EXPECT_EQ(others_than("a.ofd"), 0);
      continue;
    }
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().stage, ReplaceError::Stage::Exists);
    if (row.kept) {
      EXPECT_EQ(slurp(target), row.kept);
    }
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})), before)
        << "nothing added, nothing removed";
  }
}

}  // namespace
}  // namespace ofd::base::replace_file_test
