// The batch configuration and single-file options records, and the JSON
// readers of the command arguments: what each accepts and the exact text of
// each refusal.
#include <gtest/gtest.h>

#include <string>

#include "app/commands/job_records.h"
#include "app/commands/json_reader.h"
#include "app/commands/meta_patch_check.h"
#include "app/tests/app_fixtures.h"

namespace ofd::app::job_records_test {
namespace {

using app_fixtures::PrintTo;

// The comparison ties the reader's defaults to those of the struct. The separate checks after it
// pin the values themselves, because a default changed in both places would still compare equal.
TEST(JobConfigRead, MinimalObjectTakesEveryDefault) {
  auto c = read_job_config(Json::parse(R"({"mode":"ofd2pdf","files":[],"outDir":""})"));
  // The text streamed after an assertion is evaluated only when it fails, which is the only time
  // `c.error()` exists.
  ASSERT_TRUE(c.has_value()) << c.error();
  JobConfig expected;
  expected.mode = "ofd2pdf";
  EXPECT_EQ(*c, expected);
  EXPECT_FALSE(c->overwrite);
  EXPECT_TRUE(c->include_annotations && c->embed_fonts && c->fix_images);
  EXPECT_FALSE(c->meta_patch.has_value());
  EXPECT_FALSE(c->meta_patches.has_value());
}

// The array holds twelve values in the order mode, files, outDir, overwrite, pages, textMode,
// includeAnnotations, forceRepairSigned, embedFonts, fixImages, metaPatch, metaPatches. Adding or
// moving a field shifts the positions after it, so both forms have to be changed together.
TEST(JobConfigRead, ArrayFormReadsByPositionAndObjectFormByKey) {
  auto by_position = read_job_config(Json::parse(
      R"(["meta",["/a.ofd"," /b.ofd"],"/out ",true,"1-5,8","path",false,true,false,false,)"
      R"({"title":"t"},[{"file":"/a.ofd","patch":["t2"]}]])"));
  ASSERT_TRUE(by_position.has_value()) << by_position.error();
  // The first key has no field in the record and is passed over without an error. The flags are
  // set away from their defaults, so a member that only one of the two forms dropped would make
  // the records differ.
  auto by_key = read_job_config(Json::parse(R"({
      "unknownFrontEndOption": 1, "mode": "meta", "files": ["/a.ofd", " /b.ofd"],
      "outDir": "/out ", "overwrite": true, "pages": "1-5,8", "textMode": "path",
      "includeAnnotations": false, "forceRepairSigned": true, "embedFonts": false,
      "fixImages": false, "metaPatch": {"title": "t"},
      "metaPatches": [{"file": "/a.ofd", "patch": ["t2"]}]})"));
  ASSERT_TRUE(by_key.has_value()) << by_key.error();
  EXPECT_EQ(*by_position, *by_key);
  // A space can be part of a real file name, so trimming the path would name another file.
  EXPECT_EQ(by_key->files[1], " /b.ofd") << "paths are kept as sent";
  EXPECT_EQ(by_key->out_dir, "/out ");
  // The patch is held as the JSON that was sent, not as a struct with its own fields.
  EXPECT_EQ(*by_key->meta_patch, Json::parse(R"({"title":"t"})"));
}

// Only `file` is required in an entry; the refusal table has the case without it. An entry lacking
// `patch` passes the reader in both forms, and the list is kept exactly as it came, without a null
// filled in.
TEST(JobConfigRead, AFilePatchWithoutItsPatchIsKept) {
  for (const char* patches : {R"([{"file":"/a.ofd"}])", R"([["/a.ofd"]])"}) {
    auto c = read_job_config(Json::parse(std::string(R"({"mode":"meta","files":["/a.ofd"],"outDir":"o",)") +
                                         R"("metaPatches":)" + patches + "}"));
    ASSERT_TRUE(c.has_value()) << patches << ": " << c.error();
    EXPECT_EQ(*c->meta_patches, Json::parse(patches));
  }
}

// Null is accepted for the two patch members because they are optional. A member with a plain
// default is different: `"overwrite":null` is refused in the table below. The mode is read as mere
// text, so this reader neither lowers its case nor checks that it names a known mode.
TEST(JobConfigRead, NullPatchesMeanNoneAndUpperCaseModeIsARecordMatter) {
  auto c = read_job_config(Json::parse(
      R"({"mode":"OFD2PDF","files":["x"],"outDir":"o","metaPatch":null,"metaPatches":null})"));
  ASSERT_TRUE(c.has_value()) << c.error();
  EXPECT_EQ(c->mode, "OFD2PDF");
  EXPECT_FALSE(c->meta_patch.has_value());
  EXPECT_FALSE(c->meta_patches.has_value());
}

// No option is required, so an empty array is a full record here, while the job configuration
// refuses one for its length. An unknown key alone also leaves every default in place.
TEST(SingleOptionsRead, EmptyObjectAndEmptyArrayAreDefaults) {
  for (const char* text : {"{}", "[]", R"({"frontEndOnly":true})"}) {
    auto o = read_single_options(Json::parse(text));
    ASSERT_TRUE(o.has_value()) << text << ": " << o.error();
    EXPECT_EQ(*o, SingleOptions{}) << text;
  }
  // Eight values fill the record, and nine are refused below. The aggregate on the right shows
  // that array positions follow the order of the struct's fields, so reordering those fields
  // changes what an array means.
  auto full = read_single_options(Json::parse(R"(["ofda","2","t",false,true,false,false,true])"));
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(*full, (SingleOptions{"ofda", "2", "t", false, true, false, false, true}));
  EXPECT_FALSE(SingleOptions{}.overwrite) << "absent: a file under the output's name is kept";
}

// One row for both refusal suites: `json` is the argument as sent and `text` the whole error,
// compared exactly. `what` is a label that the test bodies do not read.
struct Refusal {
  const char* what;
  const char* json;
  const char* text;
};

class JobConfigRefusal : public testing::TestWithParam<Refusal> {};

// Every row is well-formed JSON, so the refusal comes from reading the record and not from the
// parse. The ASSERT must come first, since asking an expected that holds a value for its error is
// undefined.
TEST_P(JobConfigRefusal, GivesTheReaderText) {
  auto c = read_job_config(Json::parse(GetParam().json));
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error(), GetParam().text);
}

// The rows fix an order as well as texts. A bad value is reported before a missing field:
// `overwrite` 1 wins over the absent mode and outDir. Object members are read in sorted key order,
// so with `textMode` 1 and `embedFonts` 2 the message names 2, although textMode was sent first.
// Arrays are read value by value: two good values end in "invalid length 2", but four values with
// "yes" in the fourth place give the type error before any length is counted. A thirteenth value
// is refused even when the first twelve are good.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobConfigRefusal,
    testing::Values(
        Refusal{"no mode and no files: mode named first", R"({"outDir":"o"})",
                "missing field `mode`"},
        Refusal{"no files", R"({"mode":"m","outDir":"o"})", "missing field `files`"},
        Refusal{"no outDir", R"({"mode":"m","files":[]})", "missing field `outDir`"},
        Refusal{"bad value wins over a missing field", R"({"files":[],"overwrite":1})",
                "invalid type: integer `1`, expected a boolean"},
        Refusal{"null for a member with a default",
                R"({"mode":"m","files":[],"outDir":"o","overwrite":null})",
                "invalid type: null, expected a boolean"},
        Refusal{"number in files", R"({"mode":"m","files":["a",3],"outDir":"o"})",
                "invalid type: integer `3`, expected a string"},
        Refusal{"files not an array", R"({"mode":"m","files":"a","outDir":"o"})",
                "invalid type: string \"a\", expected a sequence"},
        Refusal{"mode a boolean", R"({"mode":true,"files":[],"outDir":"o"})",
                "invalid type: boolean `true`, expected a string"},
        Refusal{"pages a float", R"({"mode":"m","files":[],"outDir":"o","pages":1.5})",
                "invalid type: floating point `1.5`, expected a string"},
        Refusal{"outDir a map", R"({"mode":"m","files":[],"outDir":{}})",
                "invalid type: map, expected a string"},
        Refusal{"members are checked in key order",
                R"({"mode":"m","files":[],"outDir":"o","textMode":1,"embedFonts":2})",
                "invalid type: integer `2`, expected a boolean"},
        Refusal{"metaPatch neither object nor array",
                R"({"mode":"m","files":[],"outDir":"o","metaPatch":"t"})",
                "invalid type: string \"t\", expected struct MetaPatchSpec"},
        Refusal{"metaPatch member of the wrong type",
                R"({"mode":"m","files":[],"outDir":"o","metaPatch":{"title":5}})",
                "invalid type: integer `5`, expected a string"},
        Refusal{"metaPatches not an array",
                R"({"mode":"m","files":[],"outDir":"o","metaPatches":{}})",
                "invalid type: map, expected a sequence"},
        Refusal{"metaPatches entry without file",
                R"({"mode":"m","files":[],"outDir":"o","metaPatches":[{"patch":{}}]})",
                "missing field `file`"},
        Refusal{"metaPatches entry as an empty array",
                R"({"mode":"m","files":[],"outDir":"o","metaPatches":[[]]})",
                "invalid length 0, expected struct MetaFilePatch with 2 elements"},
        Refusal{"metaPatches entry of three",
                R"({"mode":"m","files":[],"outDir":"o","metaPatches":[["a",{},1]]})",
                "invalid length 3, expected fewer elements in array"},
        Refusal{"empty array", "[]", "invalid length 0, expected struct JobConfig with 12 elements"},
        Refusal{"array of two", R"(["m",[]])",
                "invalid length 2, expected struct JobConfig with 12 elements"},
        Refusal{"array of thirteen",
                R"(["m",[],"o",false,"","",true,false,true,true,null,null,0])",
                "invalid length 13, expected fewer elements in array"},
        Refusal{"array value of the wrong type", R"(["m",[],"o","yes"])",
                "invalid type: string \"yes\", expected a boolean"},
        Refusal{"neither object nor array", "\"ofd2pdf\"",
                "invalid type: string \"ofd2pdf\", expected struct JobConfig"},
        Refusal{"null record", "null", "invalid type: null, expected struct JobConfig"}));

// A suite of its own over the same row type, because the reader under test differs.
class SingleOptionsRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(SingleOptionsRefusal, GivesTheReaderText) {
  auto o = read_single_options(Json::parse(GetParam().json));
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error(), GetParam().text);
}

// There is no "missing field" row, as an absent option takes its default. Null is not the same as
// absent: `mode` and `overwrite` both refuse it. Text is not turned into a flag either, so "false"
// in quotes is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleOptionsRefusal,
    testing::Values(
        Refusal{"nine values", R"(["",  "", "", true, false, true, true, true, true])",
                "invalid length 9, expected fewer elements in array"},
        Refusal{"overwrite null", R"({"overwrite":null})", "invalid type: null, expected a boolean"},
        Refusal{"null mode", R"({"mode":null})", "invalid type: null, expected a string"},
        Refusal{"flag as text", R"({"fixImages":"false"})",
                "invalid type: string \"false\", expected a boolean"},
        Refusal{"a number", "7", "invalid type: integer `7`, expected struct SingleOptions"}));

// Readers returning different value types share one table because `read` reduces each result to a
// string.
struct ArgumentRead {
  const char* what;
  const char* json;
  std::function<std::string(const Json&)> read;  // "ok" or the error text
  const char* text;
};

// A template, since each reader has its own result type. Only the presence of a value is looked
// at, so "ok" does not say which value was read.
template <typename R>
std::string outcome(const R& r) {
  return r ? std::string("ok") : r.error();
}

class ArgumentKinds : public testing::TestWithParam<ArgumentRead> {};

// For an accepted row this proves acceptance alone; the value itself is not compared.
TEST_P(ArgumentKinds, AcceptOrRefuseWithTheReaderText) {
  EXPECT_EQ(GetParam().read(Json::parse(GetParam().json)), GetParam().text);
}

// Named wrappers without captures, which convert to the std::function in ArgumentRead and keep the
// rows short.
const auto page = [](const Json& v) { return outcome(read_page_number(v)); };
const auto width = [](const Json& v) { return outcome(read_optional_width(v)); };
const auto ident = [](const Json& v) { return outcome(read_identifier(v)); };
const auto texts = [](const Json& v) { return outcome(read_text_list(v)); };
const auto opt_text = [](const Json& v) { return outcome(read_optional_text(v)); };
const auto edit_patch = [](const Json& v) {
  auto r = check_meta_edit_patch(v);
  return r ? std::string("ok") : r.error();
};

// Two kinds of refusal must stay apart. An integer outside the range is an "invalid value", as
// 4294967296, one past the top of u32. Another JSON kind is an "invalid type", and a number
// written with a point or exponent counts as floating point even when whole: 2.0 is refused, and
// 1e2 is reported as 100.0. The accepted limits are 2^64-1 for a page, 2^32-1 for a width and both
// ends of i64 for an identifier. Null is accepted for the optional width and text, but not as an
// item of a text list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentKinds,
    testing::Values(
        ArgumentRead{"page 0", "0", page, "ok"},
        ArgumentRead{"page at the top of u64", "18446744073709551615", page, "ok"},
        ArgumentRead{"page -1", "-1", page, "invalid value: integer `-1`, expected u64"},
        ArgumentRead{"page written with a point", "2.0", page,
                     "invalid type: floating point `2.0`, expected u64"},
        ArgumentRead{"page written with an exponent", "1e2", page,
                     "invalid type: floating point `100.0`, expected u64"},
        ArgumentRead{"page as text", "\"1\"", page, "invalid type: string \"1\", expected u64"},
        ArgumentRead{"width null", "null", width, "ok"},
        ArgumentRead{"width at the top of u32", "4294967295", width, "ok"},
        ArgumentRead{"width past u32", "4294967296", width,
                     "invalid value: integer `4294967296`, expected u32"},
        ArgumentRead{"width with a fraction", "480.5", width,
                     "invalid type: floating point `480.5`, expected u32"},
        ArgumentRead{"width negative", "-3", width, "invalid value: integer `-3`, expected u32"},
        ArgumentRead{"identifier at the top of i64", "9223372036854775807", ident, "ok"},
        ArgumentRead{"identifier negative", "-9223372036854775808", ident, "ok"},
        ArgumentRead{"identifier past i64", "9223372036854775808", ident,
                     "invalid value: integer `9223372036854775808`, expected i64"},
        ArgumentRead{"identifier as text", "\"5\"", ident,
                     "invalid type: string \"5\", expected i64"},
        ArgumentRead{"text list holding null", "[\"a\",null]", texts,
                     "invalid type: null, expected a string"},
        ArgumentRead{"optional text null", "null", opt_text, "ok"},
        ArgumentRead{"optional text a list", "[]", opt_text,
                     "invalid type: sequence, expected a string"},
        ArgumentRead{"edit patch with custom pairs", R"({"title":null,"customDatas":[["k","v"]]})",
                     edit_patch, "ok"},
        ArgumentRead{"edit patch pair of three", R"({"customDatas":[["k","v","w"]]})", edit_patch,
                     "invalid length 3, expected a tuple of size 2"},
        ArgumentRead{"edit patch pair not a list", R"({"customDatas":["k"]})", edit_patch,
                     "invalid type: string \"k\", expected a tuple of size 2"},
        ArgumentRead{"edit patch autoModDate null", R"({"autoModDate":null})", edit_patch,
                     "invalid type: null, expected a boolean"},
        ArgumentRead{"edit patch a text", "\"t\"", edit_patch,
                     "invalid type: string \"t\", expected struct MetaEditPatch"},
        // Metadata editing reads the edit from an object only: an array the
        // door let through failed only once the edit ran.
        ArgumentRead{"edit patch in array form", R"(["t", null])", edit_patch,
                     "invalid type: sequence, expected struct MetaEditPatch"}));

}  // namespace
}  // namespace ofd::app::job_records_test
