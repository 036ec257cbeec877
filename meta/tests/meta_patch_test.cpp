// The metadata patch: decoding, the two building rules, applying it to a
// package built in code, and the date check.
#include "meta/meta_patch.h"

#include <gtest/gtest.h>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"

namespace ofd::meta::meta_patch_test {
namespace {

using Json = nlohmann::json;

// The patch functions read and write bodies[0], so this fills that one and replaces whatever
// DocInfo new_package() put there. The argument is taken by value: a test that passes a named
// DocInfo keeps its own copy and can compare the package against it after the patch.
OfdPackage package_with(DocInfo info) {
  OfdPackage pkg = new_package();
  pkg.bodies[0].doc_info = std::move(info);
  return pkg;
}

// A patch stamps ModDate unless told otherwise, which puts "ModDate" into changed_members and a
// clock value into the package. Tests that compare either one exactly pass their patch through
// here first.
DocInfoPatch no_stamp(DocInfoPatch patch) {
  patch.auto_mod_date = false;
  return patch;
}

// One index serves the kMetaMembers table, the members of a decoded spec and the fields of a
// DocInfoPatch, so tests can address all three by JSON key. An unknown key gives kMetaMemberCount,
// one past the last entry; callers index with the result directly, so the key must match the table
// exactly.
std::size_t at(std::string_view key) {
  for (std::size_t i = 0; i < kMetaMemberCount; ++i)
    if (kMetaMembers[i].key == key) return i;
  return kMetaMemberCount;
}

TEST(MetaPatchDecode, ObjectAndArrayForms) {
  // One object covers several rules: null leaves a member unset just as a missing key does, and
  // the unknown key "other" is ignored whatever its value.
  auto spec = meta_patch_spec_from_json(Json::parse(
      R"({"title":"T","modDate":null,"customDatas":[["k","v"]],"autoModDate":false,"other":5})"));
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->members[at("title")], "T");
  EXPECT_FALSE(spec->members[at("modDate")]);
  EXPECT_EQ(spec->custom_datas, (CustomPairs{{"k", "v"}}));
  EXPECT_FALSE(spec->auto_mod_date);

  // The array form goes by position, title first and author second. Positions left off the end
  // take their defaults: the stamp stays on, and the custom list is absent, which is not the same
  // as an empty list.
  auto seq = meta_patch_spec_from_json(Json::parse(R"(["T", "A"])"));
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->members[at("author")], "A");
  EXPECT_TRUE(seq->auto_mod_date);
  EXPECT_FALSE(seq->custom_datas);

  // The full array has eleven member positions, then the custom pairs at index 11 and autoModDate
  // at index 12. The empty list at index 11 must decode as present and empty, because applying
  // such a list removes every custom entry, while an absent one leaves them alone.
  auto thirteen = Json::array();
  for (int i = 0; i < 11; ++i) thirteen.push_back(nullptr);
  thirteen.push_back(Json::array());
  thirteen.push_back(false);
  auto full = meta_patch_spec_from_json(thirteen);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->custom_datas, CustomPairs{});
  EXPECT_FALSE(full->auto_mod_date);
  // A fourteenth element is refused even when it is null; extra positions are not dropped the way
  // unknown object keys are. Only a fragment of the error is compared, so the wording around it
  // may change.
  thirteen.push_back(nullptr);
  auto fourteen = meta_patch_spec_from_json(thirteen);
  ASSERT_FALSE(fourteen);
  EXPECT_NE(fourteen.error().find("fewer elements in array"), std::string::npos);
}

// A value of the wrong type fails the whole decode instead of being skipped. The two decoders
// differ on the outer shape: the batch spec accepts an array, the edit patch takes an object only,
// so ["t"] is refused there.
TEST(MetaPatchDecode, Refusals) {
  struct Row {
    const char* what;
    const char* json;
    bool edit;  // decode as MetaEditPatch
  };
  const Row rows[] = {
      {"title a number", R"({"title":5})", false},
      {"customDatas an object", R"({"customDatas":{}})", false},
      {"pair of one text", R"({"customDatas":[["k"]]})", false},
      {"pair of three texts", R"({"customDatas":[["k","v","w"]]})", false},
      {"pair with a null value", R"({"customDatas":[["k",null]]})", false},
      {"autoModDate null", R"({"autoModDate":null})", false},
      {"spec a string", R"("t")", false},
      {"edit an array", R"(["t"])", true},
      {"edit autoModDate null", R"({"autoModDate":null})", true},
      {"edit pair not an array", R"({"customDatas":["k"]})", true},
  };
  for (const Row& row : rows) {
    const Json v = Json::parse(row.json);
    // The decoders return different result types, so each is reduced to a bool before the
    // conditional can choose between them.
    const bool ok = row.edit ? meta_edit_patch_from_json(v).has_value()
                             : meta_patch_spec_from_json(v).has_value();
    EXPECT_FALSE(ok) << row.what;
  }
}

// The same title value goes through both building rules. Blank text or null means "leave it" in a
// batch, where one spec may serve many files, but "remove it" in an edit. Text with content is
// trimmed under both, and the trimming covers the ideographic space U+3000 as well as the tab.
TEST(MetaPatchRules, BatchAndEditRulesPerValue) {
  struct Row {
    const char* what;
    Json value;  // the title's value; discarded (missing) when it is a discarded json
    FieldEdit spec_rule;
    FieldEdit edit_rule;
  };
  const Row rows[] = {
      {"two blanks", "  ", FieldEdit::keep(), FieldEdit::clear()},
      {"null", nullptr, FieldEdit::keep(), FieldEdit::clear()},
      {"word with blanks", "\u3000 Report\t", FieldEdit::set("Report"), FieldEdit::set("Report")},
      {"number", 5, FieldEdit::keep(), FieldEdit::keep()},
      {"missing", Json(Json::value_t::discarded), FieldEdit::keep(), FieldEdit::keep()},
  };
  for (const Row& row : rows) {
    Json obj = Json::object();
    // The discarded value is only a marker in the table; the key is left out altogether, so that a
    // missing title is tested apart from a null one.
    if (!row.value.is_discarded()) obj["title"] = row.value;
    auto edit = meta_edit_patch_from_json(obj);
    ASSERT_TRUE(edit) << row.what;
    // Index 0 is the title, the first entry of the member table.
    EXPECT_EQ(patch_from_edit(*edit).fields[0], row.edit_rule) << row.what;
    // The edit decoder accepts a number and the rule then keeps the old value, but the batch
    // decoder fails on it, so the second half of the loop would stop at its ASSERT.
    if (row.value.is_number()) continue;  // the batch record refuses a number
    auto spec = meta_patch_spec_from_json(obj);
    ASSERT_TRUE(spec) << row.what;
    EXPECT_EQ(patch_from_spec(*spec).fields[0], row.spec_rule) << row.what;
  }
}

TEST(MetaPatchApply, EmptySpecStampsModDateOnNewDocInfo) {
  OfdPackage pkg = new_package();
  // With no DocInfo at all, the patch has to create one before it can stamp it.
  pkg.bodies[0].doc_info.reset();
  auto out = apply_metadata_patch(pkg, patch_from_spec(MetaPatchSpec{}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->changed_members, std::vector<std::string>{"ModDate"});
  ASSERT_TRUE(pkg.bodies[0].doc_info);
  ASSERT_TRUE(pkg.bodies[0].doc_info->mod_date);
  EXPECT_TRUE(parse_meta_time(*pkg.bodies[0].doc_info->mod_date));
  // 19 characters is the length of YYYY-MM-DDThh:mm:ss, so the stamp carries neither a zone nor
  // fractions of a second.
  EXPECT_EQ(pkg.bodies[0].doc_info->mod_date->size(), 19u);
}

TEST(MetaPatchApply, NothingChangesWithoutStamp) {
  DocInfo info;
  info.title = "Report";
  OfdPackage pkg = package_with(info);
  DocInfoPatch patch = no_stamp({});
  // The new value is trimmed before it is compared with the stored one, so " Report " equals
  // "Report" and does not count as a change.
  patch.fields[at("title")] = FieldEdit::set(" Report ");
  auto out = apply_metadata_patch(pkg, patch);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->changed_members.empty());
  EXPECT_EQ(pkg.bodies[0].doc_info, info);
}

TEST(MetaPatchApply, MemberOrderAndModDateSwitch) {
  DocInfo info;
  info.custom_datas = {{"x", "1"}};
  OfdPackage pkg = package_with(info);
  DocInfoPatch patch;
  // Cover is set before Title on purpose: changed_members must follow the member table with
  // CustomDatas last, not the order in which the patch was filled.
  patch.fields[at("cover")] = FieldEdit::set("c.png");
  patch.fields[at("title")] = FieldEdit::set("T");
  patch.custom_datas = CustomPairs{{"y", "2"}};
  auto out = apply_metadata_patch(pkg, patch);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->changed_members,
            (std::vector<std::string>{"Title", "Cover", "ModDate", "CustomDatas"}));
  // The counts go by key. The new list has "y" but not "x", which makes one added and one removed.
  EXPECT_EQ(out->custom_added, 1u);
  EXPECT_EQ(out->custom_removed, 1u);

  // A given ModDate switches the stamp off; a null one through the edit
  // rule removes it and switches it off too.
  DocInfoPatch given;
  given.fields[at("modDate")] = FieldEdit::set("2020-01-02T03:04:05");
  ASSERT_TRUE(apply_metadata_patch(pkg, given));
  EXPECT_EQ(pkg.bodies[0].doc_info->mod_date, "2020-01-02T03:04:05");
  // This step depends on the one before it: ModDate is reported as changed only because the given
  // date was stored in the same package.
  auto cleared = apply_metadata_patch(pkg, patch_from_edit(*meta_edit_patch_from_json(
                                               Json::parse(R"({"modDate":null})"))));
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->changed_members, std::vector<std::string>{"ModDate"});
  EXPECT_FALSE(pkg.bodies[0].doc_info->mod_date);
}

// A custom list in the patch replaces the old list as a whole. Keys are trimmed and made unique,
// values stay as they are, and any difference in content or order counts as a change.
TEST(MetaPatchApply, CustomListRules) {
  struct Row {
    const char* what;
    CustomPairs old_list;
    CustomPairs patch;
    CustomPairs expected;
    bool changed;
    // Both numbers count distinct keys, not pairs. Removing a=1, a=2, b=3 gives 2 removed. Adding
    // a=1, b=2, " a "=3 gives 2 added: the third key trims to "a" and overwrites the first value
    // in place, leaving a=3, b=2. A pure reordering gives 0 and 0 and is still a change.
    std::size_t added, removed;
  };
  const Row rows[] = {
      {"empty list removes all", {{"a", "1"}, {"a", "2"}, {"b", "3"}}, {}, {}, true, 0, 2},
      {"empty list on none records nothing", {}, {}, {}, false, 0, 0},
      {"last value wins at first place", {}, {{"a", "1"}, {"b", "2"}, {" a ", "3"}},
       {{"a", "3"}, {"b", "2"}}, true, 2, 0},
      {"order change is a change", {{"a", "1"}, {"b", "2"}}, {{"b", "2"}, {"a", "1"}},
       {{"b", "2"}, {"a", "1"}}, true, 0, 0},
      {"values kept untrimmed", {{"a", " v "}}, {{"a", " v "}}, {{"a", " v "}}, false, 0, 0},
  };
  for (const Row& row : rows) {
    DocInfo info;
    info.custom_datas = row.old_list;
    OfdPackage pkg = package_with(info);
    // With the stamp on, changed_members would never be empty and the `changed` column could not
    // be checked.
    DocInfoPatch patch = no_stamp({});
    // The optional is filled even when the row's list is empty; that is how a patch asks for every
    // entry to be removed.
    patch.custom_datas = row.patch;
    auto out = apply_metadata_patch(pkg, patch);
    ASSERT_TRUE(out) << row.what;
    EXPECT_EQ(pkg.bodies[0].doc_info->custom_datas, row.expected) << row.what;
    EXPECT_EQ(!out->changed_members.empty(), row.changed) << row.what;
    EXPECT_EQ(out->custom_added, row.added) << row.what;
    EXPECT_EQ(out->custom_removed, row.removed) << row.what;
  }
}

TEST(MetaPatchApply, Failures) {
  OfdPackage none = new_package();
  // The target is the first DocBody, so a package without one is an error even for a patch that
  // sets nothing.
  none.bodies.clear();
  auto no_body = apply_metadata_patch(none, {});
  ASSERT_FALSE(no_body);
  EXPECT_EQ(display_ofd_error(no_body.error()), "非法的 OFD 包结构: OFD.xml 中没有 DocBody");

  OfdPackage pkg = new_package();
  DocInfoPatch blank_key;
  // The key is blank only after trimming, so the check has to run on the trimmed text.
  blank_key.custom_datas = CustomPairs{{" \t", "v"}};
  auto key = apply_metadata_patch(pkg, blank_key);
  ASSERT_FALSE(key);
  EXPECT_EQ(display_ofd_error(key.error()), "无效操作: 自定义元数据键名不能为空");

  // Both dates wrong: CreationDate is named, and the title is not changed.
  DocInfoPatch dates;
  dates.fields[at("title")] = FieldEdit::set("T");
  dates.fields[at("creationDate")] = FieldEdit::set("2024-2-9T8:00:00");
  dates.fields[at("modDate")] = FieldEdit::set("bad");
  auto date = apply_metadata_patch(pkg, dates);
  ASSERT_FALSE(date);
  EXPECT_EQ(date.error().message, "时间格式应为 YYYY-MM-DD 或 YYYY-MM-DDThh:mm:ss（形状）: 2024-2-9T8:00:00");
  // The title comes before the dates in the table, so an unset title here shows that the dates are
  // checked before the first field is written.
  EXPECT_FALSE(pkg.bodies[0].doc_info->title);
}

TEST(MetaPatchApply, OnlyFirstDocBody) {
  OfdPackage pkg = new_package();
  pkg.bodies.push_back(pkg.bodies[0]);
  // The document is copied along with the body so that both lists keep the same length.
  pkg.documents.push_back(pkg.documents[0]);
  DocInfoPatch patch = no_stamp({});
  patch.fields[0] = FieldEdit::set("T");
  auto out = apply_metadata_patch(pkg, patch);
  ASSERT_TRUE(out);
  // doc_count reports both documents although only the first is patched, so a caller can tell that
  // others were left alone.
  EXPECT_EQ(out->doc_count, 2u);
  EXPECT_EQ(pkg.bodies[0].doc_info->title, "T");
  EXPECT_FALSE(pkg.bodies[1].doc_info->title);
}

TEST(MetaPatchSigned, SignaturesLocationOrList) {
  OfdPackage pkg = new_package();
  EXPECT_FALSE(package_has_signatures(pkg));
  pkg.bodies[0].signatures = "Doc_0/Signs/Signatures.xml";
  EXPECT_TRUE(package_has_signatures(pkg));
  // The location is taken away again so that the last check rests on the document's signature list
  // alone. A list that is present but empty still counts as signed.
  pkg.bodies[0].signatures.reset();
  pkg.documents[0].signatures.emplace();  // present, no entries
  EXPECT_TRUE(package_has_signatures(pkg));
}

// Shape is checked before range: 2024-2-9T8:00:00 has sensible numbers but fails on its missing
// digits. The range check knows the calendar, so February 29 passes in 2000 and 2024 and fails in
// 1900 and 2023. Hour 24 and second 60 are refused. The parser does no trimming, so a trailing
// blank is a shape error, and full-width digits are not digits.
TEST(MetaTime, ShapeAndRange) {
  struct Row {
    const char* text;
    // The word that the message shows in brackets: 范围 for a value out of range, 形状 for a wrong
    // shape.
    const char* reason;  // nullptr: passes
  };
  const Row rows[] = {
      {"2024-02-29 08:00:00", nullptr},       {"2024-01-01T00:00:00+08:00", nullptr},
      {"0000-12-31T23:59:59Z", nullptr},      {"2000-02-29T00:00:00", nullptr},
      {"2023-02-29T08:00:00", "范围"},        {"1900-02-29T08:00:00", "范围"},
      {"2024-01-01T24:00:00", "范围"},        {"2024-01-01T23:59:60", "范围"},
      {"2024-13-01T00:00:00", "范围"},        {"2024-04-31T00:00:00", "范围"},
      {"2024-00-10T00:00:00", "范围"},        {"2024-2-9T8:00:00", "形状"},
      {"2024-01-01T00:00", "形状"},           {"2024-01-01X00:00:00", "形状"},
      {"２０24-01-01T00:00:00", "形状"},
      // Plain dates, the schema's form: alone or with a zone.
      {"2024-02-29", nullptr},                {"2024-02-29Z", nullptr},
      {"2024-02-29+08:00", nullptr},          {"2023-02-29", "范围"},
      {"2024-02-29 ", "形状"},                {"2024-02-29+8", "形状"},
      {"2024-02-2", "形状"},
  };
  for (const Row& row : rows) {
    auto r = parse_meta_time(row.text);
    if (!row.reason) {
      EXPECT_TRUE(r) << row.text;
      continue;
    }
    ASSERT_FALSE(r) << row.text;
    EXPECT_EQ(r.error().kind, OfdErrorKind::InvalidOperation);
    EXPECT_EQ(r.error().message,
              fmt::format("时间格式应为 YYYY-MM-DD 或 YYYY-MM-DDThh:mm:ss（{}）: {}", row.reason, row.text));
    // A text that fails to parse must have no form either, since the form decides how other dates
    // in the file are written.
    EXPECT_FALSE(meta_time_form(row.text)) << row.text;
  }
}

TEST(MetaTime, FormatsUtcSeconds) {
  EXPECT_EQ(meta_time_from_seconds(0), "1970-01-01T00:00:00");
  // Times before 1970 are clamped to the epoch.
  EXPECT_EQ(meta_time_from_seconds(-5), "1970-01-01T00:00:00");
  // The base is midnight of a leap day, and 3723 seconds are 1 hour, 2 minutes and 3 seconds.
  EXPECT_EQ(meta_time_from_seconds(1709164800 + 3723), "2024-02-29T01:02:03");
}

// Dates are stored in the form the file already uses for them.
TEST(MetaTime, FormOfTheFileKept) {
  // The first ten characters are the YYYY-MM-DD part.
  const std::string today = now_meta_time().substr(0, 10);
  struct Case {
    const char* what;
    std::optional<std::string> creation, mod;        // in the file
    // nullopt leaves that date out of the patch; without set_mod the automatic stamp writes
    // ModDate.
    std::optional<std::string> set_creation, set_mod;  // in the patch
    std::optional<std::string> want_creation;
    std::string want_mod;  // "date" / "date-time": the automatic stamp's form
  } cases[] = {
      {"plain dates: a date-time keeps its date", "2020-01-02", "2020-01-03", std::nullopt, "2024-05-06T07:08:09",
       "2020-01-02", "2024-05-06"},
      {"plain dates: a plain date as given, stamp a date", "2020-01-02", "2020-01-03", "2024-05-06", std::nullopt,
       "2024-05-06", "date"},
      {"date-times: a plain date at midnight", "2020-01-02T10:00:00", "2020-01-03T10:00:00", std::nullopt,
       "2024-05-06", "2020-01-02T10:00:00", "2024-05-06T00:00:00"},
      {"date-times: a zone stays", std::nullopt, "2020-01-03T10:00:00", "2024-05-06+08:00", "2024-05-07",
       "2024-05-06T00:00:00+08:00", "2024-05-07T00:00:00"},
      {"only CreationDate, plain: the stamp follows it", "2020-01-02", std::nullopt, std::nullopt, std::nullopt,
       "2020-01-02", "date"},
      {"no dates: a CreationDate just set decides the stamp", std::nullopt, std::nullopt, "2024-05-06",
       std::nullopt, "2024-05-06", "date"},
      {"no dates: a date-time given", std::nullopt, std::nullopt, "2024-05-06 01:02:03", std::nullopt,
       "2024-05-06 01:02:03", "date-time"},
      {"no dates at all: a date-time stamp", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "date-time"},
      {"an unreadable date has no form", std::nullopt, "yesterday", std::nullopt, "2024-05-06", std::nullopt,
       "2024-05-06"},
  };
  for (const Case& c : cases) {
    DocInfo info;
    // The old dates go straight into DocInfo, past the patch's date check, so a row can hold an
    // unreadable one such as "yesterday".
    info.creation_date = c.creation;
    info.mod_date = c.mod;
    OfdPackage pkg = package_with(info);
    // The stamp stays on. In a file with plain dates, 2024-05-06T07:08:09 is cut to 2024-05-06. In
    // a file with date-times, 2024-05-06+08:00 becomes 2024-05-06T00:00:00+08:00, the midnight
    // time going in before the zone. A date the file lacks takes its form from the other one.
    DocInfoPatch patch;
    if (c.set_creation) patch.fields[at("creationDate")] = FieldEdit::set(*c.set_creation);
    if (c.set_mod) patch.fields[at("modDate")] = FieldEdit::set(*c.set_mod);
    ASSERT_TRUE(apply_metadata_patch(pkg, patch)) << c.what;
    const DocInfo& out = *pkg.bodies[0].doc_info;
    EXPECT_EQ(out.creation_date, c.want_creation) << c.what;
    ASSERT_TRUE(out.mod_date) << c.what;
    if (c.want_mod == "date") {
      // The clock may have passed midnight since `today` was taken.
      EXPECT_TRUE(*out.mod_date == today || *out.mod_date == now_meta_time().substr(0, 10)) << c.what;
    } else if (c.want_mod == "date-time") {
      // The exact time is not known in advance, so only its form and length are checked.
      EXPECT_EQ(meta_time_form(*out.mod_date), MetaTimeForm::DateTime) << c.what;
      EXPECT_EQ(out.mod_date->size(), 19u) << c.what;
    } else {
      EXPECT_EQ(*out.mod_date, c.want_mod) << c.what;
    }
  }
}

// Texts an XML file cannot carry are refused, naming the field, before
// anything changes; tab, LF and CR are kept through a written package.
TEST(MetaPatchApply, ControlCharactersRefused) {
  const std::string tail = "，XML 文件无法保存它（只允许制表符、换行和回车），请删除后重试";
  struct Case {
    const char* what;
    std::size_t member;  // kMetaMemberCount: none
    // A std::string with an explicit length, because a plain literal would end at the NUL inside
    // "P\0Q".
    std::string text;
    // A bad key is named by its position counted from 1, since the key itself cannot be shown; a
    // bad value is named by its trimmed key, so " 备注 " appears as 备注.
    std::optional<CustomPairs> custom;
    std::string error;
  } cases[] = {
      {"a bell in the title", at("title"), "标题\a", std::nullopt, "无效操作: Title 含控制字符 U+0007" + tail},
      {"NUL in the producer", at("producer"), std::string("P\0Q", 3), std::nullopt,
       "无效操作: Producer 含控制字符 U+0000" + tail},
      {"escape in a custom key", kMetaMemberCount, "", CustomPairs{{"a", "1"}, {"k\x1b", "v"}},
       "无效操作: 第 2 项自定义元数据的键名含控制字符 U+001B" + tail},
      {"unit separator in a custom value", kMetaMemberCount, "", CustomPairs{{" 备注 ", "v\x1f"}},
       "无效操作: 自定义元数据「备注」的值含控制字符 U+001F" + tail},
  };
  for (const Case& c : cases) {
    DocInfo info;
    info.title = "原标题";
    OfdPackage pkg = package_with(info);
    DocInfoPatch patch;
    if (c.member < kMetaMemberCount) patch.fields[c.member] = FieldEdit::set(c.text);
    patch.custom_datas = c.custom;
    auto out = apply_metadata_patch(pkg, patch);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(display_ofd_error(out.error()), c.error) << c.what;
    // The stamp is on in these patches, so equality also shows that a refused patch does not touch
    // ModDate.
    EXPECT_EQ(pkg.bodies[0].doc_info, info) << c.what;  // nothing stamped, nothing set
  }

  OfdPackage pkg = package_with({});
  DocInfoPatch kept = no_stamp({});
  // XML parsers turn a bare CR into LF when reading, so the CR survives only if writer and reader
  // handle it together. That is why the text goes through a written package and is not just
  // checked in memory.
  kept.fields[at("abstract")] = FieldEdit::set("一\t二\n三\r四");
  kept.custom_datas = CustomPairs{{"k", "x\ty"}};
  ASSERT_TRUE(apply_metadata_patch(pkg, kept));
  auto bytes = write_package(pkg);
  ASSERT_TRUE(bytes);
  auto back = read_package(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bodies[0].doc_info->abstract_text, "一\t二\n三\r四");
  EXPECT_EQ(back->bodies[0].doc_info->custom_datas, (CustomPairs{{"k", "x\ty"}}));
}

TEST(MetaTime, StoredTrimmedNotRewritten) {
  OfdPackage pkg = new_package();
  DocInfoPatch patch;
  patch.fields[at("creationDate")] = FieldEdit::set("2024-02-29 08:00:00");
  ASSERT_TRUE(apply_metadata_patch(pkg, patch));
  // The blank between date and time is an accepted separator and is stored as given, not replaced
  // by a T.
  EXPECT_EQ(pkg.bodies[0].doc_info->creation_date, "2024-02-29 08:00:00");
}

}  // namespace
}  // namespace ofd::meta::meta_patch_test
