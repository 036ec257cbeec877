// The font index cache file: exact bytes, strict reading, staleness and
// atomic replacement.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/index/font_cache.h"
#include "fonts/index/font_index.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_cache_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::named_font;
using index_fixtures::TempDir;
using index_fixtures::write_file;
using index_fixtures::write_text;

// Checks the cache that lets a start-up skip the full scan, first as JSON text and then as a file
// over real folders. The text tests use font_cache_text and parse_font_cache alone. CacheFixture
// builds two font folders, scans them, saves the result with save_font_cache and asks
// load_font_cache whether it may be reused. That succeeds only if the file parses, has version 1,
// lists the same folders in the same order, and its fingerprints equal those of the folders now.
// The remaining tests cover how the file is replaced: through a temporary file and a rename, with
// scan numbers deciding whose result stays.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::ranges::sort(out);
  return out;
}

// No white space and no final newline. The two members called files differ: the outer one holds
// fingerprints used to detect changes, the inner one the paths that entries refer to by number.
constexpr const char* kEmptyCache =
    R"({"version":1,"dirs":[],"files":[],"index":{"files":[],"entries":{}}})";

TEST(FontCacheText, EmptyIndexOverNoFolders) {
  EXPECT_EQ(font_cache_text(IndexCache{}), kEmptyCache);
}

TEST(FontCacheText, WritesEveryMemberInItsPlace) {
  IndexCache c;
  c.dirs = {"C:\\Fonts", "/usr/\"q\""};
  c.files = {{"/a/\x01\tb.ttf", 12, 1700000000123}};
  c.index.files = {"/a/宋体.ttc"};
  c.index.entries["simsun"] = {{0, 1, 0}, {0, 2, 1}};
  c.index.entries["宋体"] = {{0, 1, 0}};
  EXPECT_EQ(
      font_cache_text(c),
      R"({"version":1,"dirs":["C:\\Fonts","/usr/\"q\""],)"
      R"("files":[{"path":"/a/\u0001\tb.ttf","size":12,"mtimeMs":1700000000123}],)"
      R"("index":{"files":["/a/宋体.ttc"],"entries":{"simsun":[{"file":0,"face_index":1,"style":0},)"
      R"({"file":0,"face_index":2,"style":1}],"宋体":[{"file":0,"face_index":1,"style":0}]}}})");
  // Reading the text back must give an equal value, so no member is lost or altered on the way.
  EXPECT_EQ(parse_font_cache(*font_cache_text(c)), c);
}

TEST(FontCacheText, RefusesTextThatIsNotUtf8) {
  IndexCache c;
  // The byte FF never occurs in UTF-8, though a POSIX file name may contain it. The whole text is
  // refused; a substitute character would make the path name another file.
  c.index.files = {fs::path("/fonts/\xFF.ttf")};
  EXPECT_FALSE(font_cache_text(c));
}

struct ParseCase {
  const char* what;
  std::string text;
  bool parses;
};

TEST(ParseFontCache, AcceptsOnlyWellFormedFiles) {
  // Valid building blocks. Each bad case swaps or repeats one part and keeps the others valid, so
  // a refusal points at that part.
  const std::string files = R"("files":[{"path":"/f.ttf","size":1,"mtimeMs":2}])";
  const std::string index =
      R"("index":{"files":["/f.ttf"],"entries":{"k":[{"file":0,"face_index":0,"style":1}]}})";
  auto doc = [&](const std::string& body) { return "{" + body + "}"; };
  const std::string good = R"("version":1,"dirs":["/d"],)" + files + "," + index;
  // The number cases sit just past a limit: 18446744073709551616 is 2^64, 4294967296 is 2^32, and
  // 256 is one more than a byte holds. Version 4294967297 is 2^32 + 1, which would pass for
  // version 1 if it were cut to 32 bits. In the UTF-8 case C3 opens a two-byte character, but 28
  // cannot continue one.
  const ParseCase cases[] = {
      {"the written form", doc(good), true},
      {"members in another order", doc(index + "," + files + R"(,"dirs":["/d"],"version":1)"),
       true},
      {"an unknown member is skipped", doc(R"("comment":{"x":[1,2]},)" + good), true},
      {"white space between tokens", "\n { " + good + " } \n", true},
      {"version 2 still parses (and is refused on load)",
       doc(R"("version":2,"dirs":[],)" + files + "," + index), true},
      {"files missing", doc(R"("version":1,"dirs":["/d"],)" + index), false},
      {"index missing", doc(R"("version":1,"dirs":["/d"],)" + files), false},
      {"a repeated top-level member", doc(good + R"(,"dirs":["/d"])"), false},
      {"a repeated member inside a fingerprint",
       doc(R"("version":1,"dirs":[],"files":[{"path":"/f","size":1,"size":1,"mtimeMs":2}],)" +
           index),
       false},
      {"a repeated key of entries",
       doc(R"("version":1,"dirs":[],)" + files +
           R"(,"index":{"files":[],"entries":{"k":[],"k":[]}})"),
       false},
      {"version as text", doc(R"("version":"1","dirs":[],)" + files + "," + index), false},
      {"a folder that is not text", doc(R"("version":1,"dirs":[1],)" + files + "," + index), false},
      {"a negative size",
       doc(R"("version":1,"dirs":[],"files":[{"path":"/f","size":-1,"mtimeMs":2}],)" + index),
       false},
      {"a fractional time",
       doc(R"("version":1,"dirs":[],"files":[{"path":"/f","size":1,"mtimeMs":2.5}],)" + index),
       false},
      {"a size beyond 64 bits",
       doc(R"("version":1,"dirs":[],"files":[{"path":"/f","size":18446744073709551616,"mtimeMs":2}],)" +
           index),
       false},
      {"style above 255",
       doc(R"("version":1,"dirs":[],)" + files +
           R"(,"index":{"files":[],"entries":{"k":[{"file":0,"face_index":0,"style":256}]}})"),
       false},
      {"a face number beyond 32 bits",
       doc(R"("version":1,"dirs":[],)" + files +
           R"(,"index":{"files":[],"entries":{"k":[{"file":0,"face_index":4294967296,"style":0}]}})"),
       false},
      {"a version beyond 32 bits", doc(R"("version":4294967297,"dirs":[],)" + files + "," + index),
       false},
      {"entries as an array",
       doc(R"("version":1,"dirs":[],)" + files + R"(,"index":{"files":[],"entries":[]})"), false},
      {"cut short", doc(good).substr(0, 40), false},
      {"a top-level array", "[" + good + "]", false},
      {"trailing garbage", doc(good) + "x", false},
      {"ill-formed UTF-8 in a string",
       doc(R"("version":1,"dirs":[")" + std::string("\xC3\x28") + R"("],)" + files + "," + index),
       false},
      {"an unpaired surrogate escape",
       doc(R"("version":1,"dirs":["\ud800"],)" + files + "," + index), false},
      {"empty", "", false},
  };
  // Compares only whether a value came back, not what is in it; the round trip above covers the
  // contents.
  for (const ParseCase& c : cases)
    EXPECT_EQ(parse_font_cache(c.text).has_value(), c.parses) << c.what;
}

// A cache written and checked against a folder tree.
class CacheFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache folder lies beside A and B, not inside them, so writing the cache cannot alter the
    // folders being fingerprinted.
    cache_dir_ = tmp_ / "data";
    fs::create_directories(cache_dir_);
    set_font_cache_path(*fonts_, cache_dir_ / "font-index-cache.json");
    a_ = (tmp_ / "A").string();
    b_ = (tmp_ / "B").string();
    write_file(tmp_ / "A" / "a.ttf", named_font(u"A"));
    write_file(tmp_ / "B" / "sub" / "b.otf", named_font(u"B"));
  }

  // Builds the index directly on this thread: nothing is published and no cache is written until
  // the test saves it.
  SystemFontIndex scan(const std::vector<std::string>& dirs) {
    const std::vector<fs::path> folders(dirs.begin(), dirs.end());
    return build_system_font_index(folders);
  }

  fs::path cache_file() const { return cache_dir_ / "font-index-cache.json"; }

  TempDir tmp_;
  fs::path cache_dir_;
  std::shared_ptr<FontIndex> fonts_ = new_font_index();
  std::string a_, b_;
};

TEST_F(CacheFixture, WritesTheEmptyCacheByteForByte) {
  save_font_cache(*fonts_, {}, SystemFontIndex{});
  EXPECT_EQ(read_text(cache_file()), kEmptyCache);
  EXPECT_EQ(folder_names(cache_dir_), std::vector<std::string>{"font-index-cache.json"});
}

TEST_F(CacheFixture, ReusesAnUnchangedCache) {
  const std::vector<std::string> dirs = {a_, b_};
  const SystemFontIndex index = scan(dirs);
  // Makes sure the comparison below is between real results and not two empty indexes.
  ASSERT_EQ(index.files.size(), 2u);
  save_font_cache(*fonts_, dirs, index);
  EXPECT_EQ(load_font_cache(*fonts_, dirs), index);
}

TEST_F(CacheFixture, RefusesAnotherFolderList) {
  const std::vector<std::string> dirs = {a_, b_};
  save_font_cache(*fonts_, dirs, scan(dirs));
  // In turn: the same folders swapped, one missing, one more, one spelled with a final slash, and
  // none. C does not exist and so adds no fingerprints; only the comparison of the lists can
  // refuse it. The paths are compared as text, so "A/" is not "A".
  const std::vector<std::vector<std::string>> others = {
      {b_, a_}, {a_}, {a_, b_, (tmp_ / "C").string()}, {a_ + "/", b_}, {}};
  for (const auto& other : others) EXPECT_FALSE(load_font_cache(*fonts_, other)) << other.size();
}

struct Change {
  const char* what;
  std::function<void(const fs::path& root)> apply;
  bool stale;
};

TEST_F(CacheFixture, NoticesEveryChangeToAFontFile) {
  // The walk goes six folders below a listed one and no further: a font inside d6 is seen, one
  // inside d7 is not.
  const fs::path deep6 = fs::path("d1/d2/d3/d4/d5/d6");
  const fs::path deep7 = deep6 / "d7";
  auto touch = [](const fs::path& p) {
    // Moves the time relative to the old one, by far more than the milliseconds a fingerprint
    // keeps, so the change cannot be lost to rounding or depend on the clock.
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  };
  // A cache goes stale when a path, size or time in the fingerprints differs. Files are picked by
  // name alone: new.TTC counts despite its upper case and its content, which is no font, while
  // notes.txt and x.ttf.bak do not. The rename keeps size and time, so only the path gives it
  // away.
  const Change changes[] = {
      {"nothing", [](const fs::path&) {}, false},
      {"new modification time", [&](const fs::path& r) { touch(r / "A" / "a.ttf"); }, true},
      {"resized",
       [](const fs::path& r) { write_text(r / "A" / "a.ttf", "longer than before, surely"); },
       true},
      {"added", [](const fs::path& r) { write_text(r / "B" / "new.TTC", "x"); }, true},
      {"removed", [](const fs::path& r) { fs::remove(r / "B" / "sub" / "b.otf"); }, true},
      {"renamed", [](const fs::path& r) { fs::rename(r / "A" / "a.ttf", r / "A" / "c.ttf"); },
       true},
      {"touched six folders down", [&](const fs::path& r) { touch(r / "A" / deep6 / "f.ttf"); },
       true},
      {"a link added",
       [](const fs::path& r) { fs::create_symlink(r / "A" / "a.ttf", r / "B" / "l.ttf"); }, true},
      {"another kind of file", [](const fs::path& r) { write_text(r / "A" / "notes.txt", "x"); },
       false},
      {"a file named like a font inside it",
       [](const fs::path& r) { write_text(r / "A" / "x.ttf.bak", "x"); }, false},
      {"seven folders down", [&](const fs::path& r) { touch(r / "A" / deep7 / "f.ttf"); }, false},
  };
  // Every change gets its own fresh tree, so none builds on the one before. The cache file is
  // shared and simply overwritten by each save.
  for (const Change& c : changes) {
    TempDir t;
    write_file(t / "A" / "a.ttf", named_font(u"A"));
    write_file(t / "A" / deep6 / "f.ttf", named_font(u"F6"));
    write_file(t / "A" / deep7 / "f.ttf", named_font(u"F7"));
    write_file(t / "B" / "sub" / "b.otf", named_font(u"B"));
    const std::vector<std::string> dirs = {(t / "A").string(), (t / "B").string()};
    save_font_cache(*fonts_, dirs, scan(dirs));
    c.apply(t.path());
    EXPECT_EQ(!load_font_cache(*fonts_, dirs).has_value(), c.stale) << c.what;
  }
}

TEST_F(CacheFixture, RefusesDamagedOrForeignFiles) {
  const std::vector<std::string> dirs = {a_};
  save_font_cache(*fonts_, dirs, scan(dirs));
  const std::string good = read_text(cache_file());
  // Shows that the untouched file loads, so the refusals below come from the edits alone.
  ASSERT_TRUE(load_font_cache(*fonts_, dirs));

  std::string v2 = good;
  // 11 is the length of "version":1 with its quotes, so exactly that member is replaced. The
  // result still parses; it is loading that refuses version 2.
  v2.replace(v2.find("\"version\":1"), 11, "\"version\":2");
  const std::string with_comment = "{\"comment\":\"hand edited\"," + good.substr(1);
  // The second variant lacks only its closing brace, and the third is the first two bytes of a
  // UTF-8 byte order mark. An unknown member does no harm.
  const std::pair<std::string, bool> variants[] = {{v2, false},
                                                   {good.substr(0, good.size() - 1), false},
                                                   {"\xEF\xBB", false},
                                                   {with_comment, true}};
  for (const auto& [text, valid] : variants) {
    write_text(cache_file(), text);
    EXPECT_EQ(load_font_cache(*fonts_, dirs).has_value(), valid) << text.substr(0, 30);
  }
}

TEST_F(CacheFixture, ComparesTimesBefore1970AsZero) {
  const fs::path old = tmp_ / "A" / "a.ttf";
  // One day before the epoch, for both access and modification time. The fingerprint's time is
  // unsigned, so it is held at 0 instead of wrapping to a huge number.
  const struct timespec times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  std::vector<FileFingerprint> prints;
  walk_font_files(a_, prints, 0);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].mtime_ms, 0u);
  const std::vector<std::string> dirs = {a_};
  save_font_cache(*fonts_, dirs, scan(dirs));
  // The saved and the fresh fingerprint are both 0, so such a file does not force a scan at every
  // start.
  EXPECT_TRUE(load_font_cache(*fonts_, dirs));
}

TEST_F(CacheFixture, FingerprintsKeepMillisecondsAndLinksOwnSize) {
  const fs::path f = tmp_ / "A" / "a.ttf";
  // The nanoseconds are cut, not rounded: 987654321 ns gives 987 ms, so the expected time is
  // 1700000000987.
  const struct timespec times[2] = {{1700000000, 987654321}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  fs::create_symlink(f, tmp_ / "A" / "link.ttf");
  const std::vector<std::string> dirs = {a_, a_};
  // The result is sorted by path across all folders. With the folder listed twice, entries 0 and 1
  // are a.ttf and entries 2 and 3 are link.ttf.
  const auto prints = fingerprint_font_dirs(dirs);
  ASSERT_EQ(prints.size(), 4u);  // a folder listed twice is walked twice
  EXPECT_EQ(prints[0].path, a_ + "/a.ttf");
  EXPECT_EQ(prints[0].mtime_ms, 1700000000987u);
  EXPECT_EQ(prints[0].size, fs::file_size(f));
  EXPECT_EQ(prints[2].path, a_ + "/link.ttf");
  EXPECT_EQ(prints[2].size, f.string().size());  // the link's own size: its target's text
}

TEST_F(CacheFixture, NothingHappensWithoutACachePath) {
  // An index without a cache path: saving does nothing and loading finds nothing, with no error in
  // either case.
  auto bare = new_font_index();
  save_font_cache(*bare, {a_}, scan({a_}));
  EXPECT_FALSE(load_font_cache(*bare, {a_}));
  EXPECT_TRUE(folder_names(cache_dir_).empty());
}

TEST_F(CacheFixture, AnIndexThatCannotBeWrittenLeavesTheOldFile) {
  save_font_cache(*fonts_, {}, SystemFontIndex{});
  SystemFontIndex bad;
  bad.files = {fs::path("/fonts/\xFF.ttf")};
  bad.entries["k"] = {{0, 0, 0}};
  // The text cannot be made, so the save stops before touching the disk: the earlier cache keeps
  // its bytes and no temporary file appears.
  save_font_cache(*fonts_, {}, bad);
  EXPECT_EQ(read_text(cache_file()), kEmptyCache);
  EXPECT_EQ(folder_names(cache_dir_).size(), 1u);
}

TEST_F(CacheFixture, TemporaryNamesAreUniquePerScan) {
  // The process number keeps two running programs apart, the scan number two scans within one.
  // Without both, writers could fill the same temporary file.
  const fs::path t1 = font_cache_temp_path(cache_file(), 1);
  const fs::path t2 = font_cache_temp_path(cache_file(), 2);
  EXPECT_EQ(t1.filename().string(),
            "font-index-cache.json.tmp-" + std::to_string(::getpid()) + "-1");
  EXPECT_NE(t1, t2);
}

TEST_F(CacheFixture, AnOlderScanDoesNotReplaceANewerCache) {
  const std::uint64_t older = fonts_->next_scan_number();
  const std::uint64_t newer = fonts_->next_scan_number();
  const std::vector<std::string> dirs = {a_};
  save_font_cache(*fonts_, dirs, scan(dirs), newer);
  // The late save from the older scan has an empty folder list, so had it won, the load below
  // would be refused.
  save_font_cache(*fonts_, {}, SystemFontIndex{}, older);
  EXPECT_TRUE(load_font_cache(*fonts_, dirs));
  EXPECT_EQ(folder_names(cache_dir_), std::vector<std::string>{"font-index-cache.json"});
}

TEST_F(CacheFixture, AFailedRenameLeavesTheTemporaryFile) {
  // A non-empty folder under the cache's name cannot be replaced by a file.
  write_text(cache_file() / "keep", "x");
  // Taken by hand so that the test can work out the temporary file's name afterwards.
  const std::uint64_t scan_number = fonts_->next_scan_number();
  save_font_cache(*fonts_, {}, SystemFontIndex{}, scan_number);
  EXPECT_TRUE(fs::is_directory(cache_file()));
  // The full text is in the temporary file before the rename is tried, so a reader of the cache's
  // own name never meets a half-written file.
  EXPECT_EQ(read_text(font_cache_temp_path(cache_file(), scan_number)), kEmptyCache);
}

}  // namespace
}  // namespace ofd::fonts::index_cache_test
