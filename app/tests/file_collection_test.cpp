// File collection over a small tree built in a temporary folder: extension
// matching, depth, order, links (loops, broken ones), and the command.
#include "app/batch/file_collection.h"

#include <gtest/gtest.h>

#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"

namespace file_collection_test {
namespace {

using namespace ofd::app;
namespace fs = std::filesystem;

TEST(HasExtension, ReadsTheTextAfterTheLastDot) {
  struct Case {
    const char* name;
    bool ofd;
  };
  const Case cases[] = {
      {"a.ofd", true},   {"a.OFD", true},  {"a.Ofd", true},     {"a.tar.ofd", true}, {".ofd", false},
      {"ofd", false},    {"a.", false},    {"a.ofdx", false},   {"a.pdf", false},    {"a.ofd.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_extension(c.name, "ofd"), c.ofd) << c.name;
}

class CollectFiles : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return (dir_ / relative).string(); }
  void touch(const std::string& relative) {
    fs::create_directories(fs::path(at(relative)).parent_path());
    app_fixtures::write_file(at(relative), "x");
  }
  app_fixtures::TempDir dir_;
};

TEST_F(CollectFiles, TakesNamedFilesOfTheModeOnly) {
  touch("A.OFD");
  touch("b.pdf");
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    const char* mode;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"upper-case extension, text unchanged", {at("A.OFD")}, "ofda", {at("A.OFD")}},
      {"another mode's file", {at("A.OFD")}, "pdf2ofd", {}},
      {"pdf mode", {at("A.OFD"), at("b.pdf")}, "pdf2ofd", {at("b.pdf")}},
      {"unknown mode", {at("A.OFD"), dir_.path().string()}, "OFD2PDF", {}},
      {"missing path", {at("gone.ofd")}, "meta", {}},
      {"no paths", {}, "meta", {}},
      {"duplicates once", {at("A.OFD"), at("A.OFD")}, "ofd2pdf", {at("A.OFD")}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_files(c.paths, c.mode), c.found) << c.what;
}

TEST_F(CollectFiles, WalksFoldersToLevelSixInByteOrder) {
  touch("a.ofd");
  touch("B.ofd");
  touch(".ofd");
  std::string deep;
  for (int level = 1; level <= 7; ++level) {
    deep += "d" + std::to_string(level) + "/";
    touch(deep + "f.ofd");
  }
  std::vector<std::string> expected{at("B.ofd"), at("a.ofd")};
  std::string path = dir_.path().string();
  for (int level = 1; level <= 6; ++level) {  // d7 is level 7: not read
    path += "/d" + std::to_string(level);
    expected.push_back(path + "/f.ofd");
  }
  std::sort(expected.begin(), expected.end());
  // Named twice, and once more inside itself: every file once.
  EXPECT_EQ(collect_files({dir_.path().string(), dir_.path().string(), at("d1")}, "ofd2pdf"), expected);
}

TEST_F(CollectFiles, FollowsLinksButReadsEachFolderOnce) {
  touch("real/x.ofd");
  fs::create_directory_symlink(dir_.path(), dir_ / "real/loop");   // a loop back to the top
  fs::create_directory_symlink(dir_ / "real", dir_ / "alias");     // the same folder twice
  fs::create_symlink(dir_ / "nowhere.ofd", dir_ / "real/broken.ofd");
  const auto found = collect_files({dir_.path().string()}, "ofd2pdf");
  // "real" is read once, under whichever name came first; the broken link
  // counts as a file of a walked folder.
  ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
  EXPECT_TRUE(found[0].ends_with("/broken.ofd")) << found[0];
  EXPECT_TRUE(found[1].ends_with("/x.ofd")) << found[1];
  // A broken link named directly is not a readable file.
  EXPECT_EQ(collect_files({at("real/broken.ofd")}, "ofd2pdf"), std::vector<std::string>{});
  // A link to a folder named directly is walked.
  EXPECT_EQ(collect_files({at("alias")}, "ofd2pdf"),
            (std::vector<std::string>{at("alias/broken.ofd"), at("alias/x.ofd")}));
}

TEST(CollectFilesCommand, AnswersTheSortedList) {
  app_test_shell::TestShell shell;
  app_fixtures::write_file(shell.tmp() / "z.ofd", "x");
  app_fixtures::write_file(shell.tmp() / "m.ofd", "x");
  const auto list = nlohmann::json::array({(shell.tmp() / "z.ofd").string(), (shell.tmp() / "m.ofd").string()});
  const Answer answer = shell.call("collect_files", CallPayload(nlohmann::json{{"paths", list}, {"mode", "meta"}}));
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, nlohmann::json::array({list[1], list[0]}).dump());
  EXPECT_FALSE(shell.call("collect_files", R"({"paths":[]})").ok);
}

// A name that is not UTF-8 does not refuse its folder: the other files
// come as texts, that one as an entry with its reason.
TEST(CollectFilesCommand, ANameThatIsNotUtf8IsListedWithItsReason) {
  app_test_shell::TestShell shell;
  app_fixtures::write_file(shell.tmp() / "a.ofd", "x");
  app_fixtures::write_file(shell.tmp() / "\xB9\xAB\xCE\xC4.ofd", "x");  // "公文" in GBK
  app_fixtures::write_file(shell.tmp() / "z.ofd", "x");
  const Answer answer = shell.call(
      "collect_files", CallPayload(nlohmann::json{{"paths", {shell.tmp().path().string()}}, {"mode", "ofda"}}));
  ASSERT_TRUE(answer.ok) << answer.json;
  const std::string dir = shell.tmp().path().string();
  EXPECT_EQ(nlohmann::json::parse(answer.json),
            nlohmann::json::array({dir + "/a.ofd", dir + "/z.ofd",
                                   {{"file", dir + "/\uFFFD\uFFFD\uFFFD\uFFFD.ofd"}, {"error", kUnreadableFileName}}}))
      << answer.json;
}

}  // namespace
}  // namespace file_collection_test
