// The batch engine over a per-file job double: the events and their order,
// output names, existing files under an output's name, cancellation before a file and during
// the font wait, one batch at a time, the metadata rows of mode meta, faults
// inside the job, and the report's exact bytes.
#include "app/batch/batch_engine.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <latch>
#include <limits>
#include <regex>
#include <thread>

#include "app/batch/batch_report.h"
#include "app/batch/output_names.h"
#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"

namespace ofd::app::batch_engine_test {
namespace {

using app_test_shell::RecordingSink;
namespace fs = std::filesystem;
using nlohmann::json;

// One call the engine made to the job double. The arguments are copied, so a test can look at them
// after the job has returned.
struct Call {
  std::string input;
  std::string output;
  JobConfig job;
  JobMode mode;
};

// A shared state, a recorder of events, and a job that answers what
// `answer` says for each input (Produced with one warning by default).
class Batch {
 public:
  // Nothing here ever fills this index, so a batch that waits for fonts either uses up its polls
  // or is cancelled.
  Batch() {
    state->fonts = fonts::new_font_index();
  }

  // Wraps answer in a job that first records the call. The job holds a pointer to this Batch and
  // runs on the worker's thread, so answer and wait must be set before start, and a test calls
  // done() before the Batch goes out of scope.
  std::expected<std::string, std::string> start(JobConfig config) {
    FileJob job = [this](const std::string& input, const std::string& output, const JobConfig& c,
                         JobMode mode, const fonts::SystemFontIndex*) {
      {
        // The lock covers the recording alone. An answer runs without it, so it may block on a
        // latch or lock the same mutex itself.
        std::lock_guard lock(mutex);
        calls.push_back({input, output, c, mode});
      }
      return answer(input);
    };
    return start_batch(BatchStart{state, sink, std::move(job), wait}, std::move(config));
  }

  // Waits for "batch-done" and for the worker to empty the slot.
  json done() {
    // Sleeps up to 3000 times 5 ms, about 15 seconds, before the test is failed instead of
    // hanging.
    for (int i = 0; i < 3000; ++i) {
      const auto events = payloads();
      if (!events.empty() && events.back().first == "batch-done") {
        // The summary can be seen while the slot is still taken, and a start at that moment would
        // be refused as busy. The lock is released on each round so that the worker can get in and
        // clear the slot.
        while (true) {
          std::lock_guard lock(state->job.mutex);
          if (!state->job.current) break;
        }
        return events.back().second;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no batch-done";
    return {};
  }

  // The sink keeps an event as its name, a space and the JSON text. Splitting at the first space
  // is enough, since blanks inside the payload come later.
  std::vector<std::pair<std::string, json>> payloads() {
    std::vector<std::pair<std::string, json>> out;
    for (const std::string& e : sink->events()) {
      const std::size_t space = e.find(' ');
      out.emplace_back(e.substr(0, space), json::parse(e.substr(space + 1)));
    }
    return out;
  }
  // Collects from all batches run on this object, so after two batches the indexes simply go on
  // counting.
  std::vector<json> files() {
    std::vector<json> out;
    for (auto& [name, payload] : payloads())
      if (name == "batch-file") out.push_back(payload);
    return out;
  }

  // The output folder is named here but not created; that is left to the batch.
  JobConfig config(std::string mode, std::vector<std::string> files) {
    return JobConfig{.mode = std::move(mode), .files = std::move(files), .out_dir = (tmp / "out").string()};
  }

  app_fixtures::TempDir tmp;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  FontWait wait{20, std::chrono::milliseconds(1)};  // the index never gets ready here
  // Two pages and the single warning "w"; other tests rely on that "w" to tell the job's own
  // warning from one the engine adds.
  std::function<JobResult(const std::string&)> answer = [](const std::string&) -> JobResult {
    return Produced{{"w"}, std::nullopt, 2};
  };
  // Guards calls while the worker runs. After done() the worker has left the slot, and the tests
  // read calls without locking.
  std::mutex mutex;
  std::vector<Call> calls;
};

// Leaves only the keys a test can know (not the times nor the memory).
json stable(json payload) {
  payload.erase("secondsMs");
  payload.erase("memoryMb");
  return payload;
}

// The four inputs cover the kinds of result: a.ofd is produced, b.ofd fails, c.ofd is skipped and
// d.ofd ends early as ok. Hence the summary's ok 2, fail 1, skip 1.
TEST(BatchEngine, EmitsOneEventPerFileInOrderThenTheSummary) {
  Batch b;
  b.answer = [](const std::string& input) -> JobResult {
    if (input.ends_with("b.ofd")) return Early{"fail", "转换失败：x", std::nullopt};
    if (input.ends_with("c.ofd")) return Early{"skip", "已签名", OfdaOutcome{true, true, {}, {"skipped-signed"}}};
    if (input.ends_with("d.ofd")) return Early{"ok", "", std::nullopt};
    return Produced{{"w1", "w2"}, OfdaOutcome{false, true, {"宋体"}, {"a:b"}}, 0};
  };
  auto id = b.start(b.config("ofda", {"/in/a.ofd", "/in/b.ofd", "/in/c.ofd", "/in/d.ofd"}));
  ASSERT_TRUE(id.has_value()) << id.error();
  // A random UUID in lower case: the third group starts with the version digit 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  const json summary = b.done();
  const std::string out = (b.tmp / "out").string();
  const auto events = b.payloads();
  ASSERT_EQ(events.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events[i].first, "batch-file");
  // Compared as raw text because parsing into nlohmann::json sorts the keys, which would hide a
  // wrong member order.
  EXPECT_TRUE(b.sink->events()[0].starts_with(R"(batch-file {"jobId":")" + *id + R"(","index":0,"total":4,"file":)"))
      << "members in record order";
  EXPECT_TRUE(b.sink->events()[4].starts_with(R"(batch-done {"jobId":")" + *id + R"(","ok":2,"fail":1,"skip":1,"total":4,"secondsMs":)"));
  EXPECT_EQ(stable(events[0].second),
            json::parse(R"({"jobId":")" + *id + R"(","index":0,"total":4,"file":"/in/a.ofd","status":"ok",)" +
                        R"("outPath":")" + out + R"(/a.ofd","pages":0,"warnings":["w1","w2"],"error":"",)" +
                        R"("ofda":{"beforeCompliant":false,"afterCompliant":true,"missingFonts":["宋体"],"actions":["a:b"]}})"));
  // A failed file still reports the path its output would have had.
  EXPECT_EQ(stable(events[1].second),
            json::parse(R"({"jobId":")" + *id + R"(","index":1,"total":4,"file":"/in/b.ofd","status":"fail",)" +
                        R"("outPath":")" + out + R"(/b.ofd","pages":0,"warnings":[],"error":"转换失败：x"})"))
      << "no ofda key at all without an archive result";
  EXPECT_EQ(events[2].second["status"], "skip");
  EXPECT_EQ(events[2].second["ofda"]["actions"], json::array({"skipped-signed"}));
  EXPECT_EQ(events[3].second["status"], "ok");
  EXPECT_TRUE(events[0].second["memoryMb"].is_number());
  EXPECT_EQ(events[4].first, "batch-done");
  EXPECT_EQ(stable(summary), json::parse(R"({"jobId":")" + *id +
                                         R"(","ok":2,"fail":1,"skip":1,"total":4,"cancelled":false,"csvPath":")" +
                                         out + R"(/batch-report.csv"})"));
  // The job is called for files that fail or are skipped by its own answer too; it is the job that
  // decides here, not the engine.
  ASSERT_EQ(b.calls.size(), 4u);
  EXPECT_EQ(b.calls[1].input, "/in/b.ofd");
  EXPECT_EQ(b.calls[1].output, out + "/b.ofd");
  EXPECT_EQ(b.calls[1].mode, JobMode::Ofda);
  // The job is handed the whole batch's configuration, list of files included, and not one cut
  // down to its file.
  EXPECT_EQ(b.calls[1].job, b.config("ofda", {"/in/a.ofd", "/in/b.ofd", "/in/c.ofd", "/in/d.ofd"}));
}

TEST(BatchEngine, OutputNamesAreUniqueWithinTheBatch) {
  Batch b;
  // The folders of the inputs do not matter, so three x.ofd become x, x-2 and x-3, while X differs
  // in case and stays. Just the last extension is dropped, and ".ofd" counts as a stem. The empty
  // path, "/d/.." and "/" have no usable name and share "output", numbered like the rest.
  const std::vector<std::string> files = {"/d1/x.ofd", "/d2/x.ofd", "/d3/x.ofd",     "/d4/X.ofd",
                                          "",          "/d/report.tar.ofd", "/d/.ofd", "/d/README",
                                          "/d/dir/",   "/d/..",     "/"};
  ASSERT_TRUE(b.start(b.config("ofd2pdf", files)).has_value());
  b.done();
  std::vector<std::string> names;
  for (const json& f : b.files()) names.push_back(fs::path(f["outPath"].get<std::string>()).filename());
  EXPECT_EQ(names, (std::vector<std::string>{"x.pdf", "x-2.pdf", "x-3.pdf", "X.pdf", "output.pdf",
                                             "report.tar.pdf", ".ofd.pdf", "README.pdf", "dir.pdf",
                                             "output-2.pdf", "output-3.pdf"}));
}

TEST(BatchEngine, UniqueOutputNameCountsFromTwo) {
  std::set<std::string, std::less<>> names;
  // The function enters the name it returns into the set; that is why the same request gives
  // another name the next time.
  EXPECT_EQ(unique_output_name(names, "a", "ofd"), "a.ofd");
  EXPECT_EQ(unique_output_name(names, "a", "ofd"), "a-2.ofd");
  // Takes a name the function did not give out itself. Counting then goes past a, a-2 and a-3 to
  // a-4.
  names.insert("a-3.ofd");
  EXPECT_EQ(unique_output_name(names, "a", "ofd"), "a-4.ofd");
  // The extension is part of the compared name, so a.pdf is still free.
  EXPECT_EQ(unique_output_name(names, "a", "pdf"), "a.pdf");
  // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, whose UTF-8 bytes are EF BF BD.
  EXPECT_EQ(output_stem("dir/bad\xFF.ofd"), "bad\xEF\xBF\xBD");
}

// Without 「覆盖已有输出」 nothing that stands under an output's name is
// replaced, whatever its age, in every mode, beside the inputs or in a
// folder of its own: the file is skipped with the reason and the user's
// bytes stay. With the box the job runs and its output takes the name. The
// job here replaces whatever it is handed, as a careless one would.
TEST(BatchEngine, AnExistingFileOfTheOutputsNameIsKeptUnlessOverwriting) {
  struct Row {
    const char* mode;
    const char* in_ext;
    const char* out_dir;        // "in" (beside the inputs) or "out"
    const char* user_name_end;  // the output's name after the stem
  };
  // Each mode runs into a separate folder and beside its inputs. For ofda and meta the extension
  // stays the same, so beside the inputs the plain name would be the input itself and a suffix is
  // expected; the two PDF modes change the extension and need none.
  const Row rows[] = {
      {"ofd2pdf", "ofd", "out", ".pdf"},  {"pdf2ofd", "pdf", "out", ".ofd"},
      {"ofda", "ofd", "out", ".ofd"},     {"meta", "ofd", "out", ".ofd"},
      {"ofd2pdf", "ofd", "in", ".pdf"},   {"pdf2ofd", "pdf", "in", ".ofd"},
      {"ofda", "ofd", "in", "_ofda.ofd"}, {"meta", "ofd", "in", "_meta.ofd"},
  };
  // What stands under each input's output name before the batch.
  struct Existing {
    const char* stem;
    int age_s;      // how much older than the input; INT_MIN: a dangling link
    bool present;
  };
  // Marks the row that needs a link instead of a file; no real age in the table comes near this
  // value.
  constexpr int kLink = std::numeric_limits<int>::min();
  const Existing existing[] = {
      {"none", 0, false}, {"older", 3600, true}, {"same", 0, true}, {"newer", -3600, true}, {"link", kLink, true},
  };
  for (const Row& row : rows) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(fmt::format("{} into {}, overwrite {}", row.mode, row.out_dir, overwrite));
      Batch b;
      // An answer is given the input alone, so the output path is taken from the call recorded
      // just before. That works because the worker handles one file after another.
      b.answer = [&b](const std::string&) -> JobResult {
        std::lock_guard lock(b.mutex);
        app_fixtures::write_file(b.calls.back().output, "converted");
        return Produced{{"w"}, std::nullopt, 1};
      };
      const fs::path in_dir = b.tmp / "in";
      const fs::path out_dir = b.tmp / row.out_dir;
      fs::create_directories(in_dir);
      fs::create_directories(out_dir);
      std::vector<std::string> files;
      for (const Existing& e : existing) {
        const fs::path in = in_dir / fmt::format("{}.{}", e.stem, row.in_ext);
        app_fixtures::write_file(in, "input");
        files.push_back(in.string());
        if (!e.present) continue;
        const fs::path user = out_dir / fmt::format("{}{}", e.stem, row.user_name_end);
        if (e.age_s == kLink) {
          // The target does not exist, so a check that follows links would call the name free. The
          // link must count as something standing there all the same.
          fs::create_symlink("nowhere", user);
          continue;
        }
        app_fixtures::write_file(user, fmt::format("the user's own {}", e.stem));
        // The age is subtracted from the input's own time: 3600 makes the file an hour older,
        // -3600 an hour newer.
        fs::last_write_time(user, fs::last_write_time(in) - std::chrono::seconds(e.age_s));
      }
      JobConfig config = b.config(row.mode, files);
      config.out_dir = out_dir.string();
      config.overwrite = overwrite;
      // Without any patch a meta file is skipped for that reason, and the test would not reach the
      // naming rules.
      if (std::string_view(row.mode) == "meta") config.meta_patch = json::object({{"title", "t"}});
      ASSERT_TRUE(b.start(config).has_value());
      const json summary = b.done();
      const auto events = b.files();
      ASSERT_EQ(events.size(), std::size(existing));
      const std::string report = app_fixtures::read_file(out_dir / "batch-report.csv");
      for (std::size_t i = 0; i < events.size(); ++i) {
        const Existing& e = existing[i];
        SCOPED_TRACE(e.stem);
        const fs::path out = out_dir / fmt::format("{}{}", e.stem, row.user_name_end);
        EXPECT_EQ(events[i]["outPath"], out.string());
        // Age plays no part in what is expected: being there without overwriting is enough to be
        // kept.
        const bool kept = e.present && !overwrite;
        if (!kept) {
          EXPECT_EQ(events[i]["status"], "ok");
          EXPECT_EQ(app_fixtures::read_file(out), "converted");
          continue;
        }
        EXPECT_EQ(events[i]["status"], "skip");
        // A leading underscore marks the rows where the output had to be renamed; their message
        // names the new file, while the other one is a fixed text.
        const bool renamed = std::string_view(row.user_name_end).starts_with('_');
        const std::string reason =
            renamed ? fmt::format("输出与输入文件同名，改名后的输出 {} 已存在，未覆盖（勾选「覆盖已有输出」可替换）",
                                  out.filename().string())
                    : "输出目录中已有同名文件，未覆盖（勾选「覆盖已有输出」可替换）";
        EXPECT_EQ(events[i]["error"], reason);
        EXPECT_NE(report.find(reason), std::string::npos) << "the report says so too";
        if (e.age_s == kLink) {
          // is_symlink looks at the link itself, so this shows that it was neither followed nor
          // replaced.
          EXPECT_TRUE(fs::is_symlink(out));
        } else {
          EXPECT_EQ(app_fixtures::read_file(out), fmt::format("the user's own {}", e.stem));
        }
      }
      // Four of the five names are taken. Without overwriting that gives 4 skips and 1 call of the
      // job, with overwriting 0 skips and 5 calls.
      const std::size_t kept_files = overwrite ? 0 : std::size(existing) - 1;
      EXPECT_EQ(summary["skip"], kept_files);
      EXPECT_EQ(b.calls.size(), std::size(existing) - kept_files) << "the job never sees a kept name";
    }
  }
}

// An output never lands on a listed input: a plain name that is an input
// file (this file's or another's, by any spelling or link) takes the
// mode's suffix, said in the row and the report; a rerun finds that output
// and skips it with a reason; an earlier output listed as an input is not
// made again.
TEST(BatchEngine, OutputsNeverReplaceInputs) {
  // out_names, statuses and notes run parallel to files, one entry per input. An entry of the form
  // "a=b" in older_outputs makes a a hard link to b instead of a new file.
  struct Row {
    const char* what;
    const char* mode;
    std::vector<const char*> files;  // in the temporary folder
    const char* out_dir;             // relative to the temporary folder
    std::vector<const char*> older_outputs;  // written before, an hour older than the inputs
    std::vector<const char*> newer_outputs;  // written before, an hour newer
    bool overwrite;
    std::vector<const char*> out_names;  // each file's output name
    std::vector<const char*> statuses;
    std::vector<const char*> notes;  // first warning (ok) or error (skip); "" for none
  };
  // The braces are filled with the expected name further down. In the rows, "renamed", "rerun" and
  // "earlier" stand for these three texts.
  const std::string renamed = "输出与输入文件同名，已改为写入 {}，原文件不会被覆盖";
  const std::string rerun = "输出与输入文件同名，改名后的输出 {} 已存在，未覆盖（勾选「覆盖已有输出」可替换）";
  const std::string earlier = "此文件是先前写出的输出（名称以“_ofda”结尾），其输出会与它自身同名，已跳过；如需再次处理请另选输出目录";
  // In the row about another listed input, a.ofd in "out" is the second input, so the first file
  // writes a_ofda.ofd instead. The second gets the numbered name a-2.ofd, which is no input and
  // therefore needs neither suffix nor note.
  const Row rows[] = {
      {"ofda into the inputs' folder", "ofda", {"in/a.ofd", "in/b.ofd"}, "in", {}, {}, false,
       {"a_ofda.ofd", "b_ofda.ofd"}, {"ok", "ok"}, {"renamed", "renamed"}},
      {"meta, with overwriting: still never the input", "meta", {"in/a.ofd"}, "in", {}, {}, true,
       {"a_meta.ofd"}, {"ok"}, {"renamed"}},
      {"the folder spelt another way", "ofda", {"in/a.ofd"}, "in/../in/", {}, {}, false,
       {"a_ofda.ofd"}, {"ok"}, {"renamed"}},
      {"a hard link of the input in the output folder", "ofda", {"in/a.ofd"}, "out", {"out/a.ofd=in/a.ofd"}, {},
       true, {"a_ofda.ofd"}, {"ok"}, {"renamed"}},
      {"another listed input's name", "ofda", {"x/a.ofd", "out/a.ofd"}, "out", {}, {}, true,
       {"a_ofda.ofd", "a-2.ofd"}, {"ok", "ok"}, {"renamed", ""}},
      {"a rerun skips the renamed output with a reason", "ofda", {"in/a.ofd"}, "in", {}, {"in/a_ofda.ofd"}, false,
       {"a_ofda.ofd"}, {"skip"}, {"rerun"}},
      {"an older renamed output is kept all the same", "ofda", {"in/a.ofd"}, "in", {"in/a_ofda.ofd"}, {}, false,
       {"a_ofda.ofd"}, {"skip"}, {"rerun"}},
      {"an older renamed output is made again with overwriting", "ofda", {"in/a.ofd"}, "in", {"in/a_ofda.ofd"}, {},
       true, {"a_ofda.ofd"}, {"ok"}, {"renamed"}},
      {"an earlier output listed again is skipped", "ofda", {"in/a.ofd", "in/a_ofda.ofd"}, "in", {},
       {"in/a_ofda.ofd"}, false, {"a_ofda.ofd", "a_ofda.ofd"}, {"skip", "skip"}, {"rerun", "earlier"}},
      {"a separate output folder keeps the plain names", "ofda", {"in/a.ofd"}, "out", {}, {}, false,
       {"a.ofd"}, {"ok"}, {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Batch b;
    // Read once per row, so that inputs and earlier outputs are dated from the same moment and
    // differ by exactly the given age.
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::string> files;
    for (const char* f : row.files) {
      fs::create_directories((b.tmp / f).parent_path());
      if (!fs::exists(b.tmp / f)) app_fixtures::write_file(b.tmp / f, f);
      fs::last_write_time(b.tmp / f, now);
      files.push_back((b.tmp / f).string());
    }
    // Puts an earlier output in place before the batch starts. Without '=' in the text, find gives
    // npos and substr takes the whole of it as the path.
    auto place = [&](const char* spec, std::chrono::hours age) {
      const std::string text = spec;
      const std::size_t eq = text.find('=');
      const fs::path at = b.tmp / text.substr(0, eq);
      fs::create_directories(at.parent_path());
      if (eq != std::string::npos) {
        // A hard link is the same file under an unrelated path, so comparing paths cannot reveal
        // it. The return skips the dating below, which would change the input's time as well.
        fs::create_hard_link(b.tmp / text.substr(eq + 1), at);
        return;
      }
      app_fixtures::write_file(at, "earlier output");
      fs::last_write_time(at, now - age);
    };
    for (const char* f : row.older_outputs) place(f, std::chrono::hours(1));
    for (const char* f : row.newer_outputs) place(f, std::chrono::hours(-1));
    JobConfig config = b.config(row.mode, files);
    // The row's spelling is kept, including "in/../in/", so the engine has to recognise the folder
    // by itself.
    config.out_dir = (b.tmp / row.out_dir).string();
    config.overwrite = row.overwrite;
    if (std::string(row.mode) == "meta") config.meta_patch = json::object({{"title", "t"}});
    ASSERT_TRUE(b.start(config).has_value());
    b.done();
    const auto events = b.files();
    ASSERT_EQ(events.size(), row.files.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(row.files[i]);
      EXPECT_EQ(fs::path(events[i]["outPath"].get<std::string>()).filename(), row.out_names[i]);
      EXPECT_EQ(events[i]["status"], row.statuses[i]);
      const std::string note = row.notes[i];
      const std::string name = row.out_names[i];
      // fmt checks format strings at compile time; fmt::runtime is needed because these are held
      // in std::string.
      const std::string text = note == "renamed" ? fmt::format(fmt::runtime(renamed), name)
                               : note == "rerun" ? fmt::format(fmt::runtime(rerun), name)
                               : note == "earlier" ? earlier : "";
      if (std::string(row.statuses[i]) == "ok") {
        // The note about the new name comes before the job's own warnings. Without a renaming the
        // first warning is the job's "w".
        EXPECT_EQ(events[i]["warnings"][0], text.empty() ? "w" : text);
        EXPECT_EQ(events[i]["error"], "");
      } else {
        EXPECT_EQ(events[i]["error"], text);
      }
    }
    for (const Call& call : b.calls) {
      // Compares with every listed input and not just the call's own. weakly_canonical resolves
      // ".." and symbolic links, and accepts an output that does not exist because the double
      // writes nothing.
      for (const std::string& input : files) EXPECT_NE(fs::weakly_canonical(call.output), fs::weakly_canonical(input));
    }
    const std::string report = app_fixtures::read_file(fs::path(config.out_dir) / "batch-report.csv");
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Picks the text the row should show, the first warning for an ok file and the error for a
      // skipped one. The double's plain "w" is left out, since it says nothing about names.
      const std::string said = std::string(row.statuses[i]) == "ok" ? events[i]["warnings"][0].get<std::string>()
                                                                  : events[i]["error"].get<std::string>();
      if (!said.empty() && said != "w") {
        EXPECT_NE(report.find(said), std::string::npos) << "the report says so too";
      }
    }
  }
}

// A report that cannot be written is said in "batch-done": the reason, and
// no path to a report that is not there; the batch itself goes on.
TEST(BatchEngine, AnUnwritableReportIsAnErrorInTheSummary) {
  struct Row {
    const char* what;
    bool report_is_folder;  // else the output folder's path is a file
  };
  // The first obstacle leaves the folder usable and blocks the report alone; with the second there
  // can be no output folder at all.
  for (const Row row : {Row{"a folder named like the report", true}, Row{"an output folder that is a file", false}}) {
    SCOPED_TRACE(row.what);
    Batch b;
    const fs::path out = b.tmp / "out";
    if (row.report_is_folder) {
      fs::create_directories(out / "batch-report.csv");
    } else {
      app_fixtures::write_file(out, "a file");
    }
    ASSERT_TRUE(b.start(b.config("ofd2pdf", {"/in/a.ofd", "/in/b.ofd"})).has_value());
    const json summary = b.done();
    // The double writes no output, so the files count as ok even where the folder cannot exist.
    EXPECT_EQ(summary["ok"], 2) << "the batch goes on";
    EXPECT_EQ(summary["csvPath"], "") << "no report file is there";
    ASSERT_TRUE(summary.contains("reportError"));
    // The path in the message is what tells the user which file is meant, since csvPath is empty.
    // The system's reason follows and is left open.
    EXPECT_TRUE(summary["reportError"].get<std::string>().starts_with("报表写入失败：" + (out / "batch-report.csv").string() + ": "))
        << summary["reportError"];
  }
  Batch fine;
  ASSERT_TRUE(fine.start(fine.config("ofd2pdf", {"/in/a.ofd"})).has_value());
  EXPECT_FALSE(fine.done().contains("reportError")) << "only a report that lost lines says so";
}

TEST(BatchEngine, CancelStopsBeforeTheNextFileNotDuringTheLast) {
  // Cancelling during file 0 leaves two files to be stopped; cancelling during file 2 leaves none.
  for (const std::size_t cancel_at : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE(cancel_at);
    Batch b;
    std::string id;
    // The worker may enter the job before start has returned. The latch holds it back until id is
    // set, and makes that write visible to the worker's thread.
    std::latch started(1);
    b.answer = [&](const std::string& input) -> JobResult {
      started.wait();
      if (input == "/f" + std::to_string(cancel_at)) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return a JobResult.
        EXPECT_TRUE(cancel_batch(*b.state, id).has_value());
      }
      return Produced{};
    };
    auto started_id = b.start(b.config("ofd2pdf", {"/f0", "/f1", "/f2"}));
    ASSERT_TRUE(started_id.has_value());
    id = *started_id;
    started.count_down();
    const json summary = b.done();
    // The file during which the batch is cancelled is still finished and counted: cancelling in
    // file 0 gives one event and ok 1. In the last file there is nothing left to stop, so the
    // batch counts as complete and not as cancelled.
    const bool last = cancel_at == 2;
    EXPECT_EQ(b.files().size(), last ? 3u : 1u);
    EXPECT_EQ(summary["cancelled"], !last);
    EXPECT_EQ(summary["total"], 3);
    EXPECT_EQ(summary["ok"], last ? 3 : 1);
  }
}

TEST(BatchEngine, CancelDuringTheFontWaitEndsWithNoFile) {
  Batch b;
  // A million polls of 1 ms take over a quarter of an hour, so within the test it is the
  // cancellation that ends the wait.
  b.wait = FontWait{1'000'000, std::chrono::milliseconds(1)};
  auto id = b.start(b.config("ofda", {"/a.ofd", "/b.ofd"}));
  ASSERT_TRUE(id.has_value());
  // Gives the worker time to get into the font wait before it is cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(cancel_batch(*b.state, *id).has_value());
  const json summary = b.done();
  EXPECT_TRUE(b.files().empty());
  // total is the number of files listed and not of files handled, so it stays 2 while the other
  // counts are 0.
  EXPECT_EQ(stable(summary), json::parse(R"({"jobId":")" + *id + R"(","ok":0,"fail":0,"skip":0,"total":2,)" +
                                         R"("cancelled":true,"csvPath":")" + (b.tmp / "out").string() +
                                         R"(/batch-report.csv"})"));
  EXPECT_TRUE(b.calls.empty());
  EXPECT_EQ(app_fixtures::read_file(b.tmp / "out/batch-report.csv"),
            "\xEF\xBB\xBF文件,方向,状态,页数,耗时ms,警告,错误\n")
      << "a new report gets its header even when no file runs";
}

TEST(BatchEngine, TheFontWaitEndsAfterItsPollsAndTheBatchGoesOn) {
  Batch b;
  // The index stays unready, so the wait runs out after three polls; that is no error, and the
  // file is converted all the same.
  b.wait = FontWait{3, std::chrono::milliseconds(1)};
  ASSERT_TRUE(b.start(b.config("ofda", {"/a.ofd"})).has_value());
  EXPECT_EQ(b.done()["ok"], 1);
}

TEST(BatchEngine, OneBatchAtATime) {
  Batch b;
  // entered tells the test that the worker is inside the job, and release keeps it there while the
  // refusals are checked.
  std::latch entered(1);
  std::latch release(1);
  b.answer = [&](const std::string&) -> JobResult {
    entered.count_down();
    release.wait();
    return Produced{};
  };
  JobConfig config = b.config("meta", {"/a.ofd"});
  config.meta_patch = json::object({{"title", "t"}});  // without a patch the file is skipped, not run
  auto first = b.start(std::move(config));
  ASSERT_TRUE(first.has_value());
  // Cancelling before the worker has picked up its file would end the batch
  // at once; the checks below need a worker that is still busy.
  entered.wait();
  const std::string busy = "已有批量任务进行中（请等待完成或先取消）";
  EXPECT_EQ(b.start(b.config("ofd2pdf", {"/b.ofd"})), std::unexpected(busy));
  // An id that does not match cancels nothing; the message names the running batch as well as the
  // one asked for.
  EXPECT_EQ(cancel_batch(*b.state, "other"),
            std::unexpected("任务 " + *first + " 进行中，无法取消 other"));
  EXPECT_TRUE(cancel_batch(*b.state, *first).has_value());
  // Repeating the cancellation is no error as long as the batch holds the slot.
  EXPECT_TRUE(cancel_batch(*b.state, *first).has_value()) << "twice";
  EXPECT_EQ(b.start(b.config("ofd2pdf", {"/b.ofd"})), std::unexpected(busy))
      << "a cancelled batch still runs until its worker ends";
  release.count_down();
  b.done();
  // Once the worker has emptied the slot, the same id is answered with "no task running" instead
  // of success.
  EXPECT_EQ(cancel_batch(*b.state, *first), std::unexpected(std::string("当前没有进行中的任务")));
  auto second = b.start(b.config("ofd2pdf", {"/b.ofd"}));
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
  b.done();
}

TEST(BatchEngine, StartChecksModeThenFilesThenFolder) {
  struct Row {
    const char* what;
    JobConfig config;
    const char* error;
  };
  // The first row breaks all three rules and gets the mode's message, and the third breaks two and
  // gets the one about files, which fixes the order of the checks. The mode is compared untrimmed,
  // while a folder made of blanks, tabs or ideographic spaces counts as not chosen.
  const Row rows[] = {
      {"mode with a trailing blank, before the empty list", {.mode = "ofd2pdf ", .files = {}, .out_dir = ""},
       "未知模式：ofd2pdf （支持 ofd2pdf / pdf2ofd / ofda / meta）"},
      {"mode in capitals", {.mode = "OFD2PDF", .files = {"/a"}, .out_dir = "/o"},
       "未知模式：OFD2PDF（支持 ofd2pdf / pdf2ofd / ofda / meta）"},
      {"no files", {.mode = "meta", .files = {}, .out_dir = ""}, "未选择任何文件"},
      {"folder of blanks", {.mode = "ofda", .files = {"/a"}, .out_dir = " \u3000\t"}, "未选择输出目录"},
  };
  Batch b;
  for (const Row& row : rows) {
    EXPECT_EQ(b.start(row.config), std::unexpected(std::string(row.error))) << row.what;
    std::lock_guard lock(b.state->job.mutex);
    // A refused start must leave the slot empty, or the next valid start would be turned away as
    // busy.
    EXPECT_FALSE(b.state->job.current.has_value()) << row.what;
  }
}

TEST(BatchEngine, OutDirIsUsedWithItsLeadingBlank) {
  Batch b;
  JobConfig config = b.config("ofd2pdf", {"/a.ofd"});
  // Blanks count when deciding whether a folder was chosen, but they must not be trimmed from the
  // path: " out" and "out" are different folders.
  config.out_dir = (b.tmp / " out").string();
  ASSERT_TRUE(b.start(config).has_value());
  EXPECT_EQ(b.done()["csvPath"], (b.tmp / " out/batch-report.csv").string());
  EXPECT_TRUE(fs::is_directory(b.tmp / " out"));
}

TEST(BatchEngine, MetaModeTakesEachFilesRow) {
  Batch b;
  JobConfig config = b.config("meta", {"/in/a.ofd", "/in/b.ofd", "/in/A.ofd"});
  config.meta_patch = json::object({{"title", "for all"}});
  // Both accepted forms of an entry appear here, an object with file and patch, and an array of
  // the two. a.ofd is listed twice so that the first entry can be seen to win.
  config.meta_patches = json::parse(R"([{"file":"/in/b.ofd","patch":{"title":"b"}},
                                        ["/in/a.ofd", {"title":"a"}],
                                        {"file":"/in/a.ofd","patch":{"title":"second a"}}])");
  ASSERT_TRUE(b.start(config).has_value());
  b.done();
  // The third file is skipped by the engine before any job runs, hence two calls for three files.
  ASSERT_EQ(b.calls.size(), 2u);
  EXPECT_EQ(b.calls[0].job.meta_patch, json::parse(R"({"title":"a"})")) << "the first entry, array form";
  EXPECT_EQ(b.calls[1].job.meta_patch, json::parse(R"({"title":"b"})"));
  const auto files = b.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(stable(files[2]),
            json::parse(R"({"jobId":")" + files[2]["jobId"].get<std::string>() +
                        R"(","index":2,"total":3,"file":"/in/A.ofd","status":"skip","outPath":"","pages":0,)"
                        R"("warnings":[],"error":"按文件设置中未找到该文件的元数据行（Excel 未导入或该行未填写）"})"))
      << "matching is exact: a path differing in case has no row, even with metaPatch set";

  {
    Batch e;
    JobConfig bare = e.config("meta", {"/in/a.ofd", "/in/b.ofd"});
    // The files do have an entry here, just no patch in it. That makes them run with nothing to
    // change, unlike a file without an entry, which is skipped.
    bare.meta_patches = json::parse(R"([{"file":"/in/a.ofd"}, ["/in/b.ofd"]])");
    ASSERT_TRUE(e.start(bare).has_value());
    EXPECT_EQ(e.done()["skip"], 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[0].job.meta_patch, json::object()) << "an entry without its patch is the empty patch";
    EXPECT_EQ(e.calls[1].job.meta_patch, json::object()) << "so is a one-element array";
  }

  // Without entries per file, the common patch applies to the file; with neither, the file is
  // skipped.
  for (const bool with_patch : {true, false}) {
    Batch c;
    JobConfig one = c.config("meta", {"/in/a.ofd"});
    if (with_patch) one.meta_patch = json::object({{"title", "for all"}});
    ASSERT_TRUE(c.start(one).has_value());
    const json summary = c.done();
    EXPECT_EQ(summary["skip"], with_patch ? 0 : 1);
    if (with_patch) {
      ASSERT_EQ(c.calls.size(), 1u);
      EXPECT_EQ(c.calls[0].job.meta_patch, one.meta_patch);
    }
  }
}

TEST(BatchEngine, AFaultInsideTheJobFailsOnlyThatFile) {
  Batch b;
  b.answer = [](const std::string& input) -> JobResult {
    if (input == "/a") throw std::runtime_error("boom");
    // An int is not a std::exception and carries no text, so it must be caught separately and gets
    // a fixed message in place of what().
    if (input == "/b") throw 42;
    return Produced{};
  };
  ASSERT_TRUE(b.start(b.config("ofd2pdf", {"/a", "/b", "/c"})).has_value());
  const json summary = b.done();
  const auto files = b.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]["error"], "转换线程异常（已容错跳过）：boom");
  EXPECT_EQ(files[1]["error"], "转换线程异常（已容错跳过）：未知 panic");
  EXPECT_EQ(files[1]["status"], "fail");
  // The file after two faults still runs, so neither exception ended the worker.
  EXPECT_EQ(files[2]["status"], "ok");
  EXPECT_EQ(summary["fail"], 2);
}

// The report's bytes over two batches into one folder: one header, one row
// per handled file, every field escaped (a file name that starts like a
// formula, warnings with a comma, an error with quotes).
TEST(BatchEngine, ReportBytesOverTwoBatches) {
  Batch b;
  b.answer = [](const std::string& input) -> JobResult {
    // The warnings are joined with " | ". The joined text starts with '-', so it gets a leading
    // apostrophe like the name starting with '=', and its comma puts it in quotes.
    if (input == "=cmd.ofd") return Produced{{"-缺字", "图像, 已跳过"}, std::nullopt, 4};
    // Quotes inside a field are doubled and the field is quoted, so the error ends in three
    // quotes: two for its own last one and one that closes the field.
    return Early{"fail", "打开失败：\"坏\"", std::nullopt};
  };
  ASSERT_TRUE(b.start(b.config("ofd2pdf", {"=cmd.ofd", "/in/b,c.ofd"})).has_value());
  b.done();
  // Uses the same folder, so its row is appended below the first batch's without a second header.
  // No patch is set, which shows that a file skipped before the job gets a row too.
  ASSERT_TRUE(b.start(b.config("meta", {"/in/d.ofd"})).has_value());
  b.done();
  const auto files = b.files();
  ASSERT_EQ(files.size(), 3u);
  // Times differ from run to run, so they are taken from the events. The comparison thereby also
  // requires the report and the events to give the same figure.
  auto ms = [&](int i) { return std::to_string(files[i]["secondsMs"].get<std::uint64_t>()); };
  EXPECT_EQ(app_fixtures::read_file(b.tmp / "out/batch-report.csv"),
            "\xEF\xBB\xBF文件,方向,状态,页数,耗时ms,警告,错误\n"
            "'=cmd.ofd,OFD→PDF,ok,4," + ms(0) + ",\"'-缺字 | 图像, 已跳过\",\n"
            "\"/in/b,c.ofd\",OFD→PDF,fail,0," + ms(1) + ",,\"打开失败：\"\"坏\"\"\"\n"
            "/in/d.ofd,元数据编辑,skip,0," + ms(2) + ",,按文件设置中未找到该文件的元数据行（Excel 未导入或该行未填写）\n");
}

}  // namespace
}  // namespace ofd::app::batch_engine_test
