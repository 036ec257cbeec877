// The data folder chain over a fake environment, private folders in the
// shared temporary folder, and the store as start-up opens it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "app/state/data_dir.h"
#include "app/state/startup_store.h"
#include "app/tests/app_fixtures.h"
#include "fonts/index/font_index.h"

namespace ofd::app::data_dir_test {
namespace {

using app_fixtures::PrintTo;
using app_fixtures::TempDir;
namespace fs = std::filesystem;

using Env = std::map<std::string, std::string, std::less<>>;

// Builds a lookup that owns its copy of the map, so it stays usable after the argument is gone. A
// missing name gives nullopt, while a variable set to nothing gives an empty string; the rows
// below use both.
EnvLookup fake(Env env) {
  return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// An environment and the folder it must lead to. Where a row leaves out the second member of the
// expected value, the folder is not marked as shared.
struct DataDirCase {
  const char* what;
  Env env;
  DataFolder expected;
};

class DataDirChain : public testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirChain, PicksTheFirstUsableVariable) {
  EXPECT_EQ(app_data_dir(fake(GetParam().env)), GetParam().expected);
}

const std::string kBad = "/bad\xff";  // not UTF-8

// The rows walk down the chain: APPDATA, USERPROFILE with AppData/Roaming, XDG_CONFIG_HOME, HOME
// with .config, then TMPDIR and last /tmp. A value that is empty, not UTF-8 or, in the rows from
// XDG_CONFIG_HOME on, relative is passed over as if unset. With TMPDIR=t, for example, the answer
// is /tmp/trovasket and not t/trovasket.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataDirChain,
    testing::Values(
        DataDirCase{"APPDATA first", {{"APPDATA", "/r"}, {"USERPROFILE", "/u"}, {"HOME", "/h"}},
                    {"/r/trovasket"}},
        DataDirCase{"APPDATA not UTF-8: USERPROFILE",
                    {{"APPDATA", kBad}, {"USERPROFILE", "/u"}},
                    {"/u/AppData/Roaming/trovasket"}},
        DataDirCase{"APPDATA empty: USERPROFILE", {{"APPDATA", ""}, {"USERPROFILE", "/u"}},
                    {"/u/AppData/Roaming/trovasket"}},
        DataDirCase{"neither: XDG_CONFIG_HOME",
                    {{"USERPROFILE", kBad}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
                    {"/x/trovasket"}},
        DataDirCase{"XDG_CONFIG_HOME relative is ignored: HOME",
                    {{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, {"/h/.config/trovasket"}},
        DataDirCase{"HOME only", {{"HOME", "/h"}}, {"/h/.config/trovasket"}},
        DataDirCase{"nothing usable: temporary folder, marked shared",
                    {{"APPDATA", kBad}, {"HOME", "rel"}}, {"/tmp/trovasket", true}},
        DataDirCase{"TMPDIR names the temporary folder", {{"TMPDIR", "/t"}},
                    {"/t/trovasket", true}},
        DataDirCase{"relative TMPDIR is ignored", {{"TMPDIR", "t"}}, {"/tmp/trovasket", true}}));

TEST(DataDir, FallbackStoreIsAlwaysInTheTemporaryFolder) {
  // APPDATA is set and still has no effect, so the fallback does not depend on the folder that has
  // just failed.
  EXPECT_EQ(fallback_store_dir(fake({{"APPDATA", "/r"}})), "/tmp/trovasket-fallback-config");
  EXPECT_EQ(fallback_store_dir(fake({{"TMPDIR", "/t"}})), "/t/trovasket-fallback-config");
}

// Uses lstat so that a link is judged itself and not by its target. The mask drops the file type
// and keeps the permission bits: a folder with mode 040700 gives 0700. If lstat fails, the check
// is recorded and 0 is returned.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

struct PrivateDirCase {
  const char* what;
  // Runs before the call under test and puts something, or nothing, at a path whose parent already
  // exists.
  std::function<void(const fs::path&)> arrange;  // given the path to make private
  bool accepted;
};

class PrivateDir : public testing::TestWithParam<PrivateDirCase> {};

TEST_P(PrivateDir, IsOursAndClosedToOthersOrRefused) {
  TempDir tmp;
  const fs::path dir = tmp / "trovasket";
  GetParam().arrange(dir);
  auto made = ensure_private_dir(dir);
  if (GetParam().accepted) {
    ASSERT_TRUE(made.has_value()) << made.error();
    // Holds for the created folder and for the one that was open before, so the mode is set in
    // both cases and does not depend on the umask.
    EXPECT_EQ(mode_of(dir), 0700u);
  } else {
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), fmt::format("临时目录 {} 不是本用户的私有目录，拒绝使用", dir.string()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateDir,
    testing::Values(
        PrivateDirCase{"missing: created", [](const fs::path&) {}, true},
        PrivateDirCase{"ours but open to others: narrowed",
                       [](const fs::path& d) {
                         // The mode is set in a separate step because the umask would trim the
                         // bits given at creation. The folder starts at 0777 and must end at 0700.
                         fs::create_directory(d);
                         ::chmod(d.c_str(), 0777);
                       },
                       true},
        PrivateDirCase{"a link to a folder of ours",
                       [](const fs::path& d) {
                         // The target is a folder of the same user and is refused all the same,
                         // because it is reached through a link.
                         fs::create_directory(d.parent_path() / "elsewhere");
                         fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
                       },
                       false},
        PrivateDirCase{"a file", [](const fs::path& d) { app_fixtures::write_file(d, "x"); },
                       false}));

TEST(PrivateDir, SomebodyElsesFolderIsRefused) {
  // Giving a folder to another user takes root rights, so without them the test is skipped and not
  // failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder owned by another user";
  TempDir tmp;
  const fs::path dir = tmp / "trovasket";
  fs::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(ensure_private_dir(dir).has_value());
}

TEST(PrivateDir, MissingParentIsReported) {
  TempDir tmp;
  // Just the last folder of a path is created. With its parent missing, the error is the system's
  // reason and not the message about a folder that is not private.
  auto made = ensure_private_dir(tmp / "no" / "trovasket");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), fmt::format("临时目录 {} 无法创建：No such file or directory",
                                      (tmp / "no" / "trovasket").string()));
}

TEST(StartupStore, OpensInTheDataFolder) {
  TempDir tmp;
  std::ostringstream diagnostics;
  // The test creates neither roaming nor the folder under it, so opening the store has to create
  // both levels. TMPDIR is set to the test's folder so that a wrong fallback would not touch the
  // real one.
  auto opened = open_startup_store(fake({{"APPDATA", (tmp / "roaming").string()},
                                         {"TMPDIR", tmp.path().string()}}),
                                   diagnostics);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->folder, tmp / "roaming" / "trovasket");
  EXPECT_FALSE(opened->fallback);
  EXPECT_TRUE(fs::exists(tmp / "roaming" / "trovasket" / "config.db"));
  EXPECT_EQ(diagnostics.str(), "");
}

TEST(StartupStore, DataFolderInTheTemporaryFolderIsMadePrivate) {
  TempDir tmp;
  std::ostringstream diagnostics;
  // No user folder is given, so the data folder itself lands in the temporary folder. It counts as
  // the normal store, hence fallback stays false, but it is closed to other users.
  auto opened = open_startup_store(fake({{"TMPDIR", tmp.path().string()}}), diagnostics);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->folder, tmp / "trovasket");
  EXPECT_FALSE(opened->fallback);
  EXPECT_EQ(mode_of(tmp / "trovasket"), 0700u);
}

TEST(StartupStore, FailingDataFolderFallsBackWithOneDiagnosticPerStep) {
  TempDir tmp;
  // A file in place of a parent folder makes creating the data folder fail, for root as well.
  app_fixtures::write_file(tmp / "roaming", "a file where the folder should be");
  std::ostringstream diagnostics;
  auto opened = open_startup_store(
      fake({{"APPDATA", (tmp / "roaming").string()}, {"TMPDIR", tmp.path().string()}}),
      diagnostics);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(opened->fallback);
  EXPECT_EQ(opened->folder, tmp / "trovasket-fallback-config");
  EXPECT_EQ(mode_of(opened->folder), 0700u);
  // A write proves that the fallback store really works and was not merely opened.
  ASSERT_TRUE(opened->store->set_setting("k", "v"));
  const std::string text = diagnostics.str();
  EXPECT_NE(text.find("创建失败："), std::string::npos) << text;
  EXPECT_NE(text.find("配置库打开失败（配置功能不可用）：配置目录创建失败："), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST(StartupStore, PlantedTemporaryFoldersAreNeverUsed) {
  TempDir tmp;
  // Both links lead to a folder the test owns and could write to, so it is the links that cause
  // the refusal. The data folder is tried first and reported in the diagnostics; the fallback is
  // then refused too and its reason becomes the returned error.
  fs::create_directory(tmp / "planted");
  fs::create_directory_symlink(tmp / "planted", tmp / "trovasket");
  fs::create_directory_symlink(tmp / "planted", tmp / "trovasket-fallback-config");
  std::ostringstream diagnostics;
  auto opened = open_startup_store(fake({{"TMPDIR", tmp.path().string()}}), diagnostics);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(),
            fmt::format("备用配置库仍无法创建：临时目录 {} 不是本用户的私有目录，拒绝使用",
                        (tmp / "trovasket-fallback-config").string()));
  // Shows that no database was created through either link before the refusal.
  EXPECT_FALSE(fs::exists(tmp / "planted" / "config.db"));
  EXPECT_NE(diagnostics.str().find("配置库打开失败（配置功能不可用）：临时目录"), std::string::npos);
}

// An empty list and nullopt differ: "[]" is a valid setting with no folders, while nullopt means
// that there is no usable setting.
struct FontDirsCase {
  const char* what;
  std::optional<std::string> setting;
  std::optional<std::vector<std::string>> dirs;
};

class FontDirsSetting : public testing::TestWithParam<FontDirsCase> {};

TEST_P(FontDirsSetting, ParsesOnlyAnArrayOfStrings) {
  EXPECT_EQ(font_dirs_from_setting(GetParam().setting), GetParam().dirs);
}

// One wrong element rejects the whole list: ["/a",1] gives nullopt and not a list with just /a.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontDirsSetting,
    testing::Values(
        FontDirsCase{"missing", std::nullopt, std::nullopt},
        FontDirsCase{"empty list", "[]", std::vector<std::string>{}},
        FontDirsCase{"kept unchanged and in order", R"([" /b ","/a"])",
                     std::vector<std::string>{" /b ", "/a"}},
        FontDirsCase{"not JSON", "/fonts", std::nullopt},
        FontDirsCase{"a string", R"("/fonts")", std::nullopt},
        FontDirsCase{"a list holding a number", R"(["/a",1])", std::nullopt}));

TEST(PrimeFontIndex, SetsCustomFoldersAndCacheFile) {
  TempDir tmp;
  auto store = open_config_store(tmp.path());
  ASSERT_TRUE(store.has_value());
  auto index = fonts::new_font_index();
  prime_font_index(*index, **store, tmp / "data");
  EXPECT_TRUE(fonts::custom_font_dirs(*index).empty());
  EXPECT_EQ(index->cache_path(), tmp / "data" / "font-index-cache.json");

  ASSERT_TRUE((*store)->set_setting("fontDirs", R"(["/f1","/f2"])"));
  // The second call works on the same index and replaces the empty list from the first, so priming
  // can be repeated after the setting changes.
  prime_font_index(*index, **store, tmp / "data");
  EXPECT_EQ(fonts::custom_font_dirs(*index), (std::vector<std::string>{"/f1", "/f2"}));
}

TEST(AppStateAtStartup, FallbackStoreKeepsTheFontCacheInTheDataFolder) {
  TempDir tmp;
  app_fixtures::write_file(tmp / "roaming", "not a folder");
  std::ostringstream diagnostics;
  auto state = open_app_state(
      fake({{"APPDATA", (tmp / "roaming").string()}, {"TMPDIR", tmp.path().string()}}),
      diagnostics);
  ASSERT_TRUE(state.has_value()) << state.error();
  // The cache path still points under roaming, although that is a file and the store has moved to
  // the fallback. Setting the path needs no folder to exist.
  EXPECT_EQ((*state)->fonts->cache_path(), tmp / "roaming" / "trovasket" / "font-index-cache.json");
  // Equal to a default status: opening the state prepares the index but reports no scan yet.
  EXPECT_EQ(fonts::font_status(*(*state)->fonts), fonts::FontStatus{});
  EXPECT_FALSE((*state)->job.current.has_value());
  ASSERT_TRUE((*state)->config->set_setting("k", "v"));
  EXPECT_TRUE(fs::exists(tmp / "trovasket-fallback-config" / "config.db"));
}

TEST(AppStateAtStartup, CustomFontFoldersComeFromTheStore) {
  TempDir tmp;
  {
    // This must be the very folder that the chain derives from APPDATA below, or the state would
    // open a different, empty store. The inner block closes this store before the state opens the
    // same file.
    auto store = open_config_store(tmp / "roaming" / "trovasket");
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE((*store)->set_setting("fontDirs", R"(["/f"])"));
  }
  std::ostringstream diagnostics;
  auto state = open_app_state(fake({{"APPDATA", (tmp / "roaming").string()}}), diagnostics);
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_EQ(fonts::custom_font_dirs(*(*state)->fonts), (std::vector<std::string>{"/f"}));
  EXPECT_EQ(diagnostics.str(), "");
}

}  // namespace
}  // namespace ofd::app::data_dir_test
