// Calls through a test shell: the dispatcher's rejections, the small, store
// and metadata commands, and the order of the command thread.
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <string>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"

#include "app/tests/app_fixtures.h"
#include "app/tests/test_shell.h"
#include "fonts/tests/index_fixtures.h"
#include "testsupport/corpus.h"

namespace ofd::app::commands_test {
namespace {

using app_fixtures::PrintTo;
using app_test_shell::TestShell;
namespace fs = std::filesystem;

// An error answer carries its message as JSON text, quotes and escapes included, so an expected
// message must be dumped the same way before it is compared. For example, a"b becomes "a\"b".
std::string json_string(std::string_view text) { return nlohmann::json(text).dump(); }

// One call that must be refused. The expected text is kept in plain form here, and the test turns
// it into a JSON string, so the rows need no second layer of escaping.
struct Rejection {
  const char* what;
  const char* command;
  const char* args;  // JSON object text, or "bytes" for a raw body
  const char* text;
};

class DispatchRejection : public testing::TestWithParam<Rejection> {};

TEST_P(DispatchRejection, AnswersTheExactTextAndChangesNothing) {
  TestShell shell;
  // Copied into a std::string so that the comparison with "bytes" looks at the characters; two
  // const char pointers would compare addresses.
  const std::string args = GetParam().args;
  const Answer answer =
      args == "bytes" ? shell.call(GetParam().command, CallPayload(RawBody{1, 2}))
                      : shell.call(GetParam().command, args.c_str());
  EXPECT_EQ(answer, (Answer{false, json_string(GetParam().text)}));
  // The shell is new for each row, so empty settings, no templates and a scan count of zero show
  // that the refused call left nothing behind.
  EXPECT_TRUE(shell.state().config->all_settings().empty());
  EXPECT_TRUE(shell.state().config->list_templates().empty());
  EXPECT_EQ(shell.scans().count(), 0u);
}

// Most rows fail while arguments are read, before the body does its work: the a.ofd of the patch
// row is never reported as missing, because the bad patch is answered first. The row with two bad
// arguments sends value before key yet expects the error for key, so the order of the command
// decides and not that of the body. The paths under /no/such must not exist on the machine, and
// their messages end in the system's own text for a missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchRejection,
    testing::Values(
        Rejection{"unknown name", "no_such_command", "{}", "Command no_such_command not found"},
        Rejection{"names match with case", "get_Startup", "{}", "Command get_Startup not found"},
        Rejection{"empty name", "", "{}", "Command  not found"},
        Rejection{"missing key", "setting_set", "{}",
                  "invalid args `key` for command `setting_set`: command setting_set missing "
                  "required key key"},
        Rejection{"second key missing", "setting_set", R"({"key":"outDir"})",
                  "invalid args `value` for command `setting_set`: command setting_set missing "
                  "required key value"},
        Rejection{"two bad arguments: the first in table order", "setting_set",
                  R"({"value":2,"key":1})",
                  "invalid args `key` for command `setting_set`: invalid type: integer `1`, "
                  "expected a string"},
        Rejection{"raw bytes body", "setting_set", "bytes",
                  "invalid args `key` for command `setting_set`: command setting_set expected a "
                  "value for key key but the IPC call used a bytes payload"},
        Rejection{"arguments not an object", "setting_set", "[\"outDir\",\"/o\"]",
                  "invalid args `key` for command `setting_set`: command setting_set missing "
                  "required key key"},
        Rejection{"id sent as a string", "meta_template_delete", R"({"id":"5"})",
                  "invalid args `id` for command `meta_template_delete`: invalid type: string "
                  "\"5\", expected i64"},
        Rejection{"id with a decimal point", "meta_template_delete", R"({"id":5.0})",
                  "invalid args `id` for command `meta_template_delete`: invalid type: floating "
                  "point `5.0`, expected i64"},
        Rejection{"template patch missing", "meta_template_save", R"({"name":"n"})",
                  "invalid args `patch` for command `meta_template_save`: command "
                  "meta_template_save missing required key patch"},
        Rejection{"blank template name", "meta_template_save", R"({"name":" ","patch":{}})",
                  "模板名不能为空"},
        Rejection{"folder list not a list", "font_rescan", R"({"customDirs":"/f"})",
                  "invalid args `customDirs` for command `font_rescan`: invalid type: string "
                  "\"/f\", expected a sequence"},
        Rejection{"export path a number", "config_export", R"({"path":3})",
                  "invalid args `path` for command `config_export`: invalid type: integer `3`, "
                  "expected a string"},
        Rejection{"import of a missing file", "config_import", R"({"path":"/no/such.json"})",
                  "读取失败：No such file or directory"},
        Rejection{"reveal an empty path", "reveal_path", R"({"path":""})", "路径不存在："},
        Rejection{"reveal a missing path", "reveal_path", R"({"path":"/no/such file"})",
                  "路径不存在：/no/such file"},
        Rejection{"edit patch of the wrong shape", "meta_edit_file",
                  R"({"path":"a.ofd","patch":{"title":1},"includeSigned":false})",
                  "invalid args `patch` for command `meta_edit_file`: invalid type: integer "
                  "`1`, expected a string"},
        Rejection{"edit flag missing", "meta_edit_file", R"({"path":"a.ofd","patch":{}})",
                  "invalid args `includeSigned` for command `meta_edit_file`: command "
                  "meta_edit_file missing required key includeSigned"},
        Rejection{"workbook file list holding a number", "meta_excel_import",
                  R"({"path":"a.xlsx","files":[1]})",
                  "invalid args `files` for command `meta_excel_import`: invalid type: integer "
                  "`1`, expected a string"},
        Rejection{"metadata of a missing file", "meta_read_file", R"({"path":"/no/such.ofd"})",
                  "读取失败：No such file or directory"},
        Rejection{"metadata edit of a missing file", "meta_edit_file",
                  R"({"path":"/no/such.ofd","patch":{"title":null},"includeSigned":true})",
                  "读取失败：No such file or directory"},
        Rejection{"workbook export into a missing folder", "meta_excel_export",
                  R"({"files":[],"outPath":"/no/such/o.xlsx","customKeys":["k"]})",
                  "Excel 保存失败：No such file or directory"},
        Rejection{"workbook custom keys missing", "meta_excel_export",
                  R"({"files":[],"outPath":"o.xlsx"})",
                  "invalid args `customKeys` for command `meta_excel_export`: command "
                  "meta_excel_export missing required key customKeys"},
        Rejection{"workbook import of a missing file", "meta_excel_import",
                  R"({"path":"/no/such.xlsx","files":[]})",
                  "Excel 打开失败：No such file or directory"}));

// The font status before any scan has finished. Answers are compared as text, so the order of the
// keys here is part of what is checked.
constexpr const char* kFreshFonts =
    R"({"ready":false,"indexedFiles":0,"dirs":[],"customDirs":[],"source":"none"})";

TEST(Commands, GetStartupOnAnEmptyStoreBeforeAnyScan) {
  TestShell shell;
  // The font status is embedded as an object, not as a quoted string, which is why the constant is
  // pasted between the two halves of the expected text.
  EXPECT_EQ(shell.call("get_startup", "{}"),
            (Answer{true, std::string(R"({"appVersion":"0.4.0","kernelVersion":"","fonts":)") +
                              kFreshFonts + R"(,"settings":{}})"}));
  EXPECT_EQ(shell.call("get_startup", CallPayload(RawBody{})).ok, true)
      << "a command without arguments reads nothing from the body";
  // A key the command does not know is skipped without an error, so a caller may send more than
  // the command reads.
  EXPECT_EQ(shell.call("font_status", R"({"ignored":1})"), (Answer{true, kFreshFonts}));
}

// One call of a script with the complete answer it must give, success flag and JSON text together.
struct Step {
  const char* command;
  const char* args;
  Answer answer;
};

// Runs the steps in order on one shell, each answer compared exactly.
void run_script(TestShell& shell, const std::vector<Step>& steps) {
  // Each step sees what the earlier ones left in the store, so steps cannot be reordered freely:
  // template ids, for one, follow the order of the saves. A mismatch does not stop the script, and
  // the command with its arguments names the failing step.
  for (const Step& s : steps)
    EXPECT_EQ(shell.call(s.command, s.args), s.answer) << s.command << " " << s.args;
}

// outDir is written first and then again, and fontDirs in between. The final answer lists fontDirs
// before outDir and holds just the later value /o, so the order comes from the key and a second
// write replaces the first.
TEST(Commands, SettingsReachGetStartupInKeyOrder) {
  TestShell shell;
  run_script(shell, {
                        {"setting_set", R"({"key":"outDir","value":"D:\\输出","extra":true})",
                         {true, "null"}},
                        {"setting_set", R"({"key":"fontDirs","value":"[]"})", {true, "null"}},
                        {"setting_set", R"({"key":"outDir","value":"/o"})", {true, "null"}},
                    });
  EXPECT_EQ(shell.call("get_startup", "{}").json,
            std::string(R"({"appVersion":"0.4.0","kernelVersion":"","fonts":)") + kFreshFonts +
                R"(,"settings":{"fontDirs":"[]","outDir":"/o"}})");
}

TEST(Commands, SettingSetPassesTheStoreErrorThrough) {
  TestShell shell;
  // Opens the database file the shell's store is using and makes writes to its settings table fail
  // with the text "refused". The expected answer shows that this text reaches the caller behind
  // the store's own prefix.
  app_fixtures::RawDb(shell.tmp() / "data" / "config.db").refuse_writes("settings");
  EXPECT_EQ(shell.call("setting_set", R"({"key":"k","value":"v"})"),
            (Answer{false, json_string("设置保存失败：refused")}));
}

TEST(Commands, TemplatesSaveListAndDelete) {
  TestShell shell;
  // The name is the identity of a template once the spaces around it are cut: " 档案著录 " is stored
  // as id 1, and saving 档案著录 later answers 1 again and replaces the patch. A patch may be null or
  // a list, not just an object. Deleting an id that does not exist, here -7, succeeds like any
  // other delete.
  run_script(shell, {
                        {"meta_template_save", R"({"name":" 档案著录 ","patch":{"title":"t"}})",
                         {true, "1"}},
                        {"meta_template_save", R"({"name":"b","patch":null})", {true, "2"}},
                        {"meta_template_save", R"({"name":"档案著录","patch":[1]})", {true, "1"}},
                        {"meta_template_delete", R"({"id":2})", {true, "null"}},
                        {"meta_template_delete", R"({"id":-7})", {true, "null"}},
                    });
  const Answer list = shell.call("meta_templates", "{}");
  ASSERT_TRUE(list.ok);
  const nlohmann::json records = nlohmann::json::parse(list.json);
  ASSERT_EQ(records.size(), 1u);
  // The creation time differs from run to run, so it is taken from the answer itself and put back
  // into the expected text; everything around it is still compared exactly.
  const std::string created = records[0]["createdAt"];
  EXPECT_EQ(list.json, R"([{"id":1,"name":"档案著录","patch":[1],"createdAt":")" + created + "\"}]");
}

TEST(Commands, FontRescanStoresTheListAndStartsAScanEvenWhenTheStoreRefuses) {
  TestShell shell;
  // The folder " /f 1" keeps its leading space through the store and the font status, as a folder
  // name may hold one.
  EXPECT_EQ(shell.call("font_rescan", R"({"customDirs":[" /f 1","/f2"]})"), (Answer{true, "null"}));
  EXPECT_EQ(shell.state().config->get_setting("fontDirs"), R"([" /f 1","/f2"])");
  // The scan is counted but not run in this test, so the status read next still says ready false
  // while it already shows the new custom folders.
  EXPECT_EQ(shell.scans().count(), 1u);
  EXPECT_EQ(shell.call("font_status", "{}").json,
            R"({"ready":false,"indexedFiles":0,"dirs":[],"customDirs":[" /f 1","/f2"],)"
            R"("source":"none"})");

  // From here the store cannot take the new list. The call still answers success and starts a
  // second scan: the index works with the empty list just sent, while the store keeps the two
  // older folders.
  app_fixtures::RawDb(shell.tmp() / "data" / "config.db").refuse_writes("settings");
  EXPECT_EQ(shell.call("font_rescan", R"({"customDirs":[]})"), (Answer{true, "null"}));
  EXPECT_EQ(shell.scans().count(), 2u);
  EXPECT_EQ(shell.state().config->get_setting("fontDirs"), R"([" /f 1","/f2"])");
  EXPECT_TRUE(fonts::custom_font_dirs(*shell.state().fonts).empty());
}

TEST(Commands, ScanStartedByARescanAnnouncesItselfToTheShell) {
  TestShell shell;
  // The scan covers only empty folders of the test.
  const auto& tmp = shell.tmp();
  // Just this folder is created. The others named by the guards do not exist, so the scan finds no
  // font and the expected count of indexed files stays 0 whatever is installed on the machine.
  fs::create_directories(tmp / "custom");
  // The guards are set before the rescan and live to the end of the test, so they cover both the
  // call and the scan that is run later.
  index_fixtures::EnvGuard dirs("OFD_FONT_DIRS", (tmp / "none").string());
  index_fixtures::EnvGuard windir("WINDIR", (tmp / "win").string());
  index_fixtures::EnvGuard local("LOCALAPPDATA", std::nullopt);
  index_fixtures::EnvGuard home("HOME", (tmp / "home").string());
  ASSERT_EQ(shell.call("font_rescan", nlohmann::json{{"customDirs", {(tmp / "custom").string()}}}),
            (Answer{true, "null"}));
  ASSERT_EQ(shell.scans().count(), 1u);
  // The call above merely hands the scan over; it is carried out here, on demand. That is why
  // exactly one event can be expected on the next lines without waiting.
  shell.scans().run(0);
  const auto events = shell.sink().events();
  ASSERT_EQ(events.size(), 1u);
  // The folder list depends on the temporary path, so the start of the event is compared exactly
  // and the custom folder is searched for separately.
  EXPECT_TRUE(events[0].starts_with(R"(fonts-ready {"ready":true,"indexedFiles":0,"dirs":[)"))
      << events[0];
  EXPECT_NE(events[0].find((tmp / "custom").string()), std::string::npos) << events[0];
}

TEST(Commands, ConfigExportAndImportRoundTripAndRescanFromTheStore) {
  TestShell shell;
  const std::string file = (shell.tmp() / "backup.json").string();
  run_script(shell, {
                        {"setting_set", R"({"key":"fontDirs","value":"[\"/f\"]"})", {true, "null"}},
                        {"meta_template_save", R"({"name":"t","patch":{"a":1}})", {true, "1"}},
                    });
  // The export is taken while the store holds one setting and one template. The later import of
  // this file reports exactly those counts, so it must stay ahead of the step that adds the
  // setting x.
  EXPECT_EQ(shell.call("config_export", nlohmann::json{{"path", file}}), (Answer{true, "null"}));

  // The file carries no fontDirs; the store's own value still starts a scan.
  app_fixtures::write_file(file + ".2", R"({"kind":"trovasket-config","settings":{"x":"y"}})");
  EXPECT_EQ(shell.call("config_import", nlohmann::json{{"path", file + ".2"}}),
            (Answer{true, R"({"templates":0,"settings":1})"}));
  // The scan takes its folders from the store after the import, not from the imported file, so the
  // index now has /f.
  EXPECT_EQ(shell.scans().count(), 1u);
  EXPECT_EQ(fonts::custom_font_dirs(*shell.state().fonts), (std::vector<std::string>{"/f"}));

  // The template t is already in the store under the same name and is still counted as one
  // imported template.
  EXPECT_EQ(shell.call("config_import", nlohmann::json{{"path", file}}),
            (Answer{true, R"({"templates":1,"settings":1})"}));
  EXPECT_EQ(shell.scans().count(), 2u);

  // A store whose fontDirs is not a list of texts starts no scan.
  ASSERT_TRUE(shell.state().config->set_setting("fontDirs", "not json"));
  // The import itself succeeds; the unreadable fontDirs value just leaves the scan count at 2.
  EXPECT_EQ(shell.call("config_import", nlohmann::json{{"path", file + ".2"}}).ok, true);
  EXPECT_EQ(shell.scans().count(), 2u);

  app_fixtures::write_file(file + ".3", R"({"kind":"other"})");
  EXPECT_EQ(shell.call("config_import", nlohmann::json{{"path", file + ".3"}}),
            (Answer{false, json_string("不是本工具导出的配置文件（缺少 kind 标识）")}));
  EXPECT_EQ(shell.scans().count(), 2u) << "a refused import starts no scan";
}

TEST(Commands, RevealPathStartsTheFileManager) {
  TestShell shell;
  // The space in the folder name matters: it must arrive as %20 in the address handed to the file
  // manager.
  fs::create_directories(shell.tmp() / "out folder");
  EXPECT_EQ(shell.call("reveal_path", nlohmann::json{{"path", (shell.tmp() / "out folder").string()}}),
            (Answer{true, "null"}));
  // The count is asserted first, because indexing an empty list would be undefined. The at calls
  // after it throw on a short argument list instead of reading past its end.
  ASSERT_EQ(shell.launcher().launched.size(), 1u);
  EXPECT_EQ(shell.launcher().launched[0].argv.at(0), "gdbus");
  EXPECT_TRUE(shell.launcher().launched[0].argv.at(11).ends_with("/out%20folder']"));
}

TEST(Commands, MetadataReadAndEditWorkOnAFile) {
  TestShell shell;
  OfdPackage pkg = new_package();
  pkg.bodies[0].doc_info->title = "Old";
  auto bytes = write_package(pkg);
  ASSERT_TRUE(bytes);
  const fs::path file = shell.tmp() / "a.ofd";
  {
    // The inner block closes the stream, which flushes the bytes to disk before the command opens
    // the file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const std::string path = file.string();
  const Answer read = shell.call("meta_read_file", CallPayload(nlohmann::json{{"path", path}}));
  ASSERT_TRUE(read.ok) << read.json;
  EXPECT_EQ(nlohmann::json::parse(read.json)["docInfo"]["title"], "Old");

  // Setting the title it already has counts as no change. autoModDate is switched off here and in
  // the next edit, so the title is the one field that can differ.
  const nlohmann::json same{{"path", path},
                            {"patch", {{"title", "Old"}, {"autoModDate", false}}},
                            {"includeSigned", false}};
  EXPECT_EQ(shell.call("meta_edit_file", CallPayload(same)),
            (Answer{true, R"({"changed":false,"warnings":[]})"}));
  const nlohmann::json edit{{"path", path},
                            {"patch", {{"title", "New"}, {"autoModDate", false}}},
                            {"includeSigned", false}};
  EXPECT_EQ(shell.call("meta_edit_file", CallPayload(edit)),
            (Answer{true, R"({"changed":true,"warnings":["变更 1 项：Title"]})"}));
  // Reads the file again through the command, which shows that the edit reached the disk and not
  // just the answer.
  const Answer after = shell.call("meta_read_file", CallPayload(nlohmann::json{{"path", path}}));
  EXPECT_EQ(nlohmann::json::parse(after.json)["docInfo"]["title"], "New");
}

TEST(Commands, MetadataWorkbookExportAndImport) {
  TestShell shell;
  const std::string book = (shell.tmp() / "元数据按文件填写表.xlsx").string();
  // One path in each style, with slashes and with backslashes, since both must survive the way
  // into the workbook and back. The test creates neither file.
  const nlohmann::json files = {"/docs/a.ofd", "D:\\in\\b.ofd"};
  EXPECT_EQ(shell.call("meta_excel_export",
                       CallPayload(nlohmann::json{
                           {"files", files}, {"outPath", book}, {"customKeys", {"档号"}}})),
            (Answer{true, "2"}));
  // The workbook comes back as it was exported, with nothing filled in. Both rows are matched to
  // their files, but each patch is empty, so a blank cell asks for no change instead of clearing a
  // field.
  EXPECT_EQ(shell.call("meta_excel_import",
                       CallPayload(nlohmann::json{{"path", book}, {"files", files}})),
            (Answer{true, R"({"patches":[{"file":"/docs/a.ofd","patch":{}},)"
                          R"({"file":"D:\\in\\b.ofd","patch":{}}],"rows":2,"matched":2})"}));

  // A workbook filled in and saved by LibreOffice.
  const std::string filled =
      testsupport::source_path("meta/tests/data/libreoffice_filled.xlsx").string();
  // The same two paths must be passed again, because the rows of the filled workbook are matched
  // against this list and the patches are then checked by position.
  const Answer imported = shell.call(
      "meta_excel_import", CallPayload(nlohmann::json{{"path", filled}, {"files", files}}));
  ASSERT_TRUE(imported.ok) << imported.json;
  const nlohmann::json result = nlohmann::json::parse(imported.json);
  EXPECT_EQ(result["matched"], 2);
  // Custom data is a list of pairs and not an object, so it has a fixed order that the comparison
  // relies on.
  EXPECT_EQ(result["patches"][0]["patch"]["customDatas"].dump(),
            R"([["档号","A-001"],["保管期限","永久"]])");
  // Compared with a string, so a number 12.5 in the answer would fail: the title has to arrive as
  // text.
  EXPECT_EQ(result["patches"][1]["patch"]["title"], "12.5");
}

TEST(Dispatcher, BodiesThatNeedTheStateDoNotRunWithoutIt) {
  // The second argument leaves the application state unregistered. A command marked as needing it
  // is then answered with an error before its body runs, while one without that mark goes ahead,
  // as reveal_path shows by giving its own message.
  TestShell shell(default_command_table(), false);
  const Answer answer = shell.call("get_startup", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json_string("state not managed for command get_startup: the application "
                                     "state was not registered"));
  EXPECT_EQ(shell.call("reveal_path", R"({"path":""})").json, json_string("路径不存在："))
      << "a command without state still runs";
}

TEST(Dispatcher, BodyFaultIsAnsweredAsAnErrorAndTheNextCallStillRuns) {
  CommandTable table;
  // The false passed to add says that the command does not need the application state, so it would
  // run in a shell without one too.
  table.add("throws", false, [](CommandArgs&, const CommandContext&) -> CommandResult {
    throw std::runtime_error("boom");
  });
  // The body itself returns normally. The byte 0xff is not valid UTF-8, so the fault appears
  // later, when the JSON library writes the result out as text; the dispatcher has to catch errors
  // there as well as in the body.
  table.add("bad_utf8", false, [](CommandArgs&, const CommandContext&) -> CommandResult {
    return nlohmann::ordered_json("\xff");
  });
  table.add("fine", false, [](CommandArgs&, const CommandContext&) -> CommandResult { return 1; });
  TestShell shell(std::move(table));
  EXPECT_EQ(shell.call("throws", "{}"), (Answer{false, json_string("命令 throws 内部错误：boom")}));
  // Just the flag is checked, since the wording comes from the JSON library.
  const Answer bad = shell.call("bad_utf8", "{}");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(shell.call("fine", "{}"), (Answer{true, "1"}));
}

TEST(Dispatcher, OptionalArgumentsTakeAMissingKeyAsNull) {
  CommandTable table;
  table.add("opt", false, [](CommandArgs& args, const CommandContext&) -> CommandResult {
    // The result has two layers: the outer one holds a reading error, the inner one is empty when
    // the key is missing or null. The error must be returned before the inner value is looked at.
    auto out_dir = args.optional("outDir", read_optional_text);
    if (!out_dir) return std::unexpected(out_dir.error());
    // Read after outDir, so when both are bad the error for outDir is the one answered, as the
    // last step below expects.
    auto width = args.optional("targetWidth", read_optional_width);
    if (!width) return std::unexpected(width.error());
    return nlohmann::ordered_json{{"outDir", out_dir->value_or("none")},
                                  {"width", width->value_or(0)}};
  });
  TestShell shell(std::move(table));
  // The first two steps give the same answer for a missing key and an explicit null. The third
  // proves that real values pass through, which the fallbacks "none" and 0 would otherwise hide.
  const std::vector<Step> steps = {
      {"opt", "{}", {true, R"({"outDir":"none","width":0})"}},
      {"opt", R"({"outDir":null,"targetWidth":null})", {true, R"({"outDir":"none","width":0})"}},
      {"opt", R"({"outDir":"/o","targetWidth":480})", {true, R"({"outDir":"/o","width":480})"}},
      {"opt", R"({"targetWidth":480.5})",
       {false, json_string("invalid args `targetWidth` for command `opt`: invalid type: floating "
                           "point `480.5`, expected u32")}},
      {"opt", R"({"outDir":3,"targetWidth":-1})",
       {false, json_string("invalid args `outDir` for command `opt`: invalid type: integer `3`, "
                           "expected a string")}},
  };
  run_script(shell, steps);
  // A raw body has no keys at all, yet it is not treated as a body with missing keys; otherwise
  // this call would succeed with the fallback values.
  EXPECT_EQ(shell.call("opt", CallPayload(RawBody{})),
            (Answer{false, json_string("invalid args `outDir` for command `opt`: command opt "
                                       "expected a value for key outDir but the IPC call used a "
                                       "bytes payload")}))
      << "a raw body is refused by optional arguments too";
}

TEST(CommandThread, RunsCallsOneAtATimeInArrivalOrderWithoutBlockingTheCaller) {
  // The latch keeps the slow command waiting until the test lets it go. It, the mutex and the list
  // are declared before the shell, so they are destroyed after it and outlive the command thread's
  // use of them.
  std::latch release(1);
  std::mutex mutex;
  std::vector<std::string> ran;
  CommandTable table;
  table.add("slow", false, [&](CommandArgs&, const CommandContext&) -> CommandResult {
    // Waits before taking the mutex. If it held the mutex while waiting, the check below would
    // block on that mutex and never reach the line that opens the latch.
    release.wait();
    std::lock_guard lock(mutex);
    ran.push_back("slow");
    return "slow";
  });
  table.add("echo", false, [&](CommandArgs& args, const CommandContext&) -> CommandResult {
    auto n = args.required("n", read_identifier);
    if (!n) return std::unexpected(n.error());
    std::lock_guard lock(mutex);
    ran.push_back(std::to_string(*n));
    return *n;
  });
  TestShell shell(std::move(table));

  std::mutex answers_mutex;
  std::vector<std::string> answers;
  // Four answers are due: one from slow and three from echo.
  std::latch all_answered(4);
  const auto record = [&](Answer a) {
    {
      // The answer is stored before the latch is counted down, so once the wait returns all four
      // are in the list.
      std::lock_guard lock(answers_mutex);
      answers.push_back(a.json);
    }
    all_answered.count_down();
  };
  // invoke returns while the slow call holds the thread.
  shell.port().invoke({"slow", nlohmann::json::object()}, record);
  // If invoke ran calls on the caller's thread, the test would already hang in the slow call
  // above, as the latch is opened further down.
  for (int n = 1; n <= 3; ++n) shell.port().invoke({"echo", nlohmann::json{{"n", n}}}, record);
  {
    // Nothing may have run yet: slow is held by the latch, and the three echo calls have to stay
    // behind it. An echo that overtook it would show up here or in the final order.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(ran.empty());
  }
  release.count_down();
  // Must come before the lists are read and before the locals go out of scope, because record
  // holds references to them. After it no command body or callback adds to either list, so they
  // are read without a lock.
  all_answered.wait();
  EXPECT_EQ(answers, (std::vector<std::string>{"\"slow\"", "1", "2", "3"}));
  EXPECT_EQ(ran, (std::vector<std::string>{"slow", "1", "2", "3"}));
}

}  // namespace
}  // namespace ofd::app::commands_test
