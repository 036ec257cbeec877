// The configuration backup: the exact bytes of an export, replacing files
// safely, and an import that merges, checks the kind and changes nothing
// when it fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/store/config_backup.h"
#include "app/store/config_store.h"
#include "app/tests/app_fixtures.h"

namespace ofd::app::backup_test {
namespace {

using app_fixtures::PrintTo;
using app_fixtures::RawDb;
using app_fixtures::read_file;
using app_fixtures::TempDir;
using app_fixtures::write_file;
namespace fs = std::filesystem;

// Gives a test its own temporary folder with a config store opened inside it. A test arranges data
// through store_ or through SQL on the database file, calls export_config or import_config, and
// then checks exact bytes, stored records or content() taken before and after.
class BackupTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest leave out the test body, so the tests may dereference
  // store_ without checking it.
  void SetUp() override {
    auto opened = open_config_store(tmp_ / "store");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    store_ = std::move(*opened);
  }
  // Opens the database file that store_ is using, so a test can change rows behind the store's
  // back. As a temporary it is gone after one statement; a test that needs an open transaction has
  // to keep it in a variable.
  RawDb raw() { return RawDb(tmp_ / "store" / "config.db"); }

  // What the store holds, as the backup shows it, without creation times
  // and ids.
  nlohmann::json content() {
    nlohmann::json j = config_backup_json(*store_);
    // The comma makes both erasures one statement, so both belong to the loop although it has no
    // braces.
    for (auto& t : j["templates"]) t.erase("createdAt"), t.erase("id");
    return j;
  }

  // Goes through a real file because import_config takes a path. A second call in the same test
  // replaces in.json.
  std::expected<ImportCounts, std::string> import_text(std::string_view text) {
    write_file(tmp_ / "in.json", text);
    return import_config(*store_, tmp_ / "in.json");
  }

  // Declared before store_, so it is destroyed after it: the store is released while its folder
  // still belongs to the test.
  TempDir tmp_;
  std::unique_ptr<ConfigStore> store_;
};

TEST_F(BackupTest, EmptyStoreExportsExactly) {
  // With nothing stored, both containers are still written as empty ones, and no newline follows
  // the last brace.
  ASSERT_TRUE(export_config(*store_, tmp_ / "out.json"));
  EXPECT_EQ(read_file(tmp_ / "out.json"),
            "{\n"
            "  \"kind\": \"trovasket-config\",\n"
            "  \"settings\": {},\n"
            "  \"templates\": [],\n"
            "  \"version\": 1\n"
            "}");
}

TEST_F(BackupTest, ExportWritesKeysInByteOrderAtEveryLevelAndTextAsUtf8) {
  // Set before fontDirs but expected after it, which shows that sorting and not insertion decides
  // the order. The backslash and the two quotes in the value each gain one escaping backslash in
  // the file.
  ASSERT_TRUE(store_->set_setting("outDir", "D:\\输出 \"新\""));
  // A setting is plain text to the store, so this comes out as the string "[]" and not as an empty
  // array.
  ASSERT_TRUE(store_->set_setting("fontDirs", "[]"));
  // Two templates made and deleted first, so the one kept has id 3.
  ASSERT_TRUE(store_->save_template("x", 0));
  ASSERT_TRUE(store_->save_template("y", 0));
  ASSERT_TRUE(store_->delete_template(1));
  ASSERT_TRUE(store_->delete_template(2));
  // Expecting 3 also shows that the ids of deleted templates are not given out again.
  ASSERT_EQ(store_->save_template("档案著录", {{"title", "标题"}, {"autoModDate", true}}), 3);
  // A creation time depends on the clock, so a fixed one is put in before the bytes are compared.
  raw().exec("UPDATE meta_templates SET created_at = '2024-05-06 07:08:09'");

  ASSERT_TRUE(export_config(*store_, tmp_ / "out.json"));
  EXPECT_EQ(read_file(tmp_ / "out.json"),
            "{\n"
            "  \"kind\": \"trovasket-config\",\n"
            "  \"settings\": {\n"
            "    \"fontDirs\": \"[]\",\n"
            "    \"outDir\": \"D:\\\\输出 \\\"新\\\"\"\n"
            "  },\n"
            "  \"templates\": [\n"
            "    {\n"
            "      \"createdAt\": \"2024-05-06 07:08:09\",\n"
            "      \"id\": 3,\n"
            "      \"name\": \"档案著录\",\n"
            "      \"patch\": {\n"
            "        \"autoModDate\": true,\n"
            "        \"title\": \"标题\"\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}");
}

TEST_F(BackupTest, ExportReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  // The old content starts with 'o', so the check of the first bytes below passes only if the
  // export really replaced it.
  write_file(tmp_ / "out.json", std::string(10000, 'o'));
  ASSERT_TRUE(export_config(*store_, tmp_ / "out.json"));
  EXPECT_TRUE(read_file(tmp_ / "out.json").starts_with("{\n  \"kind\""));
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(tmp_.path())) names.push_back(e.path().filename());
  // A directory iterator promises no order, so the names are sorted before the comparison.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<fs::path>{"out.json", "store"}));
}

TEST_F(BackupTest, FailedExportLeavesWhatStoodAtThePath) {
  // A folder at the path cannot be replaced by a file.
  fs::create_directories(tmp_ / "taken" / "inside");
  // The cause after the prefix comes from the failed replacement, so only the prefix is compared.
  auto into_folder = export_config(*store_, tmp_ / "taken");
  ASSERT_FALSE(into_folder.has_value());
  EXPECT_TRUE(into_folder.error().starts_with("写入失败：")) << into_folder.error();
  EXPECT_TRUE(fs::is_directory(tmp_ / "taken" / "inside"));
  // The two entries are "store" and "taken"; a leftover temporary file would be a third.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 2)
      << "the temporary file was removed";

  // The export does not create a missing parent folder; it reports the system's reason.
  auto no_folder = export_config(*store_, tmp_ / "missing" / "out.json");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(), "写入失败：No such file or directory");
}

struct RefusedImport {
  const char* what;
  std::string bytes;  // file content; empty for no file at all
  const char* text;   // the whole error, or its prefix when it ends in "："
};

class BackupRefusedImport : public BackupTest,
                            public testing::WithParamInterface<RefusedImport> {};

// The store starts with a setting and a template, so both a partial import and a wiped store would
// show up in content().
TEST_P(BackupRefusedImport, ChangesNothing) {
  ASSERT_TRUE(store_->set_setting("outDir", "/kept"));
  ASSERT_TRUE(store_->save_template("kept", 1));
  const nlohmann::json before = content();
  // Without this write in.json does not exist, because the temporary folder is new for this case.
  if (!GetParam().bytes.empty()) write_file(tmp_ / "in.json", GetParam().bytes);
  auto counts = import_config(*store_, tmp_ / "in.json");
  ASSERT_FALSE(counts.has_value());
  const std::string_view text = GetParam().text;
  if (text.ends_with("：")) {
    EXPECT_TRUE(counts.error().starts_with(text)) << counts.error();
    // Matching the prefix alone would accept an error that ends at the colon, so something must
    // follow it.
    EXPECT_GT(counts.error().size(), text.size()) << "no cause given";
  } else {
    EXPECT_EQ(counts.error(), text);
  }
  EXPECT_EQ(content(), before);
}

constexpr const char* kNotOurs = "不是本工具导出的配置文件（缺少 kind 标识）";
// An importable document; with the byte-order mark put in front, the mark is the sole reason left
// for refusing it.
const std::string kValid =
    R"({"kind":"trovasket-config","version":1,"settings":{"outDir":"/new"},)"
    R"("templates":[{"name":"t","patch":2}]})";

// The cases follow the stages of an import: reading the file, checking UTF-8, parsing, then
// comparing kind. The kind has to be that exact string in a root object, so another case, a
// trailing blank or an array around it all give the same message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupRefusedImport,
    testing::Values(
        RefusedImport{"no file", "", "读取失败：No such file or directory"},
        RefusedImport{"bytes that are not UTF-8", "{\"kind\":\"\xff\"}",
                      "读取失败：文件内容不是有效的 UTF-8 文本"},
        RefusedImport{"not JSON", "{\"kind\":", "配置文件解析失败："},
        RefusedImport{"byte-order mark before valid content", "\xEF\xBB\xBF" + kValid,
                      "配置文件解析失败："},
        RefusedImport{"kind differs in case", R"({"kind":"Trovasket-Config","settings":{"a":"b"}})",
                      kNotOurs},
        RefusedImport{"kind missing", R"({"settings":{"a":"b"}})", kNotOurs},
        RefusedImport{"kind not a string", R"({"kind":["trovasket-config"]})", kNotOurs},
        RefusedImport{"kind with a trailing blank", R"({"kind":"trovasket-config "})", kNotOurs},
        RefusedImport{"root is an array", R"([{"kind":"trovasket-config"}])", kNotOurs}));

// Of the seven template entries, the one without a name, the one whose name is blank (an
// ideographic space counts as blank) and the bare string are passed over without failing the
// import. Version 2 is accepted too.
TEST_F(BackupTest, ImportMergesAndCounts) {
  ASSERT_TRUE(store_->set_setting("untouched", "u"));
  ASSERT_TRUE(store_->save_template("existing", {{"title", "old"}}));
  const std::int64_t existing_id = store_->list_templates().at(0).id;
  // A recognisable old time lets the test see that updating a template keeps its creation time.
  raw().exec("UPDATE meta_templates SET created_at = '2000-01-01 00:00:00'");

  auto counts = import_text(R"({
    "kind": "trovasket-config", "version": 2,
    "templates": [
      {"name": "  existing ", "patch": {"title": "new"}, "id": 99, "createdAt": "x"},
      {"patch": {"title": "no name"}},
      {"name": " \u3000 ", "patch": 1},
      "not an object",
      {"name": "twice", "patch": 1},
      {"name": "twice", "patch": 2},
      {"name": "no patch"}
    ],
    "settings": {"outDir": "/o", "number": 5, "fontDirs": ["/f 1"], "nothing": null}
  })");
  ASSERT_TRUE(counts.has_value()) << counts.error();
  // Counts writes and not resulting rows: "existing", "twice" two times and "no patch" make 4
  // templates, though the store ends up with 3. The 4 settings are those in the file, without
  // "untouched".
  EXPECT_EQ(*counts, (ImportCounts{4, 4}));
  EXPECT_EQ(import_counts_json(*counts).dump(), R"({"templates":4,"settings":4})");

  const auto list = store_->list_templates();
  ASSERT_EQ(list.size(), 3u);
  // The name is trimmed before it is matched, so "  existing " updates the row already there. The
  // id 99 and the createdAt in the file are ignored.
  EXPECT_EQ(list[0], (TemplateRecord{existing_id, "existing", {{"title", "new"}},
                                     "2000-01-01 00:00:00"}));
  EXPECT_EQ(list[1].name, "twice");
  EXPECT_EQ(list[1].patch, 2) << "the later entry's patch remains";
  EXPECT_EQ(list[2].name, "no patch");
  EXPECT_TRUE(list[2].patch.is_null());
  // Reads the column itself, because list_templates shows the parsed value and not the stored
  // text.
  EXPECT_EQ(raw().scalar("SELECT patch_json FROM meta_templates WHERE name = 'no patch'"), "null");

  // A string setting is stored as it is, while other values are stored as their JSON text: 5
  // becomes "5" and null becomes "null".
  EXPECT_EQ(store_->all_settings(), (std::map<std::string, std::string>{
                                        {"fontDirs", R"(["/f 1"])"},
                                        {"nothing", "null"},
                                        {"number", "5"},
                                        {"outDir", "/o"},
                                        {"untouched", "u"},
                                    }));
}

TEST_F(BackupTest, MembersOfTheWrongTypeCountAsAbsent) {
  // The types are swapped, an object for templates and an array for settings; the import still
  // succeeds with nothing to do.
  auto counts = import_text(R"({"kind":"trovasket-config","templates":{"name":"t"},"settings":[1]})");
  ASSERT_TRUE(counts.has_value()) << counts.error();
  EXPECT_EQ(*counts, (ImportCounts{0, 0}));
}

// One way to make an import fail midway: arrange prepares the obstacle on a separate connection
// before the import starts.
struct FailedWrite {
  const char* what;
  std::function<void(RawDb&)> arrange;
  const char* text;
};

class BackupFailedWrite : public BackupTest, public testing::WithParamInterface<FailedWrite> {};

TEST_P(BackupFailedWrite, RollsBackEverything) {
  ASSERT_TRUE(store_->set_setting("a", "old a"));
  const nlohmann::json before = content();
  // Kept in a variable because the third case's transaction must stay open while the import runs.
  RawDb db = raw();
  GetParam().arrange(db);
  auto counts = import_text(
      R"({"kind":"trovasket-config","templates":[{"name":"t1","patch":1},{"name":"t2"}],)"
      R"("settings":{"a":"new a","b":"new b","c":"new c"}})");
  ASSERT_FALSE(counts.has_value());
  EXPECT_EQ(counts.error(), GetParam().text);
  // Ends the transaction the third case began, before the store is read again.
  db.end_transaction();
  EXPECT_EQ(content(), before);
}

// The failures hit three stages: among the templates, among the settings after the templates were
// written, and at the commit. Each has its own error prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFailedWrite,
    testing::Values(
        FailedWrite{"second template refused",
                    [](RawDb& db) { db.refuse_writes("meta_templates", "NEW.name = 't2'"); },
                    "模板导入失败：refused"},
        FailedWrite{"second setting refused, after the templates and the first setting",
                    [](RawDb& db) { db.refuse_writes("settings", "NEW.key = 'b'"); },
                    "设置导入失败：refused"},
        FailedWrite{"another reader keeps the commit from taking the file",
                    [](RawDb& db) {
                      // In SQLite a plain BEGIN takes no lock yet; the SELECT after it takes the
                      // shared lock, which is held until the transaction ends and so blocks the
                      // commit.
                      db.exec("BEGIN");
                      db.scalar("SELECT count(*) FROM settings");
                    },
                    "导入提交失败：database is locked"}));

TEST_F(BackupTest, ExportThenImportIntoAnEmptyStoreReproducesTheContent) {
  ASSERT_TRUE(store_->set_setting("outDir", "/输出"));
  ASSERT_TRUE(store_->set_setting("fontDirs", R"(["/a","/b"])"));
  ASSERT_TRUE(store_->save_template("一", {{"title", "t"}, {"customDatas", {{"k", "v"}}}}));
  ASSERT_TRUE(store_->save_template("二", nullptr));
  // This list becomes the array [1, "x"], because its elements are not pairs led by a string; the
  // first template's pairs become an object. With null between them, three kinds of patch make the
  // round trip.
  ASSERT_TRUE(store_->save_template("三", {1, "x"}));
  ASSERT_TRUE(export_config(*store_, tmp_ / "backup.json"));

  auto other = open_config_store(tmp_ / "other");
  ASSERT_TRUE(other.has_value());
  auto counts = import_config(**other, tmp_ / "backup.json");
  ASSERT_TRUE(counts.has_value()) << counts.error();
  EXPECT_EQ(*counts, (ImportCounts{3, 2}));
  nlohmann::json copied = config_backup_json(**other);
  // The same erasure as in content(), which reads store_ alone. Ids and creation times belong to a
  // store and are not carried over.
  for (auto& t : copied["templates"]) t.erase("createdAt"), t.erase("id");
  EXPECT_EQ(copied, content());
}

}  // namespace
}  // namespace ofd::app::backup_test
