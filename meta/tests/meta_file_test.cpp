// The two file commands on packages built in code and on the corpus:
// meta_read_file's JSON, and meta_edit_file's refusals, its untouched file
// when nothing changes, its warnings and its safe replacement.
#include "meta/meta_edit.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/zip_package.h"
#include "meta/doc_info_view.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/ofd_census.h"

namespace ofd::meta::meta_file_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Reads in binary so that byte comparisons hold. A file that can't be opened gives an empty
// string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream closes when the function returns, so a command run
// next finds the bytes on disk.
void spill(const fs::path& p, std::span<const std::uint8_t> bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ASSERT can't be used in a function that returns a value, so a failed write is recorded with
// EXPECT and the caller goes on with an empty vector.
std::vector<std::uint8_t> package_bytes(const OfdPackage& pkg) {
  auto bytes = write_package(pkg);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Googletest builds a new fixture for each test, so each one works in a folder of its own. The
// checks for leftover temporary files depend on that: nothing else puts names there.
class MetaFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, so the template has to be a
    // writable string that ends in them.
    std::string tmpl = (fs::temp_directory_path() / "ofd-meta-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // Set only once the folder exists. TearDown runs even when SetUp fails, and it then finds an
    // empty path instead of the unfilled template.
    dir_ = tmpl;
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Writes the package into the test's folder; a second call with the same name replaces the first
  // file.
  fs::path put(const std::string& name, const OfdPackage& pkg) {
    const fs::path p = dir_ / name;
    spill(p, package_bytes(pkg));
    return p;
  }

  // The folder's names other than `except`.
  std::vector<std::string> names_besides(const std::string& except) const {
    // Lists one level only, in no fixed order. Callers ask just whether the list is empty, which
    // after an edit means no temporary file stayed beside the target.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != except) out.push_back(e.path().filename().string());
    return out;
  }

  fs::path dir_;
};

// The key "k" appears twice on purpose: custom data is an ordered list of pairs, and a map in its
// place would lose "1" or "2". Having custom data also puts a CustomDatas element in OFD.xml,
// which tests below use as an insertion point.
OfdPackage titled(const std::string& title) {
  OfdPackage pkg = new_package();
  pkg.bodies[0].doc_info->title = title;
  pkg.bodies[0].doc_info->doc_id = "ID1";
  pkg.bodies[0].doc_info->custom_datas = {{"k", "1"}, {"k", "2"}};
  return pkg;
}

// A patch that doesn't decode fails the test but still returns an empty edit, so the caller runs
// on. Unless the JSON says "autoModDate":false, an edit also renews ModDate and so counts as a
// change.
MetaEditPatch edit_of(const char* json) {
  auto edit = meta_edit_patch_from_json(Json::parse(json));
  EXPECT_TRUE(edit) << json;
  return edit ? *edit : MetaEditPatch{};
}

TEST_F(MetaFileTest, ReadsDocInfo) {
  const fs::path p = put("a.ofd", titled("T"));
  auto r = meta_read_file(p.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["docCount"], 1);
  EXPECT_EQ((*r)["hasDocInfo"], true);
  EXPECT_EQ((*r)["hadSignature"], false);
  const auto& info = (*r)["docInfo"];
  // Members without a value are present as null, not left out, so the count stays 13 though only a
  // few are set here.
  EXPECT_EQ(info.size(), 13u);
  EXPECT_EQ(info["docId"], "ID1");
  EXPECT_EQ(info["title"], "T");
  EXPECT_TRUE(info["author"].is_null());
  EXPECT_EQ(info["customDatas"].dump(), R"([["k","1"],["k","2"]])");
}

TEST_F(MetaFileTest, ReadsPackagesWithoutFirstDocInfo) {
  OfdPackage pkg = new_package();
  // Cleared before the body is copied, so both bodies start without DocInfo and only the second
  // gets a title. A null title in the result then proves that the view doesn't fall back to the
  // second body.
  pkg.bodies[0].doc_info.reset();
  // push_back of the vector's own element is allowed by the standard even when the vector has to
  // reallocate.
  pkg.bodies.push_back(pkg.bodies[0]);
  pkg.bodies[1].doc_info.emplace().title = "second";
  pkg.documents.push_back(pkg.documents[0]);  // both bodies share Doc_0
  // Set after the copy, so only the first body names a signature list. The name alone is enough
  // for hadSignature to be true.
  pkg.bodies[0].signatures = "Doc_0/Signs/Signatures.xml";  // named, no entries
  const fs::path p = put("two.ofd", pkg);
  auto r = meta_read_file(p.string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["docCount"], 2);
  EXPECT_EQ((*r)["hasDocInfo"], false);
  EXPECT_EQ((*r)["hadSignature"], true);
  EXPECT_TRUE((*r)["docInfo"]["title"].is_null());
  EXPECT_EQ((*r)["docInfo"]["customDatas"], Json::array());
}

// The producer, as older files hold it (a Producer child of DocInfo) and as
// we write it (CustomData "Producer"), shows as the producer member and not
// among the custom data, and stays through an edit of another member, which
// writes it in the standard's form; an edit of the producer changes it.
TEST_F(MetaFileTest, ProducerShowsAndSurvivesAnEdit) {
  OfdPackage pkg = titled("T");
  pkg.bodies[0].doc_info->producer = "pdf lib 1.0";
  // The newly written form is checked first, because the older form is made from this text by
  // string surgery and needs the exact datum to be in it.
  const std::vector<std::uint8_t> written = package_bytes(pkg);
  auto parts = open_zip_package(written);
  ASSERT_TRUE(parts.has_value());
  const PartBuffer ofd_xml = find_part(*parts, "OFD.xml");
  ASSERT_TRUE(ofd_xml);
  const std::string text(ofd_xml->begin(), ofd_xml->end());
  const std::string datum = "<ofd:CustomData Name=\"Producer\">pdf lib 1.0</ofd:CustomData>";
  ASSERT_NE(text.find(datum), std::string::npos) << text;
  EXPECT_EQ(text.find("<ofd:Producer>"), std::string::npos) << text;
  // Turns the new form into the older one: the datum is cut out and a Producer element goes in
  // front of CustomDatas. That element is still there because the two "k" entries remain in it.
  std::string older = text;
  older.erase(older.find(datum), datum.size());
  older.insert(older.find("<ofd:CustomDatas>"), "<ofd:Producer>pdf lib 1.0</ofd:Producer>");
  PartMap older_parts = *parts;
  put_part(older_parts, "OFD.xml", std::vector<std::uint8_t>(older.begin(), older.end()));

  // Both forms go through the same steps below and must give the same results, so a reader of the
  // view can't tell which one the file held.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"written as CustomData", written},
      {"an older Producer child", *write_zip_parts(older_parts)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const fs::path p = dir_ / "p.ofd";
    spill(p, bytes);
    auto r = meta_read_file(p.string());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["docInfo"]["producer"], "pdf lib 1.0");
    // Only the two "k" pairs may show. A third pair named Producer would mean the value was
    // reported twice.
    EXPECT_EQ((*r)["docInfo"]["customDatas"].dump(), R"([["k","1"],["k","2"]])");

    // The edit names only the title, so the producer has to be carried over from the file. In the
    // second case this is also where the Producer child must turn into the CustomData form.
    ASSERT_TRUE(meta_edit_file(p.string(), edit_of(R"({"title":"New"})"), false));
    const std::string after = slurp(p);
    auto after_parts = open_zip_package(std::span(reinterpret_cast<const std::uint8_t*>(after.data()), after.size()));
    ASSERT_TRUE(after_parts.has_value());
    const PartBuffer after_xml = find_part(*after_parts, "OFD.xml");
    ASSERT_TRUE(after_xml);
    const std::string after_text(after_xml->begin(), after_xml->end());
    EXPECT_NE(after_text.find(datum), std::string::npos) << after_text;
    EXPECT_EQ(after_text.find("<ofd:Producer>"), std::string::npos) << after_text;
    auto back = meta_read_file(p.string());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)["docInfo"]["producer"], "pdf lib 1.0");
    EXPECT_EQ((*back)["docInfo"]["title"], "New");

    // Runs on the file the first edit left. The custom data must again be just the two pairs, so
    // the old producer was replaced and not kept beside the new one.
    ASSERT_TRUE(meta_edit_file(p.string(), edit_of(R"({"producer":"other"})"), false));
    auto changed = meta_read_file(p.string());
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ((*changed)["docInfo"]["producer"], "other");
    EXPECT_EQ((*changed)["docInfo"]["customDatas"].dump(), R"([["k","1"],["k","2"]])");
  }
}

// The Keywords element of a package's OFD.xml, as written there without
// the serializer's line breaks and indents.
std::string keywords_element(std::string_view package) {
  // Takes a package's bytes and returns text in every case: a bracketed note when the package or
  // OFD.xml can't be had, and "" when there is no Keywords element. A failed comparison then shows
  // which of these happened.
  auto parts = open_zip_package(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  if (!parts) return "(no package)";
  const PartBuffer ofd_xml = find_part(*parts, "OFD.xml");
  if (!ofd_xml) return "(no OFD.xml)";
  const std::string text(ofd_xml->begin(), ofd_xml->end());
  // The tag is left open at the end so that attributes or a self-closing form match too. The final
  // "s" keeps a Keyword child from matching.
  const std::size_t open = text.find("<ofd:Keywords");
  if (open == std::string::npos) return "";
  const std::size_t close = text.find("</ofd:Keywords>", open);
  // Without a closing tag the element is taken as self-closing and cut after its first ">".
  // Otherwise the cut includes the whole closing tag.
  std::string element = close == std::string::npos
                            ? text.substr(open, text.find('>', open) + 1 - open)
                            : text.substr(open, close + std::string_view("</ofd:Keywords>").size() - open);
  std::string out;
  // Drops each line break and the spaces right after it, so "\n    <ofd:Keyword>" becomes
  // "<ofd:Keyword>". Other spaces stay, and a changed space inside a keyword still shows.
  for (std::size_t i = 0; i < element.size(); ++i) {
    if (element[i] != '\n') {
      out += element[i];
      continue;
    }
    while (i + 1 < element.size() && element[i + 1] == ' ') ++i;
  }
  return out;
}

// Keywords as the metadata view shows them and as an edit writes them: the
// standard's Keyword children show joined with "; " and stay as read when
// the keywords are not edited (or edited to the same ones); a new text is
// written as Keyword children, never beside the old ones; the older own
// text shows as it is and is written so until the keywords are edited.
TEST_F(MetaFileTest, KeywordsShownJoinedAndEditedAsKeywordChildren) {
  const std::string children =
      "<ofd:Keywords><ofd:Keyword>甲</ofd:Keyword><ofd:Keyword>乙</ofd:Keyword></ofd:Keywords>";
  const std::string own_text = "<ofd:Keywords>a;b</ofd:Keywords>";
  struct Case {
    const char* what;
    // Refers to one of the two strings above, which have to outlive the table.
    const std::string& keywords;  // the Keywords element of the file
    const char* shown;            // the view before the edit
    const char* patch;
    bool changed;
    std::string written;  // the Keywords element after it ("" none)
    // Json and not a string, so that nullptr can stand for the JSON null shown when no keywords
    // are left.
    Json shown_after;
  };
  // Each patch turns autoModDate off, since a new ModDate would make every row count as changed.
  // Commas and semicolons split in both ASCII and full-width form, and blanks and empty pieces
  // drop out: " 丙；丁, 戊 ;" gives three keywords, " ; " gives none and removes the element. "甲，乙"
  // splits into the two already there, so nothing changes.
  const Case cases[] = {
      {"Keyword children, another member edited", children, "甲; 乙", R"({"title":"x","autoModDate":false})", true,
       children, "甲; 乙"},
      {"Keyword children, the same keywords given", children, "甲; 乙", R"({"keywords":"甲，乙","autoModDate":false})",
       false, children, "甲; 乙"},
      {"Keyword children, new keywords", children, "甲; 乙", R"({"keywords":" 丙；丁, 戊 ;","autoModDate":false})", true,
       "<ofd:Keywords><ofd:Keyword>丙</ofd:Keyword><ofd:Keyword>丁</ofd:Keyword><ofd:Keyword>戊</ofd:Keyword>"
       "</ofd:Keywords>",
       "丙; 丁; 戊"},
      {"Keyword children, keywords removed", children, "甲; 乙", R"({"keywords":null,"autoModDate":false})", true, "",
       nullptr},
      {"Keyword children, a text without a keyword", children, "甲; 乙", R"({"keywords":" ; ","autoModDate":false})",
       true, "", nullptr},
      {"the older own text, another member edited", own_text, "a;b", R"({"title":"x","autoModDate":false})", true,
       own_text, "a;b"},
      {"the older own text, new keywords", own_text, "a;b", R"({"keywords":"c","autoModDate":false})", true,
       "<ofd:Keywords><ofd:Keyword>c</ofd:Keyword></ofd:Keywords>", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfdPackage pkg = titled("T");
    const std::vector<std::uint8_t> bytes = package_bytes(pkg);
    auto parts = open_zip_package(bytes);
    ASSERT_TRUE(parts.has_value());
    const PartBuffer ofd_xml = find_part(*parts, "OFD.xml");
    std::string text(ofd_xml->begin(), ofd_xml->end());
    // Depends on the custom data from titled(): without a CustomDatas element find would return
    // npos and insert would throw.
    text.insert(text.find("<ofd:CustomDatas>"), c.keywords);
    put_part(*parts, "OFD.xml", std::vector<std::uint8_t>(text.begin(), text.end()));
    const fs::path p = dir_ / "k.ofd";
    spill(p, *write_zip_parts(*parts));

    auto shown = meta_read_file(p.string());
    ASSERT_TRUE(shown) << shown.error();
    // The older text must show as "a;b", without the space that joining Keyword children would
    // add.
    EXPECT_EQ((*shown)["docInfo"]["keywords"], c.shown);
    auto edited = meta_edit_file(p.string(), edit_of(c.patch), false);
    ASSERT_TRUE(edited) << edited.error();
    EXPECT_EQ((*edited)["changed"], c.changed);
    // Read from the file itself, because the view joins the children and could not tell them from
    // one text holding "; ".
    EXPECT_EQ(keywords_element(slurp(p)), c.written);
    auto after = meta_read_file(p.string());
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ((*after)["docInfo"]["keywords"], c.shown_after);
  }
}

TEST_F(MetaFileTest, ReadAndEditRefusals) {
  PartMap encrypted;  // refused before parsing, though it would not parse
  put_part(encrypted, "Doc_0/Encryption.xml", std::vector<std::uint8_t>{'x'});
  spill(dir_ / "enc.ofd", *write_zip_parts(encrypted));
  const std::string junk = "not a zip";
  spill(dir_ / "junk.ofd", std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  const fs::path enc = dir_ / "enc.ofd", bad = dir_ / "junk.ofd", gone = dir_ / "gone.ofd";

  // The read and edit errors are kept apart because the encrypted case words them differently, one
  // for viewing and one for editing.
  struct Row {
    const char* what;
    fs::path path;
    std::string read_error;  // prefix
    std::string edit_error;  // prefix
  };
  // The errors are compared as prefixes, since what follows can come from the system or the ZIP
  // reader. The folder row fixes only the part before the system's message.
  const Row rows[] = {
      {"missing file", gone, "读取失败：No such file or directory", "读取失败：No such file or directory"},
      {"a folder", dir_, "读取失败：", "读取失败："},
      {"encrypted", enc, "加密文档：请先解密后再查看元数据", "加密文档：请先解密后再编辑元数据"},
      {"not a zip", bad, "打开失败：ZIP 容器错误: ", "打开失败：ZIP 容器错误: "},
  };
  for (const Row& row : rows) {
    auto r = meta_read_file(row.path.string());
    ASSERT_FALSE(r) << row.what;
    EXPECT_TRUE(r.error().starts_with(row.read_error)) << row.what << ": " << r.error();
    // Passing true accepts signed packages, so a refusal here can't be the one about signatures.
    auto e = meta_edit_file(row.path.string(), edit_of(R"({"title":"x"})"), true);
    ASSERT_FALSE(e) << row.what;
    EXPECT_TRUE(e.error().starts_with(row.edit_error)) << row.what << ": " << e.error();
  }
}

TEST_F(MetaFileTest, UnchangedEditLeavesFileUntouched) {
  const fs::path p = put("a.ofd", titled("T"));
  // A time far in the past makes any rewrite visible: even one with identical bytes would move the
  // modification time to the present.
  struct utimbuf old_times {1000000000, 1000000000};
  ASSERT_EQ(::utime(p.c_str(), &old_times), 0);
  const std::string before = slurp(p);
  // Three ways to change nothing: no member given, a title that equals "T" once its blanks are
  // trimmed, and a docId, which an edit doesn't apply.
  for (const char* patch : {R"({"autoModDate":false})", R"({"title":" T ","autoModDate":false})",
                            R"({"docId":"other","autoModDate":false})"}) {
    auto r = meta_edit_file(p.string(), edit_of(patch), false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["changed"], false) << patch;
    EXPECT_EQ((*r)["warnings"], Json::array()) << patch;
  }
  EXPECT_EQ(slurp(p), before);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The byte comparison above can't tell an untouched file from one rewritten with the same
  // content; the old time can.
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_TRUE(names_besides("a.ofd").empty());
}

TEST_F(MetaFileTest, EditReplacesFileWithWarnings) {
  OfdPackage pkg = new_package();
  // Three bodies and three documents, to bring out the multi-document warning. The signature list
  // is named after copying, so only the first body has one.
  pkg.bodies.push_back(pkg.bodies[0]);
  pkg.bodies.push_back(pkg.bodies[0]);
  pkg.documents.push_back(pkg.documents[0]);
  pkg.documents.push_back(pkg.documents[0]);
  pkg.bodies[0].signatures = "Doc_0/Signs/Signatures.xml";
  const fs::path p = put("a.ofd", pkg);
  // A mode that a new file would hardly get by itself: 0644 is usual under a umask of 022, and
  // mkstemp gives 0600. Finding 0640 after the edit shows that the mode was carried over.
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  const std::string before = slurp(p);

  // This patch changes nothing, yet it is refused: the signature check comes before the one that
  // finds no change.
  auto refused = meta_edit_file(p.string(), edit_of(R"({"autoModDate":false})"), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "原文档含电子签章：保存将使签名失效。请勾选「包含已签名件」后重试");
  // Signed packages are accepted here, so the edit gets as far as the patch, where a key of one
  // blank counts as empty.
  auto bad_key = meta_edit_file(p.string(), edit_of(R"({"customDatas":[[" ","v"]]})"), true);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error(), "补丁非法：无效操作: 自定义元数据键名不能为空");
  EXPECT_EQ(slurp(p), before);

  // Removing an author that isn't set is no change, so the first warning counts two items, Title
  // and the automatic ModDate, not three.
  auto r = meta_edit_file(p.string(), edit_of(R"({"title":"New","author":null})"), true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["changed"], true);
  // ASSERT, because the lines below index the array. The order is part of the check: changes, then
  // signatures, then the number of documents.
  ASSERT_EQ((*r)["warnings"].size(), 3u);
  EXPECT_EQ((*r)["warnings"][0], "变更 2 项：Title、ModDate");
  EXPECT_EQ((*r)["warnings"][1], "原文档含电子签章：修改后既有签名已失效，如需保持有效请重新签名");
  EXPECT_EQ((*r)["warnings"][2], "多文档包（3 个）：仅更新了首个文档的元数据");

  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The mask removes the file-type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  auto back = meta_read_file(p.string());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)["docInfo"]["title"], "New");
  // The time depends on the clock, so the test asks only that it parses.
  EXPECT_TRUE(parse_meta_time((*back)["docInfo"]["modDate"].get<std::string>()));
  EXPECT_TRUE(names_besides("a.ofd").empty());
}

// A symbolic link already sits at a guessable temporary name beside the target. Opening that name
// for writing would follow the link and overwrite the victim file.
TEST_F(MetaFileTest, PlantedTempNameIsNeitherUsedNorFollowed) {
  const fs::path p = put("a.ofd", titled("T"));
  const fs::path victim = dir_ / "victim";
  spill(victim, std::vector<std::uint8_t>{'v'});
  fs::create_symlink(victim, dir_ / "a.ofd.tmp-edit");
  auto r = meta_edit_file(p.string(), edit_of(R"({"title":"U"})"), false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(victim), "v");
  // The link must still be there as a link, so the edit didn't rename or delete it either.
  EXPECT_TRUE(fs::is_symlink(dir_ / "a.ofd.tmp-edit"));
  EXPECT_EQ((*meta_read_file(p.string()))["docInfo"]["title"], "U");
}

TEST_F(MetaFileTest, WriteFailureKeepsOriginalAndLeavesNoTemp) {
  const fs::path p = put("a.ofd", titled("T"));
  const std::string before = slurp(p);
  // A file-size limit stands in for a full disk (root ignores folder
  // permissions, not this limit).
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit fail
  // with EFBIG, which the edit can report. This has to come before the limit is lowered.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  // Starts from the saved limits so that the hard limit stays as it was; only the soft one drops,
  // and it can be raised again afterwards.
  struct rlimit tiny = saved;
  tiny.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto r = meta_edit_file(p.string(), edit_of(R"({"title":"U"})"), false);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  // Checked only after the limit and the handler are back. An ASSERT that returned earlier would
  // leave the rest of the test run under the 64-byte limit.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("写出失败：")) << r.error();
  EXPECT_EQ(slurp(p), before);
  EXPECT_TRUE(names_besides("a.ofd").empty());
}

// rename can't put a regular file over a directory, so the bytes get written and the last step
// fails. The message starts with 保存失败, not with the 写出失败 of a failed write, and the temporary file
// must be gone.
TEST_F(MetaFileTest, RenameFailureRemovesTemp) {
  fs::create_directory(dir_ / "target");
  spill(dir_ / "target" / "inside", std::vector<std::uint8_t>{'x'});
  auto r = replace_file_in_place((dir_ / "target").string(), "bytes");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("保存失败：")) << r.error();
  EXPECT_TRUE(names_besides("target").empty());
}

// The temporary name builds on the target's file name. A path ending in "/" has none, and the byte
// 0xFF can't occur in UTF-8, so both get the fixed stem.
TEST(MetaEditTemp, StemFallsBackForNoOrBadName) {
  EXPECT_EQ(edit_temp_stem("/x/a.ofd"), "a.ofd");
  EXPECT_EQ(edit_temp_stem("/x/"), "trovasket");
  EXPECT_EQ(edit_temp_stem("/x/\xff.ofd"), "trovasket");
}

TEST_F(MetaFileTest, CorpusReadsAndEditsRoundTrip) {
  OFD_REQUIRE_CORPUS();
  // Counted so that a run over no files fails at the end and doesn't pass without having tested
  // anything.
  int edited = 0;
  for (const fs::path& src : testsupport::corpus_files("ofd", ".ofd")) {
    const std::string name = src.filename().string();
    auto r = meta_read_file(src.string());
    // A file that can't be read is recorded as a failure and the loop goes on, so one run names
    // all such files it reaches.
    if (!r) {
      ADD_FAILURE() << name << ": " << r.error();
      continue;
    }
    // The edit works on a copy, which keeps the corpus itself unchanged.
    const fs::path copy = dir_ / name;
    fs::copy_file(src, copy);
    // Corpus packages may be signed, hence true. The given customDatas replaces the whole list, so
    // exactly one pair is expected afterwards whatever the file held.
    auto e = meta_edit_file(copy.string(), edit_of(R"({"title":"元数据","customDatas":[["k","v"]]})"),
                            true);
    ASSERT_TRUE(e) << name << ": " << e.error();
    auto back = meta_read_file(copy.string());
    ASSERT_TRUE(back) << name << ": " << back.error();
    EXPECT_EQ((*back)["docInfo"]["title"], "元数据") << name;
    EXPECT_EQ((*back)["docInfo"]["customDatas"].dump(), R"([["k","v"]])") << name;
    // Compared with the reading taken before the edit: the document's ID and the number of
    // documents must come through unchanged.
    EXPECT_EQ((*back)["docInfo"]["docId"], (*r)["docInfo"]["docId"]) << name;
    EXPECT_EQ((*back)["docCount"], (*r)["docCount"]) << name;
    fs::remove(copy);
    ++edited;
  }
  EXPECT_GT(edited, 0);
}

// A metadata edit of a package whose DefaultCS is CMYK rewrites none of its
// colours: the page keeps its bytes (an RGB value the producer wrote
// without ColorSpace included) and no colour space is declared; what it
// does write holds no form outside the standard.
TEST_F(MetaFileTest, EditUnderACmykDefaultKeepsThePages) {
  const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // The fill has three components and no ColorSpace attribute, under a default space that is CMYK
  // with four. A writer that normalised colours would have to alter this element, so it shows
  // whether the page was rewritten.
  const std::string page =
      "<ofd:Page" + ns + "><ofd:Content><ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\" "
      "Fill=\"true\"><ofd:FillColor Value=\"200 10 10\"/><ofd:AbbreviatedData>M 0 0 L 5 5 L 0 5 C"
      "</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>";
  // The smallest chain the test needs: OFD.xml names the document, which names the resources and
  // the page. DefaultCS 4 points at the ColorSpace with ID 4, and MaxUnitID 9 lies above all the
  // IDs in use.
  const std::pair<const char*, std::string> texts[] = {
      {"OFD.xml", "<ofd:OFD" + ns + " Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>A</ofd:DocID>"
                  "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml", "<ofd:Document" + ns + "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea>"
                             "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml"
                             "</ofd:PublicRes><ofd:DefaultCS>4</ofd:DefaultCS></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
                             "BaseLoc=\"Page_0.xml\"/></ofd:Pages></ofd:Document>"},
      {"Doc_0/PublicRes.xml", "<ofd:Res" + ns + "><ofd:ColorSpaces><ofd:ColorSpace ID=\"4\" Type=\"CMYK\"/>"
                              "</ofd:ColorSpaces></ofd:Res>"},
      {"Doc_0/Page_0.xml", page},
  };
  PartMap parts;
  for (const auto& [path, text] : texts) put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  auto zipped = write_zip_parts(parts, nullptr);
  ASSERT_TRUE(zipped.has_value());
  const fs::path p = dir_ / "cmyk.ofd";
  spill(p, *zipped);
  auto edited = meta_edit_file(p.string(), edit_of(R"({"title":"标题"})"), true);
  ASSERT_TRUE(edited) << edited.error();
  const std::string out = slurp(p);
  auto after = read_package(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->bodies[0].doc_info->title, "标题");
  const PartBuffer page_after = find_part(after->parts, "Doc_0/Page_0.xml");
  ASSERT_TRUE(page_after);
  // Compares bytes, not parsed content, so that a page parsed and written again with the same
  // meaning but other spacing would fail too.
  EXPECT_EQ(std::string(page_after->begin(), page_after->end()), page);
  // Only the CMYK space declared above may be there; a second would mean that the edit added one.
  EXPECT_EQ(after->documents[0].public_res->color_spaces.size(), 1u);
  // The original parts go in as the baseline, so the census can tell what the edit wrote from what
  // was already in the package.
  const auto census = testsupport::census::census_package(after->parts, &parts);
  EXPECT_TRUE(testsupport::census::failing_forms(census).empty()) << census.outside_text();
}

// A metadata edit of every corpus package writes the standard's forms
// only (what it keeps of the producer's aside): the census of
// testsupport/ofd_census.h over the parts it changed. Every third package
// under the sanitizers (all with OFD_TEST_PLAIN set).
TEST_F(MetaFileTest, EditsOfTheCorpusWriteTheStandardsForms) {
  OFD_REQUIRE_CORPUS();
  // Adds up the results of all the packages, so the check on forms is made once, after the loop.
  testsupport::census::Tally census;
  std::size_t edited_files = 0, n = 0;
  const std::size_t every = testsupport::corpus_sample_step(3);
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) {
    // The counter moves on for skipped files as well: with a step of 3, files 0, 3, 6 and so on
    // are taken.
    if (n++ % every != 0) continue;
    const std::string bytes = slurp(path);
    auto before = read_package(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // Packages that can't be read, or whose edit is refused further down, are passed over: this
    // test judges only what a successful edit writes.
    if (!before) continue;
    const fs::path copy = dir_ / path.filename();
    // Copies aren't removed in this loop, so a later file of the same name has to be allowed to
    // replace the earlier copy.
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    auto edited = meta_edit_file(copy.string(), edit_of(R"({"title":"标题","customDatas":[["k","v"]]})"), true);
    if (!edited) continue;
    const std::string out = slurp(copy);
    auto after = read_package(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
    // Once an edit reports success, its output has to be readable; failing that ends the test.
    ASSERT_TRUE(after.has_value()) << path.filename();
    census += testsupport::census::census_package(after->parts, &before->parts);
    ++edited_files;
  }
  // Guards the check below it: if every file had been skipped, the empty tally would have no
  // failing forms and the test would pass.
  EXPECT_GT(edited_files, 0u);
  EXPECT_TRUE(testsupport::census::failing_forms(census).empty()) << census.outside_text();
}

}  // namespace
}  // namespace ofd::meta::meta_file_test
