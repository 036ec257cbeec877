// Building the system font index over temporary folder trees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/index/font_dirs.h"
#include "fonts/index/system_font_index.h"
#include "fonts/tests/index_fixtures.h"

namespace ofd::fonts::index_scan_test {
namespace {

namespace fs = std::filesystem;
using index_fixtures::Buf;
using index_fixtures::named_font;
using index_fixtures::TempDir;
using index_fixtures::write_file;

// The file names of the index, relative to `root`, in file-number order.
std::vector<std::string> relative_files(const SystemFontIndex& index, const fs::path& root) {
  std::vector<std::string> out;
  // lexically_relative works on the path text alone and does not touch the disk, so the index must
  // spell its paths starting with `root` as given here.
  for (const auto& f : index.files) out.push_back(f.lexically_relative(root).string());
  return out;
}

SystemFontIndex build_one(const fs::path& folder) {
  const std::vector<fs::path> folders = {folder};
  return build_system_font_index(folders);
}

// Names sort by character code, capitals before small letters, and a folder is entered at its own
// place among the files: "m" comes after "a.ttf" and before "z.ttf". The temporary folder must be
// on a case-sensitive file system, since c.ttf and C.ttf have to be two files.
TEST(BuildSystemFontIndex, WalksSortedDepthFirst) {
  TempDir t;
  write_file(t / "a.ttf", named_font(u"A"));
  write_file(t / "B.ttf", named_font(u"B"));
  write_file(t / "m" / "c.ttf", named_font(u"C"));
  write_file(t / "m" / "C.ttf", named_font(u"C2"));
  write_file(t / "z.ttf", named_font(u"Z"));
  const SystemFontIndex index = build_one(t.path());
  EXPECT_EQ(relative_files(index, t.path()),
            (std::vector<std::string>{"B.ttf", "a.ttf", "m/C.ttf", "m/c.ttf", "z.ttf"}));
  ASSERT_TRUE(index.entries.contains("c2"));
  // m/C.ttf is third in the list, hence file number 2; it is a plain font, so face 0, and regular,
  // so style 0.
  EXPECT_EQ(index.entries.at("c2"), (std::vector<FaceRef>{{2, 0, 0}}));
}

// Builds one chain of seven nested folders, d1 to d7, with a font in each. Counted from the
// scanned folder, d6 is still read and d7 is not, so f7.ttf is missing from the expected list.
TEST(BuildSystemFontIndex, StopsSixFoldersDown) {
  TempDir t;
  fs::path deep = t.path();
  for (int level = 1; level <= 7; ++level) {
    deep /= "d" + std::to_string(level);
    write_file(deep / ("f" + std::to_string(level) + ".ttf"), named_font(u"F"));
  }
  const SystemFontIndex index = build_one(t.path());
  std::vector<std::string> names;
  for (const auto& f : index.files) names.push_back(f.filename().string());
  // Depth first: a subfolder ("d2") sorts before the file beside it ("f1.ttf").
  EXPECT_EQ(names,
            (std::vector<std::string>{"f6.ttf", "f5.ttf", "f4.ttf", "f3.ttf", "f2.ttf", "f1.ttf"}));
}

TEST(BuildSystemFontIndex, NeverFollowsLinks) {
  TempDir t;
  write_file(t / "real" / "r.ttf", named_font(u"Real"));
  write_file(t / "elsewhere" / "e.ttf", named_font(u"Else"));
  fs::create_directories(t / "links");
  fs::create_symlink(t / "real" / "r.ttf", t / "links" / "l.ttf");
  fs::create_directory_symlink(t / "elsewhere", t / "links" / "sub");

  // Both links lead to valid fonts, so an empty result can only come from the links being passed
  // over.
  const SystemFontIndex links_only = build_one(t / "links");
  EXPECT_TRUE(links_only.files.empty());

  // Reached directly, the targets are indexed, once each.
  const std::vector<fs::path> folders = {t / "links", t / "real", t / "elsewhere"};
  // Files follow the order of the folder list, which is why real/r.ttf comes before
  // elsewhere/e.ttf although "elsewhere" sorts first.
  const SystemFontIndex index = build_system_font_index(folders);
  EXPECT_EQ(relative_files(index, t.path()),
            (std::vector<std::string>{"real/r.ttf", "elsewhere/e.ttf"}));
}

TEST(BuildSystemFontIndex, ScansAFolderOnceHoweverItIsReached) {
  TempDir t;
  write_file(t / "top" / "a.ttf", named_font(u"A"));
  write_file(t / "top" / "sub" / "b.ttf", named_font(u"B"));
  // Listed in another spelling, as its parent's child, and as itself.
  const std::vector<fs::path> folders = {t / "top" / "." / "", t / "top" / "sub", t / "top",
                                         t / "top" / "sub" / ".." / "sub"};
  // Walking "top" already covers "sub", so the three later entries add nothing, whether spelled
  // plainly or through "..".
  const SystemFontIndex index = build_system_font_index(folders);
  EXPECT_EQ(relative_files(index, t.path()),
            (std::vector<std::string>{"top/a.ttf", "top/sub/b.ttf"}));
  // A second scan of the folder would have filed another reference under this key.
  EXPECT_EQ(index.entries.at("a"), (std::vector<FaceRef>{{0, 0, 0}}));
}

TEST(BuildSystemFontIndex, TakesFontExtensionsInAnyCase) {
  TempDir t;
  // "fonts.ttf" is a folder despite its name and has to be walked, not read as a font. "..odd.ttf"
  // starts with dots but still has the extension .ttf.
  const char* indexed[] = {"ARIAL.TTF", "x.TtC", "y.OTF", "fonts.ttf/inner.ttf", "..odd.ttf"};
  // These files hold valid font bytes, so the name alone keeps them out. In std::filesystem a name
  // such as ".ttf" is all stem and has no extension, and the extension of "z." is just the dot.
  const char* skipped[] = {".ttf", "z.fon", "z.ttf.bak", "z.woff", "ttf", "z.ttff", "z."};
  for (const char* n : indexed) write_file(t / n, named_font(u"Face"));
  for (const char* n : skipped) write_file(t / n, named_font(u"Face"));
  const SystemFontIndex index = build_one(t.path());
  EXPECT_EQ(relative_files(index, t.path()),
            (std::vector<std::string>{"..odd.ttf", "ARIAL.TTF", "fonts.ttf/inner.ttf", "x.TtC",
                                      "y.OTF"}));
}

TEST(BuildSystemFontIndex, SkipsWhatIsNotARegularFile) {
  TempDir t;
  // A FIFO named like a font would block a reader for ever.
  ASSERT_EQ(::mkfifo((t / "pipe.ttf").c_str(), 0600), 0);
  write_file(t / "q.ttf", named_font(u"Q"));
  const SystemFontIndex index = build_one(t.path());
  EXPECT_EQ(relative_files(index, t.path()), (std::vector<std::string>{"q.ttf"}));
}

TEST(BuildSystemFontIndex, MissingFoldersAndDamagedFilesAddNothing) {
  TempDir t;
  write_file(t / "empty.ttf", {});
  write_file(t / "junk.ttf", Buf(100, 0xAB));
  const Buf cut = named_font(u"Cut");
  // Forty bytes end inside the second directory record: the header takes 12, the first record runs
  // to 28 and the second would end at 44.
  write_file(t / "cut.ttf", Buf(cut.begin(), cut.begin() + 40));
  write_file(t / "good.ttf", named_font(u"Good"));
  // The missing folder comes first, so the test also shows that the scan carries on to the folders
  // after it.
  const std::vector<fs::path> folders = {t / "missing", t.path()};
  const SystemFontIndex index = build_system_font_index(folders);
  EXPECT_EQ(relative_files(index, t.path()), (std::vector<std::string>{"good.ttf"}));
}

// index_font_file over bytes built in the test.
struct FileCase {
  const char* what;
  Buf bytes;
  std::vector<FaceRef> under_key;  // the refs filed under "k" (file number 0)
};

using index_fixtures::collection;
using index_fixtures::face_font;
using index_fixtures::Name;
using index_fixtures::os2_table;

// In the first row the middle face cannot be read, yet the third keeps face number 2 instead of
// moving up to 1; its weight of 700 gives style 1. In the row with platform 5, "X" is filed but
// the walk stops before "K", so nothing lies under "k". The undecodable string is a lone high
// surrogate, and the full name after it still counts.
const std::vector<FileCase>& file_cases() {
  static const std::vector<FileCase> cases = {
      {"collection faces keep their own numbers",
       collection({named_font(u"Other"), Buf{}, named_font(u"K", 700)}),
       {{0, 2, 1}}},
      {"a collection declaring no face adds nothing", collection({named_font(u"K")}, 0), {}},
      {"a header count beyond its offsets is cut",
       collection({named_font(u"K")}, 0xFFFFFFFF),
       {{0, 0, 0}}},
      {"Macintosh names alone add nothing", face_font({{{1, 0, 1, u"K"}}, {}, {}}), {}},
      {"Unicode platform names count", face_font({{{0, 3, 1, u"K"}}, {}, {}}), {{0, 0, 0}}},
      {"platform 3 encoding 0 counts", face_font({{{3, 0, 4, u"K"}}, {}, {}}), {{0, 0, 0}}},
      {"platform 3 encoding 10 does not", face_font({{{3, 10, 1, u"K"}}, {}, {}}), {}},
      {"subfamily names are not keys", face_font({{{3, 1, 2, u"K"}}, {}, {}}), {}},
      {"PostScript, typographic and WWS names are keys",
       face_font({{{3, 1, 6, u"K"}, {3, 1, 16, u"K"}, {3, 1, 21, u"K"}}, {}, {}}),
       {{0, 0, 0}}},
      {"the name walk ends at a platform above 4",
       face_font({{{3, 1, 1, u"X"}, {5, 1, 1, u"Y"}, {3, 1, 4, u"K"}}, {}, {}}),
       {}},
      {"a string that does not decode is passed over",
       face_font({{{3, 1, 1, u"\xD800"}, {3, 1, 4, u"K"}}, {}, {}}),
       {{0, 0, 0}}},
  };
  return cases;
}

TEST(IndexFontFile, FilesFacesUnderTheirKeys) {
  for (const FileCase& c : file_cases()) {
    SystemFontIndex index;
    // The path is only a label here: the test writes no such file and hands over the bytes
    // directly.
    index_font_file(index, "/f.ttc", base::share_bytes(c.bytes));
    const auto it = index.entries.find("k");
    // A missing key is read as an empty list, which is what rows expecting no reference compare
    // with.
    const std::vector<FaceRef> got =
        it == index.entries.end() ? std::vector<FaceRef>{} : it->second;
    EXPECT_EQ(got, c.under_key) << c.what;
    // A file gets a number when at least one key was filed, not only "k". The row with platform 5
    // files "x", so it has one file even though its list under "k" is empty.
    EXPECT_EQ(index.files.size(), index.entries.empty() ? 0u : 1u) << c.what;
  }
}

TEST(IndexFontFile, FileWithoutKeysTakesNoNumber) {
  SystemFontIndex index;
  index_font_file(index, "/mac.ttf",
                  base::share_bytes(face_font({{{1, 0, 1, u"Mac"}}, {}, {}})));
  // The Macintosh-only font before this one filed no key, so this font still gets file number 0.
  // Had the first taken a number, the reference would be {1, 0, 0}.
  index_font_file(index, "/next.ttf", base::share_bytes(named_font(u"Next")));
  ASSERT_EQ(index.files, (std::vector<fs::path>{"/next.ttf"}));
  EXPECT_EQ(index.entries.at("next"), (std::vector<FaceRef>{{0, 0, 0}}));
}

TEST(IndexFontFile, BoldAndRegularShareAKeyInFileOrder) {
  SystemFontIndex index;
  index_font_file(index, "/bold.ttf",
                  base::share_bytes(named_font(u"SimSun", 700, 0x20)));
  index_font_file(index, "/regular.ttf", base::share_bytes(named_font(u"SimSun")));
  // References stay in the order the files were added, bold first; preferring the regular face is
  // left to the lookup.
  EXPECT_EQ(index.entries.at("simsun"), (std::vector<FaceRef>{{0, 0, 1}, {1, 0, 0}}));
}

TEST(IndexFontFile, ListsAFaceOncePerKey) {
  SystemFontIndex index;
  // Family and full name give the same keys; each key lists the face once.
  index_font_file(index, "/b.ttf", base::share_bytes(named_font(u"Arial Bold")));
  // The style is 0 although the name says Bold: the code comes from the OS/2 and post tables, and
  // named_font writes weight 400 with the regular flag by default.
  EXPECT_EQ(index.entries.at("arialbold"), (std::vector<FaceRef>{{0, 0, 0}}));
  EXPECT_EQ(index.entries.at("arial"), (std::vector<FaceRef>{{0, 0, 0}}));
  // "Arial Bold" gives exactly two keys, the folded name and its stripped form.
  EXPECT_EQ(index.entries.size(), 2u);
}

struct StyleCase {
  const char* what;
  // Nullopt stands for a table the face does not have, which is not the same as a table too short
  // to read: no OS/2 gives style 0, one of 5 bytes gives 1.
  std::optional<Buf> os2;
  std::optional<Buf> post;
  std::uint8_t style;
};

TEST(FaceStyleCode, ReadsOs2AndPost) {
  using index_fixtures::post_table;
  // Code 0 is regular and 1 is anything else, be it bold, light or slanted. The flags sit in bytes
  // 62 and 63, so a table of 63 bytes lacks the low byte and its italic flag is not seen. In the
  // last row the angle is the four bytes from offset 4, 0xFFF40000, which is -12 in 16.16.
  const StyleCase cases[] = {
      {"no tables", {}, {}, 0},
      {"regular 400", os2_table(4, 400, 0x40), {}, 0},
      {"699 is still regular", os2_table(4, 699, 0), {}, 0},
      {"700 is bold", os2_table(4, 700, 0), {}, 1},
      {"300 is not regular", os2_table(4, 300, 0), {}, 1},
      {"italic flag", os2_table(4, 400, 0x01), {}, 1},
      {"bold flag", os2_table(4, 400, 0x20), {}, 1},
      {"oblique flag from version 4", os2_table(4, 400, 0x200), {}, 1},
      {"oblique flag before version 4 is ignored", os2_table(3, 400, 0x200), {}, 0},
      {"flags unreadable under 64 bytes", os2_table(4, 400, 0x01, 63), {}, 0},
      {"weight unreadable under 6 bytes", Buf(5, 0), {}, 1},
      {"italic angle", {}, post_table(-12 << 16), 1},
      {"zero italic angle", os2_table(4, 400, 0), post_table(0), 0},
      {"a short post still gives its angle", {}, Buf{0, 3, 0, 0, 0xFF, 0xF4, 0, 0}, 1},
  };
  for (const StyleCase& c : cases) {
    std::optional<std::span<const std::uint8_t>> os2, post;
    // The spans point into the row's own buffers without copying; `cases` outlives the call.
    // Without a table the span stays unset, so the function sees it as absent.
    if (c.os2) os2 = *c.os2;
    if (c.post) post = *c.post;
    EXPECT_EQ(face_style_code(os2, post), c.style) << c.what;
  }
}

// A scan reads a file's header, directories and the tables it files by
// offset; each case is one file whose index must be the one the same file
// read whole gives.

// The index of the files the walk reaches, each read whole.
SystemFontIndex index_of_whole_files(std::span<const fs::path> folders) {
  SystemFontIndex index;
  // Uses the folder walk's own list, so files come in scan order and the file numbers of both
  // indexes can be compared.
  for (const fs::path& file : list_font_files(folders)) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so the position is the file size; the next line goes back
    // to the start before reading.
    Buf bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be read in full is left out. An empty file passes, as a read of zero
    // bytes succeeds, and goes on with no bytes.
    if (!in) continue;
    index_font_file(index, file, base::share_bytes(std::move(bytes)));
  }
  return index;
}

void put32(Buf& b, std::size_t pos, std::uint32_t v) {
  // Writes big-endian, the byte order of font files: k = 0 stores the top byte and k = 3 the
  // lowest. at() throws if the four bytes do not fit in the buffer.
  for (int k = 0; k < 4; ++k) b.at(pos + k) = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Position of the directory record of `tag` in a plain font.
std::size_t record_of(const Buf& font, std::string_view tag) {
  // The table count is at byte 4 and the 16-byte records start at byte 12. A collection has
  // another header, so this works only on a single face.
  const unsigned count = fixtures::be16(font, 4);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    // With a tag listed twice, the first record is returned.
    if (std::string_view(reinterpret_cast<const char*>(font.data() + rec), 4) == tag) return rec;
  }
  // A tag that the font lacks is a mistake in the test itself, so the run stops here instead of
  // patching a wrong place.
  std::abort();
}

Buf with_record(Buf font, std::string_view tag, std::optional<std::uint32_t> offset,
                std::optional<std::uint32_t> length) {
  // Works on its own copy of the font. Within a record the offset is at byte 8 and the length at
  // byte 12; nullopt leaves that field as it was, and the table data is not moved or resized.
  const std::size_t rec = record_of(font, tag);
  if (offset) put32(font, rec + 8, *offset);
  if (length) put32(font, rec + 12, *length);
  return font;
}

Buf cut(Buf b, std::size_t size) {
  // Drops the tail without adjusting the directory, so records may now point past the end, as in a
  // truncated file.
  b.resize(size);
  return b;
}

Buf otto(Buf font) {
  // Replaces only the first four bytes, with the tag "OTTO" that marks OpenType fonts with CFF
  // outlines; the tables stay the same.
  put32(font, 0, 0x4F54544F);
  return font;
}

Buf padded(Buf b, std::size_t zeros) {
  // Used on a whole collection and on a single table. Zeros after a file do not change its
  // directory, while zeros after a table become part of its length once the font is assembled.
  b.resize(b.size() + zeros, 0);
  return b;
}

// A collection of `count` faces that all point at one face.
Buf shared_face_collection(std::uint32_t count, const Buf& face) {
  Buf out;
  fixtures::str(out, "ttcf");
  fixtures::u32(out, 0x00010000);
  fixtures::u32(out, count);
  // The one face starts right after the offsets: with 1,100 faces that is 12 + 4 * 1100 = 4412.
  const auto at = static_cast<std::uint32_t>(12 + 4 * count);
  for (std::uint32_t i = 0; i < count; ++i) fixtures::u32(out, at);
  // Table offsets count from the start of the file, not of the face, so each one grows by `at`
  // when the face moves behind the header.
  Buf moved = face;
  for (unsigned i = 0; i < fixtures::be16(face, 4); ++i)
    put32(moved, 12 + 16 * i + 8, fixtures::be32(face, 12 + 16 * i + 8) + at);
  fixtures::append(out, moved);
  return out;
}

Buf face_with(std::vector<fixtures::RawTable> extra_first) {
  // The extra tables go in front, so they should have tags that sort before "head" to keep the
  // directory in tag order, as "glyf" does.
  std::vector<fixtures::RawTable> tables = std::move(extra_first);
  tables.push_back({"head", fixtures::head_table()});
  tables.push_back({"hhea", fixtures::hhea_table(1)});
  tables.push_back({"maxp", fixtures::maxp_table(1)});
  tables.push_back({"name", index_fixtures::name_table({{3, 1, 1, u"K"}})});
  return fixtures::sfnt(0x00010000, tables);
}

// OS/2 and post pointing into the name table, which is padded to most of
// the file: the tables overlap and add up to more than the file.
Buf overlapping_tables() {
  // The 900-letter string has name ID 2, which gives no key; it only makes the table large: 6 + 24
  // + 2 + 1800 = 1832 bytes.
  const Buf names = index_fixtures::name_table({{3, 1, 1, u"K"}, {3, 1, 2, std::u16string(900, u'x')}});
  Buf font = fixtures::sfnt(0x00010000, {{"OS/2", os2_table(4, 400, 0)},
                                     {"head", fixtures::head_table()},
                                     {"hhea", fixtures::hhea_table(1)},
                                     {"maxp", fixtures::maxp_table(1)},
                                     {"name", names},
                                     {"post", index_fixtures::post_table(0)}});
  const std::size_t name = record_of(font, "name");
  const std::uint32_t at = fixtures::be32(font, name + 8), length = fixtures::be32(font, name + 12);
  // OS/2, post and name now claim the same 1,832 bytes, 5,496 in total. The place and length were
  // read before, and rewriting records does not move the name table.
  font = with_record(font, "OS/2", at, length);
  return with_record(font, "post", at, length);
}

struct ReadCase {
  const char* what;
  Buf bytes;
  bool filed;  // whether the file gets a number
};

const std::vector<ReadCase>& read_cases() {
  using index_fixtures::post_table;
  const Buf k = named_font(u"K");
  // The 6,000-byte subfamily string pushes whatever follows this face in a collection far from the
  // start of the file.
  const Buf big_names = face_font({{{3, 1, 1, u"A"}, {3, 1, 2, std::u16string(3000, u'x')}}, {}, {}});
  const Buf pair = collection({named_font(u"A"), k});
  // Offsets in a collection start at byte 12, four bytes each, so byte 16 holds the start of the
  // second face. Cutting 20 bytes after it leaves that face its 12-byte header and half a
  // directory record, while the first face stays whole.
  const std::size_t second = fixtures::be32(pair, 16);
  // The rows copy the fonts made above when the table is first built. A cut at 12 + 16 * 3 + 8 =
  // 68 ends in the fourth of five directory records. The row whose name table is as long as the
  // file runs past the end because the table does not start at byte 0.
  static const std::vector<ReadCase> cases = {
      {"a plain TrueType face", k, true},
      {"an OpenType face", otto(k), true},
      {"a collection with a face past the end", collection({named_font(u"A"), Buf{}, named_font(u"K", 700)}), true},
      {"an OpenType collection", collection({otto(named_font(u"A")), otto(k)}), true},
      {"a collection declaring no face", collection({k}, 0), false},
      {"a header count beyond its offsets: the faces read the rest as offsets",
       collection({k, named_font(u"L")}, 0xFFFFFFFF), true},
      {"more offsets than the first block holds", padded(collection({k}, 0xFFFFFFFF), 8192), true},
      {"1,100 faces sharing one face", shared_face_collection(1100, k), true},
      {"a face lying past the first block", collection({big_names, k}), true},
      {"a table crossing the end of the first block", face_font({{{3, 1, 2, std::u16string(2100, u'x')}, {3, 1, 1, u"K"}}, {}, {}}), true},
      {"a directory cut short", cut(k, 12 + 16 * 3 + 8), false},
      {"a collection face whose directory runs past the end", cut(pair, second + 20), true},
      {"a filed table past the end", with_record(k, "name", 0xFFFFFF00, std::nullopt), false},
      {"a table not filed past the end",
       with_record(face_with({{"glyf", Buf(40, 0)}}), "glyf", 0x7FFFFFF0, std::nullopt), false},
      {"a table running past the end", with_record(k, "name", std::nullopt, static_cast<std::uint32_t>(k.size())), false},
      {"a name table listed twice: the later record counts",
       fixtures::sfnt(0x00010000, {{"head", fixtures::head_table()}, {"hhea", fixtures::hhea_table(1)},
                                   {"maxp", fixtures::maxp_table(1)},
                                   {"name", index_fixtures::name_table({{3, 1, 1, u"A"}})},
                                   {"name", index_fixtures::name_table({{3, 1, 1, u"K"}})}}),
       true},
      {"a long post table gives its italic angle",
       face_font({{{3, 1, 1, u"K"}}, os2_table(4, 400, 0), padded(post_table(-12 << 16), 4000)}), true},
      {"a post table shorter than its angle", face_font({{{3, 1, 1, u"K"}}, {}, Buf{0, 3, 0, 0, 0xFF, 0xF4}}), true},
      {"an OS/2 table one byte short of its flags", face_font({{{3, 1, 1, u"K"}}, os2_table(4, 400, 1, 63), {}}), true},
      {"an OS/2 table just holding its flags", face_font({{{3, 1, 1, u"K"}}, os2_table(4, 400, 1, 64), {}}), true},
      {"filed tables overlapping beyond the file's size", overlapping_tables(), true},
      {"a collection entry pointing at its own header", [&] {
         // Byte 12 is the only face offset; set to 0, it makes the reader take the "ttcf" header
         // for a face, which yields no key.
         Buf c = collection({k});
         put32(c, 12, 0);
         return c;
       }(), false},
      {"a face without head", fixtures::sfnt(0x00010000, {{"name", index_fixtures::name_table({{3, 1, 1, u"K"}})}}), false},
      {"a collection header shorter than its count", Buf{'t', 't', 'c', 'f', 0, 1, 0, 0}, false},
      {"an empty file", Buf{}, false},
      {"bytes that are no font", Buf(5000, 0xAB), false},
  };
  return cases;
}

TEST(BuildSystemFontIndex, ReadsByOffsetWhatTheWholeFileGives) {
  for (const ReadCase& c : read_cases()) {
    TempDir t;
    // The rows share one file name whatever they hold, single face, collection or junk, so the
    // content decides how the file is read.
    write_file(t / "f.ttc", c.bytes);
    const std::vector<fs::path> folders = {t.path()};
    const SystemFontIndex scanned = build_system_font_index(folders);
    // Compares the scan with the whole-file reading instead of a list written by hand, so a
    // difference in what the two read shows up here.
    EXPECT_EQ(scanned, index_of_whole_files(folders)) << c.what;
    // Fixes the outcome as well: without it, two indexes that wrongly stayed empty would still be
    // equal.
    EXPECT_EQ(scanned.files.size(), c.filed ? 1u : 0u) << c.what;
  }
}

TEST(BuildSystemFontIndex, ReadsInstalledFontsAsWholeFilesWould) {
  // Uses the folders of the machine running the test, with its environment as it is, so the fonts
  // compared differ from one machine to another.
  const auto folders = system_font_dirs();
  const SystemFontIndex whole = index_of_whole_files(folders);
  // With no file indexed there is nothing to compare, and the test reports itself as skipped
  // rather than passed.
  if (whole.files.empty()) GTEST_SKIP() << "no font installed";
  EXPECT_EQ(build_system_font_index(folders), whole);
}

TEST(SystemFontIndex, IsBuiltOnceForTheProcess) {
  // Unsets the variable for the length of the test, so a list of folders set by the caller does
  // not take part if the index is built here.
  index_fixtures::EnvGuard dirs("OFD_FONT_DIRS", {});
  const auto a = system_font_index();
  const auto b = system_font_index();
  // Compares addresses, not contents: a second build with equal entries would fail.
  EXPECT_EQ(a.get(), b.get());
}

}  // namespace
}  // namespace ofd::fonts::index_scan_test
