// PartMap lookups, updates and the main entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/package/part_map.h"

namespace ofd::package_part_map_test {
namespace {

// Fills small PartMaps from literal path and text pairs, then checks which part a path reaches.
// Paths are normalized both when a part is stored and when it is looked up, so several spellings
// share one key. On top of that, find_part falls back to matching ASCII letters in either case,
// while has_part and remove_part do not. Text becomes bytes on the way in and text again on the
// way out, so that expectations read as plain strings.
std::vector<std::uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

std::string text_of(const PartBuffer& b) {
  return b ? std::string(b->begin(), b->end()) : "<none>";
}

// Pairs are stored in list order, so a later pair whose path normalizes to the same key replaces
// the earlier one.
PartMap map_of(std::initializer_list<std::pair<const char*, const char*>> parts) {
  PartMap m;
  for (const auto& [k, v] : parts) put_part(m, k, bytes_of(v));
  return m;
}

TEST(PartMap, KeysAreByteOrdered) {
  // Upper case sorts before lower case, and UTF-8 lead bytes (>= 0x80) after ASCII.
  const PartMap m =
      map_of({{"b", ""}, {"资源/x", ""}, {"DOC_0/a", ""}, {"Doc_0/a", ""}, {"a", ""}});
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  // "DOC_0/a" comes before "Doc_0/a" because their second bytes are 0x4F and 0x6F.
  EXPECT_EQ(keys, (std::vector<std::string>{"DOC_0/a", "Doc_0/a", "a", "b", "资源/x"}));
}

TEST(FindPart, ExactThenAsciiCaseFallback) {
  const PartMap m = map_of(
      {{"Doc_0/Document.xml", "doc"}, {"Doc_0/Res/Photo.PNG", "photo"}, {"资源/Ä.xml", "utf8"}});
  struct Case {
    const char* path;
    const char* found;
  };
  const Case cases[] = {
      {"Doc_0/Document.xml", "doc"},
      {"/Doc_0/Document.xml", "doc"},
      {"Doc_0\\Document.xml", "doc"},
      {"/Doc_0/Pages/../Document.xml", "doc"},
      {"doc_0/document.XML", "doc"},
      {"/DOC_0/RES/photo.png", "photo"},
      // Only ASCII letters fold: a different non-ASCII byte never matches.
      {"资源/ä.xml", "<none>"},
      {"资源/Ä.XML", "utf8"},
      {"Doc_0/Document.xm", "<none>"},
      {"Doc_0/Document.xml/", "doc"},  // trailing "/" normalizes away
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(find_part(m, c.path)), c.found) << c.path;
}

TEST(FindPart, CaseFallbackTakesFirstKeyInByteOrder) {
  // The upper-case key is inserted last but sorts first, so the result shows that map order
  // decides, not insertion order.
  const PartMap m = map_of({{"Doc_0/a.xml", "mixed"}, {"DOC_0/A.XML", "upper"}});
  EXPECT_EQ(text_of(find_part(m, "doc_0/a.xml")), "upper");
  EXPECT_EQ(text_of(find_part(m, "Doc_0/a.xml")), "mixed");  // exact key wins over order
}

TEST(HasAndRemovePart, UseExactKeyOnly) {
  PartMap m = map_of({{"Doc_0/Document.xml", "doc"}});
  // Exact means exact after normalization: the leading "/" and the "." segment drop out, but
  // letter case must agree.
  EXPECT_TRUE(has_part(m, "/Doc_0/./Document.xml"));
  EXPECT_FALSE(has_part(m, "doc_0/document.xml"));
  remove_part(m, "doc_0/document.xml");
  EXPECT_EQ(m.size(), 1u);
  remove_part(m, "\\Doc_0\\Document.xml");
  EXPECT_TRUE(m.empty());
  remove_part(m, "absent");  // no-op
}

TEST(PutPart, NormalizesAndReplacesWithoutTouchingOldHolders) {
  PartMap m;
  put_part(m, "/a//b.xml", bytes_of("one"));
  // Shares ownership of the first buffer, so replacing the part below swaps the map's pointer and
  // leaves these bytes alone.
  const PartBuffer held = find_part(m, "a/b.xml");
  put_part(m, "a\\b.xml", bytes_of("two"));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.begin()->first, "a/b.xml");
  EXPECT_EQ(text_of(find_part(m, "a/b.xml")), "two");
  EXPECT_EQ(text_of(held), "one");  // the old buffer lives on with its holder
}

TEST(PutPart, SharesBuffersInsteadOfCopying) {
  PartMap m;
  auto buffer = std::make_shared<const std::vector<std::uint8_t>>(bytes_of("shared"));
  put_part(m, "x.bin", buffer);
  EXPECT_EQ(find_part(m, "x.bin").get(), buffer.get());
  std::vector<std::uint8_t> moved = bytes_of("moved");
  // The address is taken before the move. Finding it again in the map proves that the vector's
  // storage was handed over, not copied.
  const auto* data = moved.data();
  put_part(m, "y.bin", std::move(moved));
  EXPECT_EQ(find_part(m, "y.bin")->data(), data);
}

TEST(PutPart, EmptyPathIsAnOrdinaryKey) {
  PartMap m;
  put_part(m, "/", bytes_of("root"));
  // "/" and ".." both normalize to "", so this replaces the part stored just before, and the
  // lookup of "." reaches the same key.
  put_part(m, "..", bytes_of("parent"));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.begin()->first, "");
  EXPECT_EQ(text_of(find_part(m, ".")), "parent");
}

TEST(FindMainEntry, ExactNameThenAnyCaseAtRoot) {
  struct Case {
    std::vector<const char*> keys;
    const char* main;  // key whose part is the main entry, or nullptr
  };
  const Case cases[] = {
      {{"OFD.xml", "ofd.xml"}, "OFD.xml"},
      {{"ofd.xml"}, "ofd.xml"},
      {{"OFD.XML"}, "OFD.XML"},
      {{"Ofd.Xml", "ofd.xml"}, "Ofd.Xml"},  // first in byte order
      {{"Sub/OFD.xml"}, nullptr},
      {{"OFD.xml.bak", "xOFD.xml"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    PartMap m;
    // Each part holds its own key as text, so the text of the main entry tells which key was
    // chosen.
    for (const char* k : c.keys) put_part(m, k, bytes_of(k));
    auto main = find_main_entry(m);
    if (c.main) {
      ASSERT_TRUE(main.has_value()) << c.main;
      EXPECT_EQ(text_of(*main), c.main);
    } else {
      ASSERT_FALSE(main.has_value());
      EXPECT_EQ(main.error().kind, OfdErrorKind::InvalidPackage);
      EXPECT_EQ(display_ofd_error(main.error()), "非法的 OFD 包结构: 缺少主入口文件 OFD.xml");
    }
  }
}

}  // namespace
}  // namespace ofd::package_part_map_test
