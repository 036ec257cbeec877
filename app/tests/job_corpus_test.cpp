// The commands over the sample corpus with this build's own services: a
// single-file conversion and a preview of real files, and a whole batch over
// the corpus's OFD folder.
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"
#include "archive/check/compliance_report.h"
#include "testsupport/corpus.h"

namespace ofd::app::job_corpus_test {
namespace {

using app_test_shell::TestShell;
using nlohmann::json;
namespace fs = std::filesystem;

json call(TestShell& shell, const std::string& command, const json& args) {
  const Answer answer = shell.call(command, CallPayload(args));
  EXPECT_TRUE(answer.ok) << command << ": " << answer.json;
  return json::parse(answer.json);
}

const char* kSamples[] = {"reader__helloworld.ofd", "converter__ano.ofd", "converter__signout.ofd",
                          "layout__Page5.ofd"};

TEST(JobCorpus, ConvertFileWritesAPdfBesideTheOutputFolder) {
  OFD_REQUIRE_CORPUS();
  TestShell shell;
  for (const char* name : kSamples) {
    SCOPED_TRACE(name);
    const fs::path in = *testsupport::corpus_dir() / "ofd" / name;
    const json result = call(shell, "convert_file",
                             {{"file", in.string()}, {"outDir", (shell.tmp() / "out").string()},
                              {"opts", {{"mode", "ofd2pdf"}}}});
    EXPECT_EQ(result["status"], "ok") << result;
    EXPECT_GT(result["pages"].get<std::uint64_t>(), 0u);
    const std::string pdf = app_fixtures::read_file(result["outPath"].get<std::string>());
    EXPECT_TRUE(pdf.starts_with("%PDF-1.7")) << result["outPath"];
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  }
}

TEST(JobCorpus, PreviewRendersEveryPageCountAndAPng) {
  OFD_REQUIRE_CORPUS();
  TestShell shell;
  for (const char* name : kSamples) {
    SCOPED_TRACE(name);
    const fs::path in = *testsupport::corpus_dir() / "ofd" / name;
    const json result = call(shell, "preview_render", {{"path", in.string()}, {"page", 0u}, {"targetWidth", 600u}});
    EXPECT_GT(result["pages"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(result["png"].get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG signature";
  }
}

// The OFD/A check answers the fourteen rules in order; the ofda mode brings
// a plain sample to a package that the same check passes.
TEST(JobCorpus, OfdaCheckAndRepairOfRealFiles) {
  OFD_REQUIRE_CORPUS();
  // The font index is never ready here: the repair goes on with the
  // fallback font after a short wait.
  TestShell shell{default_command_table(), true, nullptr, FontWait{5, std::chrono::milliseconds(1)}};
  for (const char* name : {"archive__test-ofda.ofd", "reader__helloworld.ofd"}) {
    SCOPED_TRACE(name);
    const fs::path in = *testsupport::corpus_dir() / "ofd" / name;
    const json report = call(shell, "ofda_check_file", {{"path", in.string()}});
    ASSERT_EQ(report["items"].size(), archive::kRuleIds.size()) << report;
    for (std::size_t i = 0; i < archive::kRuleIds.size(); ++i)
      EXPECT_EQ(report["items"][i]["rule"], archive::kRuleIds[i]);
    EXPECT_TRUE(report["missingFonts"].is_array());
  }
  const fs::path plain = *testsupport::corpus_dir() / "ofd" / "reader__helloworld.ofd";
  EXPECT_EQ(call(shell, "ofda_check_file", {{"path", plain.string()}})["isCompliant"], false);
  const json result = call(shell, "convert_file",
                           {{"file", plain.string()}, {"outDir", (shell.tmp() / "out").string()},
                            {"opts", {{"mode", "ofda"}}}});
  ASSERT_EQ(result["status"], "ok") << result;
  EXPECT_EQ(result["ofda"]["beforeCompliant"], false);
  const json after = call(shell, "ofda_check_file", {{"path", result["outPath"]}});
  EXPECT_EQ(after["isCompliant"], result["ofda"]["afterCompliant"]) << after;
  EXPECT_EQ(after["isCompliant"], true) << after;
  EXPECT_EQ(std::distance(fs::directory_iterator(shell.tmp() / "out"), fs::directory_iterator()), 1)
      << "the output alone, no temporary file";
}

// Packages whose entries name one page file, or whose page files name one
// resource file, many times: the preview draws the first page and OFD to
// PDF converts it, reading those files once; the check, the repair and the
// metadata form read the whole package and refuse it before the files
// named again are parsed.
TEST(JobCorpus, FilesNamedByManyPages) {
  OFD_REQUIRE_CORPUS();
  struct Case {
    const char* file;
    int pages;
    const char* bytes;  // the bytes named again, as the refusal gives them
  };
  const Case cases[] = {
      {"package-1000-entries-one-page.ofd", 1000, "177229593 字节"},  // a page file of 1,500 objects
      {"pageres-2000-entries.ofd", 2000, "610634530 字节"},           // one page file, its PageRes of 305 KB
      {"pageres-1000-entries-large.ofd", 1000, "1219249530 字节"},    // the same, a PageRes of 1.2 MB
      {"pageres-shared-by-2000-pages.ofd", 2000, "609986854 字节"},   // 2,000 page files, one PageRes of 305 KB
  };
  TestShell shell{default_command_table(), true, nullptr, FontWait{5, std::chrono::milliseconds(1)}};
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path in = *testsupport::corpus_dir() / "cases" / c.file;
    if (!fs::exists(in)) {
      missing += std::string(" ") + c.file;
      continue;
    }
    const json preview = call(shell, "preview_render", {{"path", in.string()}, {"page", 0u}});
    EXPECT_EQ(preview["pages"], c.pages);
    EXPECT_TRUE(preview["png"].get<std::string>().starts_with("iVBORw0KGgo")) << "a PNG signature";
    const json pdf = call(shell, "convert_file",
                          {{"file", in.string()}, {"outDir", (shell.tmp() / "pdf").string()},
                           {"opts", {{"mode", "ofd2pdf"}, {"pages", "1"}, {"overwrite", true}}}});
    EXPECT_EQ(pdf["status"], "ok") << pdf;
    EXPECT_EQ(pdf["pages"], 1) << pdf;

    const std::string refusal = fmt::format(
        "打开失败：非法的 OFD 包结构: 重复列出的页面文件超过上限 32 MiB（读到 /Doc_0/Document.xml 时共 {}）", c.bytes);
    for (const char* command : {"ofda_check_file", "meta_read_file"}) {
      EXPECT_EQ(shell.call(command, CallPayload(json{{"path", in.string()}})), (Answer{false, json(refusal).dump()}))
          << command;
    }
    const json repair = call(shell, "convert_file",
                             {{"file", in.string()}, {"outDir", (shell.tmp() / "out").string()},
                              {"opts", {{"mode", "ofda"}, {"overwrite", true}}}});
    EXPECT_EQ(repair["status"], "fail") << repair;
    EXPECT_EQ(repair["error"], refusal);
  }
  if (!missing.empty()) GTEST_SKIP() << "not found in the corpus's cases:" << missing;
}

TEST(JobCorpus, BatchOverTheOfdFolderGivesOnePdfAndOneRowPerFile) {
  OFD_REQUIRE_CORPUS();
  TestShell shell;
  const auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  json cfg{{"mode", "ofd2pdf"}, {"files", json::array()}, {"outDir", (shell.tmp() / "out").string()}};
  for (const fs::path& f : files) cfg["files"].push_back(f.string());
  const json id = call(shell, "start_batch", {{"cfg", cfg}});
  bool done = false;
  for (int i = 0; i < 6000 && !done; ++i) {  // up to ten minutes under the sanitizers
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto events = shell.sink().events();
    done = !events.empty() && events.back().starts_with("batch-done");
  }
  ASSERT_TRUE(done);
  while (true) {
    std::lock_guard lock(shell.state().job.mutex);
    if (!shell.state().job.current) break;
  }
  const auto events = shell.sink().events();
  ASSERT_EQ(events.size(), files.size() + 1);
  std::size_t ok = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const json e = json::parse(events[i].substr(events[i].find(' ') + 1));
    EXPECT_EQ(e["index"], i);
    EXPECT_EQ(e["file"], files[i].string());
    if (e["status"] == "ok") {
      ++ok;
      EXPECT_TRUE(app_fixtures::read_file(e["outPath"].get<std::string>()).starts_with("%PDF-"));
    } else {
      // A file the converter refuses says why; it never stops the batch.
      EXPECT_TRUE(e["error"].get<std::string>().starts_with("转换失败：")) << e;
      EXPECT_FALSE(fs::exists(e["outPath"].get<std::string>())) << "no half-written output";
    }
  }
  EXPECT_EQ(ok, files.size()) << "every sample converts";
  const json summary = json::parse(events.back().substr(events.back().find(' ') + 1));
  EXPECT_EQ(summary["jobId"], id);
  EXPECT_EQ(summary["ok"], ok);
  EXPECT_EQ(summary["total"], files.size());
  const std::string csv = app_fixtures::read_file(shell.tmp() / "out/batch-report.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<std::ptrdiff_t>(files.size() + 1))
      << "the header and one line per file";
}

}  // namespace
}  // namespace ofd::app::job_corpus_test
