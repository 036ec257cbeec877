// reveal_path: what is started for files and folders, the fallback to
// xdg-open, the error texts (with and without a desktop), and the real
// launcher.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/reveal_path.h"
#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"

namespace ofd::app::reveal_path_test {
namespace {

using app_fixtures::PrintTo;
using app_fixtures::TempDir;
using app_test_shell::FakeLauncher;
using Launch = FakeLauncher::Launch;
namespace fs = std::filesystem;

// Checks what reveal_path starts and answers by handing it a fake launcher that records launches
// and returns preset results. dbus builds the expected gdbus command line, and the parameter table
// pairs a path and those results with the launches and error text wanted. The fixture gives a case
// its own folder, which is also the working folder. The remaining tests call file_uri directly and
// run real programs through system_launcher, so they need true and false on the machine.
std::vector<std::string> dbus(std::string_view method, const std::string& uri) {
  // gdbus reads the URI argument as a list holding one quoted string, so a raw single quote inside
  // the URI would end that string early.
  return {"gdbus",
          "call",
          "--session",
          "--timeout",
          "5",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          std::string("org.freedesktop.FileManager1.") + std::string(method),
          "['" + uri + "']",
          ""};
}

struct RevealCase {
  const char* what;
  const char* path;  // relative to the test folder, which is also the working folder
  // A value is the exit status gdbus is to report, an unexpected means it could not be started.
  // Both 1 and an unexpected lead on to xdg-open.
  std::expected<int, std::string> dbus_result;
  std::expected<void, std::string> xdg_result;
  // Expected launches and answer, given the test folder's absolute path.
  std::function<std::vector<Launch>(const std::string& root)> launches;
  const char* error;  // "" for success; "{root}" stands for the test folder's absolute path
  bool desktop = true;
};

class RevealPath : public testing::TestWithParam<RevealCase> {
 protected:
  void SetUp() override {
    // Read before the folder changes, so that TearDown has somewhere to return to.
    old_cwd_ = fs::current_path();
    fs::current_path(tmp_.path());
    fs::create_directories(tmp_ / "folder");
    app_fixtures::write_file(tmp_ / "folder" / "a b's.ofd", "x");
    app_fixtures::write_file(tmp_ / "-n.ofd", "x");
    app_fixtures::write_file(tmp_ / "folder" / "batch-report.csv", "x");
  }
  // Runs before tmp_ is destroyed, so the process is no longer inside the test folder when that
  // member goes away.
  void TearDown() override { fs::current_path(old_cwd_); }

  TempDir tmp_;
  fs::path old_cwd_;
};

TEST_P(RevealPath, StartsTheFileManagerWithOneArgumentPerPath) {
  FakeLauncher launcher;
  launcher.run_result = GetParam().dbus_result;
  launcher.start_result = GetParam().xdg_result;
  launcher.desktop = GetParam().desktop;
  auto done = reveal_path(GetParam().path, launcher);
  // The working folder is reported with links resolved, so where the temporary folder lies behind
  // a link, its unresolved path would not match.
  const std::string root = fs::canonical(tmp_.path()).string();
  if (*GetParam().error) {
    // Ends the test if there is a value, since error() may be read only when there is none.
    ASSERT_FALSE(done.has_value());
    std::string error = GetParam().error;
    if (const std::size_t at = error.find("{root}"); at != std::string::npos) error.replace(at, 6, root);
    EXPECT_EQ(done.error(), error);
  } else {
    // The streamed error() is evaluated only when the check fails, which is just when an error
    // exists.
    EXPECT_TRUE(done.has_value()) << done.error();
  }
  // Compares the whole list, so order counts and an extra launch fails the case; it runs for error
  // cases too, proving that nothing more was started.
  EXPECT_EQ(launcher.launched, GetParam().launches(root));
}

// Serves both as the fake's failure text and as the text expected from the real launcher for a
// missing program.
const std::string kNotFound = "No such file or directory";

INSTANTIATE_TEST_SUITE_P(
    Cases, RevealPath,
    testing::Values(
        RevealCase{"a folder opens itself", "folder", 0, {},
                   [](const std::string& r) {
                     // A folder goes to ShowFolders under its own URI; the file cases use
                     // ShowItems, which selects the file within its parent.
                     return std::vector<Launch>{
                         {"run", dbus("ShowFolders", "file://" + r + "/folder")}};
                   },
                   ""},
        RevealCase{"a file is selected; blanks and quotes stay inside the URI",
                   "folder/a b's.ofd", 0, {},
                   [](const std::string& r) {
                     return std::vector<Launch>{
                         {"run", dbus("ShowItems", "file://" + r + "/folder/a%20b%27s.ofd")}};
                   },
                   ""},
        RevealCase{"a name beginning with a dash goes as an absolute path", "-n.ofd", 0, {},
                   [](const std::string& r) {
                     return std::vector<Launch>{{"run", dbus("ShowItems", "file://" + r + "/-n.ofd")}};
                   },
                   ""},
        RevealCase{"no file manager on the bus: xdg-open on the file's folder",
                   "./folder/../folder/a b's.ofd", 1, {},
                   [](const std::string& r) {
                     // The path's "folder/.." is folded away before either launch. xdg-open gets a
                     // plain path, not a URI, and the parent folder, because given the file it
                     // would open the document itself.
                     return std::vector<Launch>{
                         {"run", dbus("ShowItems", "file://" + r + "/folder/a%20b%27s.ofd")},
                         {"start", {"xdg-open", r + "/folder"}}};
                   },
                   ""},
        RevealCase{"gdbus missing: xdg-open on the folder", "folder",
                   std::unexpected(kNotFound), {},
                   [](const std::string& r) {
                     return std::vector<Launch>{
                         {"run", dbus("ShowFolders", "file://" + r + "/folder")},
                         {"start", {"xdg-open", r + "/folder"}}};
                   },
                   ""},
        RevealCase{"nothing can be started", "-n.ofd", std::unexpected(kNotFound),
                   std::unexpected(kNotFound),
                   [](const std::string& r) {
                     // Both programs are tried before the error is returned. The file lies
                     // directly in the test folder, so its parent is the root without a trailing
                     // slash.
                     return std::vector<Launch>{{"run", dbus("ShowItems", "file://" + r + "/-n.ofd")},
                                                {"start", {"xdg-open", r}}};
                   },
                   "打开资源管理器失败：No such file or directory"},
        RevealCase{"missing path: nothing started", "folder/none.ofd", 0, {},
                   [](const std::string&) { return std::vector<Launch>{}; },
                   "路径不存在：folder/none.ofd"},
        // Without a desktop nothing is started and the answer names where
        // to go, the path made absolute and plain.
        RevealCase{"no desktop: a folder", "./folder/", 0, {}, [](const std::string&) { return std::vector<Launch>{}; },
                   "没有桌面可以打开，文件夹在：{root}/folder/", false},
        RevealCase{"no desktop: a file", "folder/../folder/a b's.ofd", 0, {},
                   [](const std::string&) { return std::vector<Launch>{}; },
                   "没有桌面可以打开，文件在：{root}/folder/a b's.ofd", false},
        RevealCase{"no desktop: the batch report", "folder/batch-report.csv", 0, {},
                   [](const std::string&) { return std::vector<Launch>{}; },
                   "没有桌面可以打开，报表在：{root}/folder/batch-report.csv", false},
        RevealCase{"no desktop, missing path: missing first", "folder/none.ofd", 0, {},
                   [](const std::string&) { return std::vector<Launch>{}; }, "路径不存在：folder/none.ofd", false}));

TEST(RevealPathText, PathWithANulIsMissingAsSent) {
  FakeLauncher launcher;
  // The length 6 keeps the NUL and the x; without it the string would stop at "/tmp", a folder
  // that normally exists, and the case would test nothing.
  const std::string path("/tmp\0x", 6);
  auto done = reveal_path(path, launcher);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "路径不存在：" + path);
  EXPECT_TRUE(launcher.launched.empty());
}

// Encoding goes byte by byte: 档 is three bytes in UTF-8 and becomes %E6%A1%A3. The percent sign is
// encoded as well, or a reader would take it for the start of an escape.
TEST(FileUri, EncodesEverythingButUnreservedBytesAndSlashes) {
  EXPECT_EQ(file_uri("/a-b_c.d~/档 %'\"\\"),
            "file:///a-b_c.d~/%E6%A1%A3%20%25%27%22%5C");
}

struct LaunchCase {
  const char* what;
  std::vector<std::string> argv;
  std::expected<int, std::string> result;
};

class SystemLauncher : public testing::TestWithParam<LaunchCase> {};

TEST_P(SystemLauncher, RunsWithoutAShell) {
  // Compares the whole expected, so exit status 1 from false counts as a value and not as a launch
  // error.
  EXPECT_EQ(system_launcher()->run(GetParam().argv), GetParam().result);
}

// With a shell, "; false" would run a second command and give 1; as a plain argument it leaves 0.
// A NUL would cut a C argument short, so "a\0b" must be refused, as must an empty argv.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemLauncher,
    testing::Values(LaunchCase{"exit status 0", {"true"}, 0},
                    LaunchCase{"exit status 1", {"false"}, 1},
                    LaunchCase{"shell syntax is just an argument", {"true", "; false"}, 0},
                    LaunchCase{"program missing", {"/no/such/program"}, std::unexpected(kNotFound)},
                    LaunchCase{"argument holding a NUL", {"true", std::string("a\0b", 3)},
                               std::unexpected(std::string("Invalid argument"))},
                    LaunchCase{"no program", {}, std::unexpected(std::string("Invalid argument"))}));

// start gives no exit status, yet it must still report a program that could not be started.
TEST(SystemLauncherStart, ReturnsWithoutWaiting) {
  EXPECT_TRUE(system_launcher()->start({"true"}).has_value());
  EXPECT_EQ(system_launcher()->start({"/no/such/program"}), std::unexpected(kNotFound));
}

}  // namespace
}  // namespace ofd::app::reveal_path_test
