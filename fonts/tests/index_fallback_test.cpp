// The fallback font and the repair's resolver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fonts/index/fallback_font.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/sfnt/sfnt_tag.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_fallback_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::Buf;
using index_fixtures::EnvGuard;
using index_fixtures::named_font;
using index_fixtures::TempDir;
using index_fixtures::write_file;

struct FallbackCase {
  const char* what;
  std::optional<std::string> env;       // relative to the temporary folder; nullopt unsets
  std::vector<std::string> list;        // relative to the temporary folder
  std::optional<std::string> expected;  // the file whose bytes come back
};

TEST(LoadFallbackFont, FollowsTheVariableThenTheList) {
  const FallbackCase cases[] = {
      {"no variable: the first readable entry",
       std::nullopt,
       {"missing.ttc", "one.ttf", "two.ttf"},
       "one.ttf"},
      {"the variable wins over the list", "chosen.ttf", {"one.ttf"}, "chosen.ttf"},
      {"a missing path falls through to the list", "missing.ttf", {"one.ttf"}, "one.ttf"},
      {"a folder gives nothing although the list would serve", "folder", {"one.ttf"}, std::nullopt},
      {"a dangling link exists, cannot be read: nothing",
       "dangling.ttf",
       {"one.ttf"},
       std::nullopt},
      {"unreadable list entries are passed over",
       std::nullopt,
       {"folder", "fifo.ttf", "two.ttf"},
       "two.ttf"},
      {"nothing in the list exists", std::nullopt, {"missing.ttc", "gone.ttf"}, std::nullopt},
      {"an empty list", "missing.ttf", {}, std::nullopt},
  };
  TempDir t;
  write_file(t / "one.ttf", named_font(u"One"));
  write_file(t / "two.ttf", named_font(u"Two"));
  write_file(t / "chosen.ttf", named_font(u"Chosen"));
  fs::create_directories(t / "folder");
  fs::create_symlink(t / "nowhere.ttf", t / "dangling.ttf");
  ASSERT_EQ(::mkfifo((t / "fifo.ttf").c_str(), 0600), 0);

  for (const FallbackCase& c : cases) {
    EnvGuard env("OFD_FALLBACK_FONT",
                 c.env ? std::optional<std::string>((t / *c.env).string()) : std::nullopt);
    std::vector<std::string> full;
    for (const auto& p : c.list) full.push_back((t / p).string());
    const std::vector<std::string_view> views(full.begin(), full.end());
    const auto got = detail::load_fallback_font_from(views);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.what;
      continue;
    }
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, *fixtures::read_file(t / *c.expected)) << c.what;
  }
}

// What the fixed list is for, judged by the font it gives on this machine:
// of the listed fonts installed here, a CJK font with TrueType outlines
// (which can be subset when embedded) is taken before a CJK font without
// them, and any CJK font before a font that covers no CJK text.
TEST(LoadFallbackFont, PrefersAnInstalledCjkFontThatCanBeSubset) {
  EnvGuard env("OFD_FALLBACK_FONT", std::nullopt);
  // 2: CJK with TrueType outlines, 1: CJK, 0: neither (or no font at all).
  const auto rank = [](std::span<const std::uint8_t> bytes) {
    const auto face = Face::borrow(bytes, 0);
    if (!face) return 0;
    const auto glyph = face->glyph_for_char(0x4E00);  // 一
    if (!glyph || *glyph == 0) return 0;
    return face->lookup_table(make_tag("glyf")) ? 2 : 1;
  };
  int best = -1;
  for (std::string_view p : fallback_font_paths()) {
    if (const auto bytes = fixtures::read_file(std::string(p))) best = std::max(best, rank(*bytes));
  }
  if (best < 0) GTEST_SKIP() << "none of the fallback fonts is installed";
  const auto got = load_fallback_font();
  ASSERT_TRUE(got);
  EXPECT_EQ(rank(*got), best);
}

// Off Windows a drive-letter entry is a relative file name: one of that
// name in the working folder must not be taken for the Windows font.
TEST(LoadFallbackFont, PassesOverDriveLetterEntriesOffWindows) {
  TempDir t;
  write_file(t / "two.ttf", named_font(u"Two"));
  write_file(t / "C:\\Fonts\\one.ttc", named_font(u"One"));
  const fs::path before = fs::current_path();
  fs::current_path(t.path());
  EnvGuard env("OFD_FALLBACK_FONT", std::nullopt);
  const std::string two = (t / "two.ttf").string();
  const std::string_view list[] = {"C:\\Fonts\\one.ttc", two};
  const auto got = detail::load_fallback_font_from(list);
  fs::current_path(before);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, *fixtures::read_file(t / "two.ttf"));
}

TEST(LoadFallbackFont, ServesThisMachinesFirstListedFont) {
  EnvGuard env("OFD_FALLBACK_FONT", std::nullopt);
  std::optional<Buf> expected;
  for (std::string_view p : fallback_font_paths()) {
    if ((expected = fixtures::read_file(std::string(p)))) break;
  }
  if (!expected) GTEST_SKIP() << "none of the fallback fonts is installed";
  const auto got = load_fallback_font();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, *expected);
}

// The bytes are kept between calls, one buffer for every caller, but never
// outlive the file they came from: a file rewritten (another size, or the
// same size at another time) or another file named by the setting is read
// again, and the setting is read at every call.
TEST(LoadFallbackFont, KeepsTheBytesUntilTheFileChanges) {
  TempDir t;
  const Buf one = named_font(u"One");
  const Buf two = named_font(u"Two");      // same length as One
  const Buf three = named_font(u"Three");  // longer
  ASSERT_EQ(one.size(), two.size());
  write_file(t / "a.ttf", one);
  write_file(t / "b.ttf", three);
  EnvGuard env("OFD_FALLBACK_FONT", (t / "a.ttf").string());
  const std::span<const std::string_view> none;

  const auto first = detail::load_fallback_font_from(none);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, one);
  EXPECT_EQ(detail::load_fallback_font_from(none), first) << "the same buffer, not a new read";

  struct Step {
    const char* what;
    const char* setting;               // the file the variable names
    std::optional<Buf> rewrite;        // written to a.ttf first
    fs::file_time_type::duration age;  // a.ttf's time moved back by this
    const Buf* expected;
  };
  const Step steps[] = {
      {"same size, older time", "a.ttf", two, std::chrono::hours(1), &two},
      {"another size", "a.ttf", three, std::chrono::hours(2), &three},
      {"another file named", "b.ttf", std::nullopt, {}, &three},
      {"back to the first file, unchanged", "a.ttf", std::nullopt, {}, &three},
      {"the first file rewritten while the other was used", "a.ttf", one, std::chrono::hours(3),
       &one},
  };
  for (const Step& s : steps) {
    if (s.rewrite) {
      write_file(t / "a.ttf", *s.rewrite);
      fs::last_write_time(t / "a.ttf", fs::file_time_type::clock::now() - s.age);
    }
    EnvGuard step_env("OFD_FALLBACK_FONT", (t / s.setting).string());
    const auto got = detail::load_fallback_font_from(none);
    ASSERT_TRUE(got) << s.what;
    EXPECT_EQ(*got, *s.expected) << s.what;
    EXPECT_EQ(detail::load_fallback_font_from(none), got) << s.what << ": kept";
  }
  // A file gone since it was kept is not served from memory.
  fs::remove(t / "a.ttf");
  EnvGuard gone("OFD_FALLBACK_FONT", (t / "a.ttf").string());
  EXPECT_FALSE(detail::load_fallback_font_from(none));
}

// A kept file found cut short under its mapping is mapped again even when
// it is back as it was (same file, size and time), since the old mapping
// now reads zeros where the cut pages were.
TEST(LoadFallbackFont, MapsAgainAFileFoundCutShortUnderItsMapping) {
  TempDir t;
  Buf font = named_font(u"Long");
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  font.resize(std::max(font.size(), 3 * page + 17), 0x5A);
  const fs::path p = t / "long.ttf";
  write_file(p, font);
  const fs::file_time_type when = fs::last_write_time(p);
  EnvGuard env("OFD_FALLBACK_FONT", p.string());
  const std::span<const std::string_view> none;

  const auto first = detail::load_fallback_font_from(none);
  ASSERT_TRUE(first);
  ASSERT_EQ(::truncate(p.c_str(), 10), 0);
  EXPECT_EQ((*first)[first->size() - 1], 0) << "past the cut: zeros, not a bus error";
  write_file(p, font);
  fs::last_write_time(p, when);

  const auto again = detail::load_fallback_font_from(none);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first) << "the cut mapping is not served again";
  EXPECT_EQ(*again, font);
  EXPECT_EQ(detail::load_fallback_font_from(none), again) << "and the new one is kept";
}

TEST(ResolveFontFromIndex, FindsTheRegularFaceOfSimSun) {
  TempDir t;
  const Buf simsun = index_fixtures::collection(
      {named_font(u"SimSun", 700, 0x20), named_font(u"SimSun"), named_font(u"NSimSun")});
  write_file(t / "simsun.ttc", simsun);
  write_file(t / "other.ttf", named_font(u"Other"));
  const std::vector<fs::path> folders = {t.path()};
  const SystemFontIndex index = build_system_font_index(folders);

  const std::vector<std::string> names = {"宋体", "宋体", "simsun"};
  const auto found = resolve_font_from_index(index, names);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found->bytes, simsun);
  EXPECT_EQ(found->face_index, 1u);

  EXPECT_FALSE(resolve_font_from_index(index, {}));
  EXPECT_FALSE(resolve_font_from_index(SystemFontIndex{}, names));
}

}  // namespace
}  // namespace ofd::fonts::index_fallback_test
