// Part path normalization and location resolution.
#include <gtest/gtest.h>

#include <string>

#include "core/package/part_path.h"

namespace ofd::package_part_path_test {
namespace {

// Runs tables of paths through normalize_part_path, is_normal_part_path and resolve_loc. A row
// type such as this one feeds a parameterized fixture, and the TEST_P body runs once for each row
// listed in the matching INSTANTIATE_TEST_SUITE_P. The two result forms differ: a normalized path
// has no leading "/" and turns "\" into "/", while a resolved location starts with "/" and keeps
// "\" as an ordinary character.
struct NormalizeCase {
  const char* in;
  const char* out;
};

// Holds no state; it only ties the row type to the tests, and TEST_P and the table below must both
// use its name.
class NormalizePartPath : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePartPath, GivesNormalForm) {
  const auto& c = GetParam();
  EXPECT_EQ(normalize_part_path(c.in), c.out) << "input: " << c.in;
  // The result is a fixed point (or empty).
  const std::string once = normalize_part_path(c.in);
  // Inputs such as "/" or ".." normalize to "", which is_normal_part_path rejects, so the empty
  // result is left out of this check.
  if (!once.empty()) {
    EXPECT_TRUE(is_normal_part_path(once)) << once;
  }
  EXPECT_EQ(normalize_part_path(once), once);
}

// Parent steps at the root are dropped: in "../../a/../../b" the first two vanish, "a" is entered
// and left, the next one vanishes too, and "b" remains.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePartPath,
    testing::Values(NormalizeCase{"Doc_0/Document.xml", "Doc_0/Document.xml"},
                    NormalizeCase{"/Doc_0/./Pages//Page_0/../Page_1/Content.xml",
                                  "Doc_0/Pages/Page_1/Content.xml"},
                    NormalizeCase{"..\\Res\\a.png", "Res/a.png"}, NormalizeCase{"Doc_0/", "Doc_0"},
                    NormalizeCase{"///OFD.xml", "OFD.xml"}, NormalizeCase{"", ""},
                    NormalizeCase{"/", ""}, NormalizeCase{".", ""}, NormalizeCase{"..", ""},
                    NormalizeCase{"../../a/../../b", "b"}, NormalizeCase{"a/b/c/../../d", "a/d"},
                    NormalizeCase{"a\\.\\b", "a/b"},
                    // Dots inside a segment are ordinary.
                    NormalizeCase{"a/...b/..c./x.", "a/...b/..c./x."},
                    NormalizeCase{"a/.../b", "a/.../b"},
                    // Non-ASCII segments pass through byte for byte.
                    NormalizeCase{"/资源/图片.png", "资源/图片.png"}));

TEST(IsNormalPartPath, RejectsEveryNonNormalShape) {
  for (const char* p :
       {"", "/a", "a\\b", "a//b", "a/./b", "a/../b", "a/", ".", "..", "./a", "a/.", "a/.."}) {
    EXPECT_FALSE(is_normal_part_path(p)) << p;
  }
  // Only a whole segment "." or ".." is a step, so "a/.b" and "..a" count as normal.
  for (const char* p : {"a", "a/b", "OFD.xml", "Doc_0/Pages/Page_0/Content.xml", "a/.b", "..a"}) {
    EXPECT_TRUE(is_normal_part_path(p)) << p;
  }
}

struct ResolveCase {
  const char* loc;
  const char* base;
  const char* out;
};

class ResolveLoc : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLoc, JoinsWithFolderOfBase) {
  const auto& c = GetParam();
  EXPECT_EQ(resolve_loc(c.loc, c.base), c.out) << "loc '" << c.loc << "' base '" << c.base << "'";
}

// A relative location starts from the base without its last segment:
// "/Doc_0/Pages/Page_0/Content.xml" gives "/Doc_0/Pages/Page_0", and "../Res/a.png" then leads to
// "/Doc_0/Pages/Res/a.png". A location with a leading "/" ignores the base, and an empty one gives
// the folder itself.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveLoc,
    testing::Values(
        ResolveCase{"Doc_0/Document.xml", "/OFD.xml", "/Doc_0/Document.xml"},
        ResolveCase{"Pages/Page_0/Content.xml", "/Doc_0/Document.xml",
                    "/Doc_0/Pages/Page_0/Content.xml"},
        ResolveCase{"../Res/a.png", "/Doc_0/Pages/Page_0/Content.xml", "/Doc_0/Pages/Res/a.png"},
        ResolveCase{"/Doc_0/Res/a.png", "/Doc_0/Pages/Page_0/Content.xml", "/Doc_0/Res/a.png"},
        ResolveCase{"", "/Doc_0/Document.xml", "/Doc_0"},
        ResolveCase{"../../x.xml", "/Doc_0/Document.xml", "/x.xml"},
        ResolveCase{"a.xml", "OFD.xml", "/a.xml"}, ResolveCase{"a.xml", "/OFD.xml", "/a.xml"},
        // A base without a leading "/" still gives its folder.
        ResolveCase{"a.xml", "Doc_0/Document.xml", "/Doc_0/a.xml"}, ResolveCase{"", "", "/"},
        ResolveCase{"/", "/Doc_0/Document.xml", "/"},
        ResolveCase{"./Res//b.png", "/Doc_0/Document.xml", "/Doc_0/Res/b.png"},
        // "\" is not a separator here: the segment "..\x" is no parent step,
        // and a "\" in the base does not end its folder.
        ResolveCase{"Res\\a.png", "/Doc_0/Document.xml", "/Doc_0/Res\\a.png"},
        ResolveCase{"..\\x.xml", "/Doc_0/Document.xml", "/Doc_0/..\\x.xml"},
        ResolveCase{"a.xml", "/Doc_0\\Sub\\Document.xml", "/a.xml"},
        ResolveCase{"a.xml", "/Doc_0/Sub\\Document.xml", "/Doc_0/a.xml"}));

}  // namespace
}  // namespace ofd::package_part_path_test
