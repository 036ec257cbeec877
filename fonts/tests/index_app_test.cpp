// The application font index: status, background scans, the "fonts-ready"
// event, the cache on start-up, rescans and overlapping scans.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fonts/index/font_cache.h"
#include "fonts/index/font_index.h"
#include "fonts/index/font_scan.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_app_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::EnvGuard;
using index_fixtures::named_font;
using index_fixtures::TempDir;
using index_fixtures::write_file;

// Runs the font index over a temporary font tree, with scans on real threads or held back and run
// by hand. AppIndex lays out the tree and redirects the environment; a test then makes an index,
// starts a scan with spawn_font_scan or rescan_fonts, and reads the status, the published index or
// the cache. On a real thread the scan finishes at its own pace, so those tests first wait on a
// RecordingSink for the event. Where the order of finishing is the subject, HeldThreads runs the
// scan bodies on the test's own thread instead.
class RecordingSink : public FontEventSink {
 public:
  struct Event {
    std::string name;
    std::string payload;  // compact JSON
  };

  // Called on the scan's thread while the test may be waiting, hence the lock. The payload is
  // turned into text at once, so tests compare exact bytes, member order included.
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload.dump()});
    cv_.notify_all();
  }

  // The events once `count` have arrived (fails the test after a while).
  std::vector<Event> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The count is a total since the sink was made, not since the last call, and events that came
    // before the wait count too.
    const bool arrived =
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
    // Non-fatal because ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(arrived) << "only " << events_.size() << " of " << count << " events arrived";
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// Scans that start only when the test runs them.
class HeldThreads {
 public:
  HeldThreads() {
    // The hook is global and keeps a pointer to this object, so the destructor must take it out
    // again before a later test starts a scan.
    detail::set_scan_thread_starter(
        [this](std::function<void()> body) { held_.push_back(std::move(body)); });
  }
  ~HeldThreads() { detail::set_scan_thread_starter(nullptr); }
  // Runs scan i, counted from 0 in the order the scans were started, to its end on the calling
  // thread; its effects can be checked right after, without waiting. Bodies stay in the list, so
  // the numbers never shift.
  void run(std::size_t i) { held_.at(i)(); }
  std::size_t count() const { return held_.size(); }

 private:
  std::vector<std::function<void()>> held_;
};

// The machine's own font folders stay out of these tests: WINDIR, HOME and
// OFD_FONT_DIRS point into a temporary tree.
class AppIndex : public ::testing::Test {
 protected:
  AppIndex()
      : font_dirs_("OFD_FONT_DIRS", (tmp_ / "sys").string()),
        windir_("WINDIR", (tmp_ / "win").string()),
        local_("LOCALAPPDATA", std::nullopt),
        home_("HOME", (tmp_ / "home").string()) {
    // Two font files under sys and one under custom. The collection counts as one file with two
    // faces, and custom is found only when a test names it as a custom folder.
    write_file(tmp_ / "sys" / "a.ttf", named_font(u"Alpha"));
    write_file(tmp_ / "sys" / "sub" / "b.ttc",
               index_fixtures::collection({named_font(u"Beta"), named_font(u"Beta", 700)}));
    write_file(tmp_ / "custom" / "c.otf", named_font(u"Gamma"));
    fs::create_directories(tmp_ / "data");
  }

  // The expected order: the OFD_FONT_DIRS entry, the Windows folder, then the two under HOME. The
  // last three are never created, yet a scan still reports them.
  std::vector<std::string> system_dirs() const {
    return {(tmp_ / "sys").string(), (tmp_ / "win" / "Fonts").string(),
            (tmp_ / "home" / ".fonts").string(), (tmp_ / "home" / ".local/share/fonts").string()};
  }

  std::string dirs_json(const std::vector<std::string>& dirs) const {
    return nlohmann::ordered_json(dirs).dump();
  }

  // Each call stands for a new start of the application: nothing in memory, but the same cache
  // file as earlier calls in the test.
  std::shared_ptr<FontIndex> started_index() const {
    auto index = new_font_index();
    set_font_cache_path(*index, tmp_ / "data" / "font-index-cache.json");
    return index;
  }

  // Must be declared before the guards: their initialisers use its path, and members are built in
  // declaration order.
  TempDir tmp_;
  EnvGuard font_dirs_, windir_, local_, home_;
};

TEST_F(AppIndex, StartsNotReady) {
  auto index = new_font_index();
  // Setting the folders only stores them, blanks and empty entry included. Trimming is left to
  // collect_font_dirs.
  set_custom_font_dirs(*index, {" /x ", ""});
  const FontStatus s = font_status(*index);
  EXPECT_EQ(s, (FontStatus{false, 0, {}, {" /x ", ""}, "none"}));
  EXPECT_EQ(current_font_index(*index), nullptr);
  EXPECT_EQ(
      font_status_json(s).dump(),
      R"({"ready":false,"indexedFiles":0,"dirs":[],"customDirs":[" /x ",""],"source":"none"})");
}

TEST_F(AppIndex, ScanPublishesAndAnnounces) {
  auto index = started_index();
  set_custom_font_dirs(*index, {(tmp_ / "custom").string()});
  auto sink = std::make_shared<RecordingSink>();
  ASSERT_TRUE(spawn_font_scan(index, sink));
  const auto events = sink->wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  std::vector<std::string> dirs = system_dirs();
  dirs.push_back((tmp_ / "custom").string());
  EXPECT_EQ(events[0].name, "fonts-ready");
  // The event leaves out customDirs and source, which font_status_json writes. The 3 counts files
  // (a.ttf, b.ttc, c.otf), not the four faces in them.
  EXPECT_EQ(events[0].payload, R"({"ready":true,"indexedFiles":3,"dirs":)" + dirs_json(dirs) + "}");

  const FontStatus s = font_status(*index);
  EXPECT_EQ(s, (FontStatus{true, 3, dirs, {(tmp_ / "custom").string()}, "scan"}));
  const auto published = current_font_index(*index);
  ASSERT_NE(published, nullptr);
  // Each entry is file, face, style. File 1 is b.ttc, after a.ttf as file 0; its second face was
  // made with weight 700 and so has style 1.
  EXPECT_EQ(published->entries.at("beta"), (std::vector<FaceRef>{{1, 0, 0}, {1, 1, 1}}));
  // Holds only if the cache is written before the event goes out, as the event is all the test
  // waited for.
  EXPECT_TRUE(load_font_cache(*index, dirs));
}

TEST_F(AppIndex, NextStartUpUsesTheCacheUntilAFontGoes) {
  auto sink = std::make_shared<RecordingSink>();
  auto first = started_index();
  spawn_font_scan(first, sink);
  sink->wait_for(1);
  EXPECT_EQ(font_status(*first).source, "scan");

  auto second = started_index();
  spawn_font_scan(second, sink);
  // The sink is shared by all four start-ups, so each wait asks for one more event in total.
  sink->wait_for(2);
  EXPECT_EQ(font_status(*second).source, "cache");
  EXPECT_EQ(*current_font_index(*second), *current_font_index(*first));

  // The saved fingerprints no longer match the folder, so the third start-up scans and finds only
  // b.ttc.
  fs::remove(tmp_ / "sys" / "a.ttf");
  auto third = started_index();
  spawn_font_scan(third, sink);
  const auto events = sink->wait_for(3);
  EXPECT_EQ(font_status(*third).source, "scan");
  EXPECT_EQ(font_status(*third).indexed_files, 1u);
  EXPECT_EQ(events[2].payload,
            R"({"ready":true,"indexedFiles":1,"dirs":)" + dirs_json(system_dirs()) + "}");
  // The rewritten cache serves the start-up after that.
  auto fourth = started_index();
  spawn_font_scan(fourth, sink);
  sink->wait_for(4);
  EXPECT_EQ(font_status(*fourth).source, "cache");
}

TEST_F(AppIndex, EmptyScanStillPublishes) {
  // Overrides the fixture's own setting for this test. With the variable unset its folder leaves
  // the list altogether, hence the expected list without its first entry.
  EnvGuard nothing("OFD_FONT_DIRS", std::nullopt);
  auto index = new_font_index();
  auto sink = std::make_shared<RecordingSink>();
  spawn_font_scan(index, sink);
  const auto events = sink->wait_for(1);
  const std::vector<std::string> all = system_dirs();
  const std::vector<std::string> without_list(all.begin() + 1, all.end());
  EXPECT_EQ(events[0].payload,
            R"({"ready":true,"indexedFiles":0,"dirs":)" + dirs_json(without_list) + "}");
  EXPECT_TRUE(font_status(*index).ready);
}

TEST_F(AppIndex, CollectsTrimmedCustomFoldersOnce) {
  auto index = new_font_index();
  const std::string sys = (tmp_ / "sys").string();
  std::string upper = sys;
  upper.back() = 'S';
  // Traced: the first entry is trimmed and kept, the third then repeats it, and the empty one and
  // the ideographic space trim to nothing. Both forms of sys are already among the system folders.
  // The last differs from sys only in the case of one letter and is kept.
  set_custom_font_dirs(*index, {" D:\\Fonts ", "", "D:\\Fonts", "\u3000", sys, " " + sys, upper});
  std::vector<std::string> expected = system_dirs();
  expected.push_back("D:\\Fonts");
  expected.push_back(upper);
  EXPECT_EQ(collect_font_dirs(*index), expected);
}

TEST_F(AppIndex, RescanShowsNewCustomFoldersBesideTheOldResult) {
  HeldThreads threads;
  auto index = started_index();
  auto sink = std::make_shared<RecordingSink>();
  spawn_font_scan(index, sink);
  threads.run(0);
  const FontStatus before = font_status(*index);

  rescan_fonts(index, sink, {(tmp_ / "custom").string()});
  // Only the custom folders change at once; readiness, file count, folders and source still
  // describe the finished scan.
  FontStatus between = before;
  between.custom_dirs = {(tmp_ / "custom").string()};
  EXPECT_EQ(font_status(*index), between);

  threads.run(1);
  EXPECT_EQ(font_status(*index).indexed_files, 3u);
  EXPECT_EQ(font_status(*index).dirs.back(), (tmp_ / "custom").string());

  // An empty list drops the custom folders from the next scan.
  rescan_fonts(index, sink, {});
  threads.run(2);
  EXPECT_EQ(font_status(*index).dirs, system_dirs());
  EXPECT_EQ(sink->wait_for(3).size(), 3u);
}

TEST_F(AppIndex, AnOlderScanFinishingLateIsDropped) {
  HeldThreads threads;
  auto index = started_index();
  auto sink = std::make_shared<RecordingSink>();
  spawn_font_scan(index, sink);                             // without custom folders
  rescan_fonts(index, sink, {(tmp_ / "custom").string()});  // newer, with them
  // The newer scan finishes first. The older one then has a smaller scan number and must change
  // neither the index, the cache nor the events.
  threads.run(1);
  threads.run(0);
  // Both bodies have already run on this thread, so one event is the final count, not just the
  // first to arrive.
  const auto events = sink->wait_for(1);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(font_status(*index).indexed_files, 3u);
  auto dirs = system_dirs();
  dirs.push_back((tmp_ / "custom").string());
  EXPECT_TRUE(load_font_cache(*index, dirs));
  // One entry means the dropped scan left no temporary file beside the cache.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "data"), fs::directory_iterator()), 1);
}

TEST_F(AppIndex, AThreadThatCannotStartLeavesTheIndexNotReady) {
  // The same error std::thread throws when the system has no thread to give.
  detail::set_scan_thread_starter([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  auto index = new_font_index();
  testing::internal::CaptureStderr();
  const bool started = spawn_font_scan(index, std::make_shared<RecordingSink>());
  const std::string err = testing::internal::GetCapturedStderr();
  detail::set_scan_thread_starter(nullptr);
  EXPECT_FALSE(started);
  EXPECT_NE(err.find("cannot start a scan thread"), std::string::npos) << err;
  EXPECT_FALSE(font_status(*index).ready);
}

TEST_F(AppIndex, AFailingSinkDoesNotStopPublication) {
  struct Throwing : FontEventSink {
    void emit(std::string_view, const nlohmann::ordered_json&) override {
      throw std::runtime_error("front end gone");
    }
  };
  auto index = new_font_index();
  testing::internal::CaptureStderr();
  // True reports that the index was published, even though emit threw. Each publication takes a
  // fresh scan number, since an older one would be dropped.
  EXPECT_TRUE(publish_font_index(*index, std::make_shared<Throwing>(), index->next_scan_number(),
                                 SystemFontIndex{}, {}, "scan"));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(font_status(*index).ready);
  // No sink at all is fine too.
  EXPECT_TRUE(publish_font_index(*index, nullptr, index->next_scan_number(), SystemFontIndex{}, {},
                                 "cache"));
  EXPECT_EQ(font_status(*index).source, "cache");
}

TEST_F(AppIndex, APublishedIndexOutlivesItsReplacement) {
  auto index = new_font_index();
  SystemFontIndex one;
  one.files = {"/one.ttf"};
  publish_font_index(*index, nullptr, index->next_scan_number(), one, {}, "scan");
  // Publishing replaces the index instead of editing it, so a reader holding the first one keeps
  // its contents while new readers get the second.
  const auto held = current_font_index(*index);
  publish_font_index(*index, nullptr, index->next_scan_number(), SystemFontIndex{}, {}, "scan");
  EXPECT_EQ(held->files, one.files);
  EXPECT_TRUE(current_font_index(*index)->files.empty());
}

}  // namespace
}  // namespace ofd::fonts::index_app_test
