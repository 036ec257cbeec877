// The settings and template store: opening, settings, templates, and the
// error text of every write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "app/store/config_store.h"
#include "app/tests/app_fixtures.h"

namespace ofd::app::store_test {
namespace {

using app_fixtures::PrintTo;
using app_fixtures::RawDb;
using app_fixtures::TempDir;
namespace fs = std::filesystem;

// ASSERT cannot be used in a function that returns a value, so a failed open is recorded here and
// null is returned. The caller has to assert the pointer before it uses it.
std::unique_ptr<ConfigStore> open_ok(const fs::path& folder) {
  auto store = open_config_store(folder);
  EXPECT_TRUE(store.has_value()) << (store ? "" : store.error());
  return store ? std::move(*store) : nullptr;
}

TEST(ConfigStoreOpen, CreatesFolderFileAndTablesAndKeepsRowsOnReopen) {
  TempDir tmp;
  // Three levels that do not exist yet, so opening has to create the parents as well as the folder
  // itself.
  const fs::path folder = tmp / "a" / "b" / "trovasket";
  {
    // The inner scope destroys the first store before the folder is opened again. What the second
    // store returns must then come from the file and not from memory.
    auto store = open_ok(folder);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_setting("outDir", "/out"));
    ASSERT_TRUE(store->save_template("t", {{"title", "x"}}));
  }
  ASSERT_TRUE(fs::is_regular_file(folder / "config.db"));
  auto again = open_ok(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_setting("outDir"), "/out");
  ASSERT_EQ(again->list_templates().size(), 1u);
  // A connection of the test's own, which sees the tables themselves and not what the store says
  // of them. Its scalar results are text, hence "2" as a string.
  RawDb raw(folder / "config.db");
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                       "('settings', 'meta_templates')"),
            "2");
}

struct OpenFailure {
  const char* what;
  // Run inside the test, since the temporary folder does not exist yet when the cases are listed.
  std::function<fs::path(const TempDir&)> make;  // returns the folder to open
  // Only the beginning of the message is fixed. The cause after it comes from the system or from
  // SQLite and may differ between machines.
  const char* prefix;
};

class ConfigStoreOpenFailure : public testing::TestWithParam<OpenFailure> {};

TEST_P(ConfigStoreOpenFailure, ReportsTheStepThatFailed) {
  TempDir tmp;
  const fs::path folder = GetParam().make(tmp);
  auto store = open_config_store(folder);
  ASSERT_FALSE(store.has_value());
  EXPECT_TRUE(store.error().starts_with(GetParam().prefix)) << store.error();
  // A message equal to the prefix would pass the check above, so it must also be longer: a failure
  // has to give its cause.
  EXPECT_GT(store.error().size(), std::string_view(GetParam().prefix).size()) << "no cause";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigStoreOpenFailure,
    testing::Values(
        OpenFailure{"a parent of the folder is a file",
                    [](const TempDir& dir) {
                      // A file stands where a folder is needed, so no folder can be made below it
                      // and the store fails at its first step, before any database is opened.
                      app_fixtures::write_file(dir / "file", "x");
                      return dir / "file" / "sub";
                    },
                    "配置目录创建失败："},
        OpenFailure{"config.db is a folder",
                    [](const TempDir& dir) {
                      // The folder itself is fine here. It is the database's own name that is
                      // taken by a folder, so the failure moves on to the opening step.
                      fs::create_directories(dir / "d" / "config.db");
                      return dir / "d";
                    },
                    "配置库打开失败："},
        OpenFailure{"the folder's name is not UTF-8",
                    [](const TempDir& dir) { return dir / "\xff\xfe"; }, "配置库打开失败："},
        OpenFailure{"config.db is not a database",
                    [](const TempDir& dir) {
                      fs::create_directories(dir / "d");
                      // SQLite does not read the file's header when it opens it, so this open
                      // succeeds. The first statement finds that the file is no database, which is
                      // why the expected text is that of setting up the tables.
                      app_fixtures::write_file(dir / "d" / "config.db",
                                               std::string(4096, 'x'));
                      return dir / "d";
                    },
                    "配置表初始化失败："}));

class ConfigStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = open_ok(tmp_.path());
    // A fatal failure in SetUp keeps the test body from running, so the tests use store_ without
    // checking it.
    ASSERT_TRUE(store_);
  }
  // Each call makes a new connection. Used as a temporary it ends with the statement, so it does
  // not stay open beside the store's own.
  RawDb raw() { return RawDb(tmp_ / "config.db"); }

  // Declared before the store, so it is destroyed after it: the database is closed before its
  // folder goes.
  TempDir tmp_;
  std::unique_ptr<ConfigStore> store_;
};

TEST_F(ConfigStoreTest, SettingsUpsertAndReadBack) {
  // A key that was not set gives no value, which is distinct from an empty string.
  EXPECT_EQ(store_->get_setting("outDir"), std::nullopt);
  ASSERT_TRUE(store_->set_setting("outDir", "/first"));
  ASSERT_TRUE(store_->set_setting("outDir", "/second 输出"));
  EXPECT_EQ(store_->get_setting("outDir"), "/second 输出");
  // One row shows that the second write replaced the first. Reading the value back would not
  // reveal a duplicate.
  EXPECT_EQ(raw().scalar("SELECT count(*) FROM settings"), "1");
}

TEST_F(ConfigStoreTest, AllSettingsInByteOrderPassingOverRowsThatAreNotText) {
  ASSERT_TRUE(store_->set_setting("outDir", "/o"));
  ASSERT_TRUE(store_->set_setting("fontDirs", "[]"));
  ASSERT_TRUE(store_->set_setting("Zeta", "z"));  // upper case sorts first in byte order
  // SQLite keeps a blob as a blob even in a text column, so this row has the wrong type in
  // storage.
  raw().exec("INSERT INTO settings(key, value) VALUES('blob', X'35')");
  // This one does have the type text, but its byte is not valid UTF-8. The two rows test separate
  // reasons for being passed over.
  raw().exec("INSERT INTO settings(key, value) VALUES('bytes', CAST(X'FF' AS TEXT))");
  const std::map<std::string, std::string> all = store_->all_settings();
  std::vector<std::string> keys;
  // The order comes from std::map, which compares the keys byte by byte: Z (0x5A) stands before f
  // (0x66) and o (0x6F).
  for (const auto& [k, v] : all) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "fontDirs", "outDir"}));
  EXPECT_EQ(store_->get_setting("blob"), std::nullopt) << "a blob is not a text value";
}

TEST_F(ConfigStoreTest, TemplateNameIsTrimmedAndBlankNameRefused) {
  // U+3000 is the ideographic space, common in Chinese input. A trim that knew only ASCII blanks
  // would leave it in the name.
  auto id = store_->save_template(" \u3000档案著录\t ", {{"title", "x"}});
  ASSERT_TRUE(id.has_value()) << id.error();
  auto blank = store_->save_template(" \u3000\n ", {{"title", "x"}});
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error(), "模板名不能为空");
  const auto list = store_->list_templates();
  // One entry also shows that the refused name left no row behind.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "档案著录");
  EXPECT_EQ(list[0].id, *id);
  EXPECT_EQ(list[0].patch, (nlohmann::json{{"title", "x"}}));
  EXPECT_EQ(raw().scalar("SELECT patch_json FROM meta_templates"), R"({"title":"x"})");
}

TEST_F(ConfigStoreTest, OverwriteKeepsIdAndCreationTimeAndReturnsTheId) {
  auto first = store_->save_template("a", 1);
  ASSERT_TRUE(first.has_value());
  // The time is set far back because the writes of this test can fall within the same second. An
  // overwrite that renewed the time would otherwise go unnoticed.
  raw().exec("UPDATE meta_templates SET created_at = '2001-02-03 04:05:06'");
  // Two inserts come between the first save and the overwrite. If the overwrite returned the id of
  // the last inserted row, it would give that of "c", and the comparison below would catch it.
  ASSERT_TRUE(store_->save_template("b", 2));
  ASSERT_TRUE(store_->save_template("c", 3));
  auto again = store_->save_template("a", {{"title", "new"}});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);
  const auto list = store_->list_templates();
  ASSERT_EQ(list.size(), 3u);
  // The overwritten template is still first in the list, so an overwrite does not move it to the
  // end.
  EXPECT_EQ(list[0], (TemplateRecord{*first, "a", {{"title", "new"}}, "2001-02-03 04:05:06"}));
}

TEST_F(ConfigStoreTest, NewTemplateGetsLocalCreationTime) {
  ASSERT_TRUE(store_->save_template("a", nullptr));
  const std::string created = store_->list_templates().at(0).created_at;
  // The listed time is compared with the stored one, so the listing has to pass the text on
  // unchanged.
  EXPECT_EQ(created, raw().scalar("SELECT created_at FROM meta_templates"));
  // Ten characters of date, a space and eight of time make 19. The space is at index 10.
  ASSERT_EQ(created.size(), 19u) << created;  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(created[10], ' ');
}

TEST_F(ConfigStoreTest, DeleteOfMissingIdSucceedsAndIdsAreNeverReused) {
  // No such row exists, and the result is still a success: what was asked for, that the template
  // be gone, holds.
  EXPECT_TRUE(store_->delete_template(999));
  auto a = store_->save_template("a", 1);
  auto b = store_->save_template("b", 2);
  ASSERT_TRUE(a && b);
  // The template with the highest id is the one deleted. SQLite by default gives a new row the
  // highest id plus one: with a = 1 and b = 2 gone, "c" would get 2 again, and an id still held
  // for "b" would then mean another template.
  ASSERT_TRUE(store_->delete_template(*b));
  auto c = store_->save_template("c", 3);
  ASSERT_TRUE(c.has_value());
  EXPECT_GT(*c, *b);
  const auto list = store_->list_templates();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, "c");
}

TEST_F(ConfigStoreTest, StoredTextThatIsNotJsonListsAsNullAndBadRowsArePassedOver) {
  // Text that does not parse keeps its row, with a null patch, so the template can still be seen
  // and deleted. A value of the wrong type drops the row altogether.
  raw().exec("INSERT INTO meta_templates(name, patch_json) VALUES('broken', '{not json')");
  raw().exec("INSERT INTO meta_templates(name, patch_json) VALUES('blob', X'7B7D')");
  const auto list = store_->list_templates();
  ASSERT_EQ(list.size(), 1u) << "a patch_json that is not text is not a template";
  EXPECT_EQ(list[0].name, "broken");
  EXPECT_TRUE(list[0].patch.is_null());
}

TEST_F(ConfigStoreTest, PatchThatCannotBeWrittenAsJson) {
  // The byte is not valid UTF-8, and nlohmann::json throws when it has to write such a string. The
  // store must turn that into an error text and not let the exception out.
  auto saved = store_->save_template("a", {{"title", "\xff"}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("模板序列化失败：")) << saved.error();
  EXPECT_TRUE(store_->list_templates().empty());
}

struct WriteFailure {
  const char* what;
  const char* event;
  // The event and the table say which statement RawDb is to refuse. They must match what the write
  // does: saving under an existing name is an UPDATE, under a new one an INSERT.
  const char* table;
  std::function<std::string(ConfigStore&)> write;  // the error text, "" when it succeeded
  const char* text;
};

class ConfigStoreWriteFailure : public ConfigStoreTest,
                                public testing::WithParamInterface<WriteFailure> {};

template <typename T>
std::string error_of(const std::expected<T, std::string>& r) {
  // Success gives an empty string, so a write that goes through where a refusal was expected fails
  // the comparison of texts.
  return r ? std::string() : r.error();
}

TEST_P(ConfigStoreWriteFailure, GivesItsTextAndLeavesTheTableAsItWas) {
  // The setting "k" and the template "kept" give the update, overwrite and delete cases a row to
  // work on.
  ASSERT_TRUE(store_->set_setting("k", "old"));
  auto kept = store_->save_template("kept", 1);
  ASSERT_TRUE(kept.has_value());
  // Set up after those rows are in, as it would refuse them too. It is done through another
  // connection and still has to reach the store's own writes.
  raw().refuse(GetParam().event, GetParam().table);
  EXPECT_EQ(GetParam().write(*store_), GetParam().text);
  // Both tables are checked whichever one the case is about, so a refused write may not have
  // changed the other either.
  EXPECT_EQ(store_->get_setting("k"), "old");
  ASSERT_EQ(store_->list_templates().size(), 1u);
  EXPECT_EQ(store_->list_templates()[0].patch, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigStoreWriteFailure,
    testing::Values(
        WriteFailure{"setting insert", "INSERT", "settings",
                     [](ConfigStore& s) { return error_of(s.set_setting("new", "v")); },
                     "设置保存失败：refused"},
        WriteFailure{"setting update", "UPDATE", "settings",
                     [](ConfigStore& s) { return error_of(s.set_setting("k", "v")); },
                     "设置保存失败：refused"},
        WriteFailure{"template insert", "INSERT", "meta_templates",
                     [](ConfigStore& s) { return error_of(s.save_template("new", 2)); },
                     "模板保存失败：refused"},
        WriteFailure{"template overwrite", "UPDATE", "meta_templates",
                     [](ConfigStore& s) { return error_of(s.save_template("kept", 2)); },
                     "模板保存失败：refused"},
        WriteFailure{"template delete", "DELETE", "meta_templates",
                     [](ConfigStore& s) {
                       // The id is looked up when the case runs, because the table of cases is
                       // made before the template is saved.
                       return error_of(s.delete_template(s.list_templates().at(0).id));
                     },
                     "模板删除失败：refused"}));

TEST(TemplateRecordJson, MembersInDeclaredOrder) {
  const TemplateRecord r{3, "档案著录", {{"title", "t"}, {"autoModDate", true}},
                         "2024-01-02 03:04:05"};
  // The outer members keep their declared order, with createdAt last although it would sort first.
  // Those inside the patch are sorted: autoModDate comes before title, though it was given second.
  EXPECT_EQ(template_record_json(r).dump(),
            R"({"id":3,"name":"档案著录","patch":{"autoModDate":true,"title":"t"},)"
            R"("createdAt":"2024-01-02 03:04:05"})");
}

}  // namespace
}  // namespace ofd::app::store_test
