// The single-file commands through a test shell: the result object of
// convert_file with its output folder and name rules, the preview's scale
// and its refusals, the OFD/A check's answer; start_batch and cancel_batch
// as commands.
#include "app/commands/file_commands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "app/batch/output_names.h"
#include "app/limits.h"
#include "base/base64.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"

#include "app/tests/app_fixtures.h"
#include "app/tests/job_doubles.h"
#include "app/tests/ofd_fixtures.h"
#include "app/tests/test_shell.h"

namespace ofd::app::file_commands_test {
namespace {

using app_job_doubles::FakeOfda;
using app_job_doubles::FakeServices;
using app_ofd_fixtures::as_text;
using app_ofd_fixtures::ofd_package;
using app_ofd_fixtures::PackageSpec;
using app_test_shell::TestShell;
using nlohmann::json;
namespace fs = std::filesystem;

// A shell over fake services, with a short font wait.
struct Shell {
  // The member order is also the construction order: the fakes are moved in first, the services
  // are then made from them, and the shell is built last on those services. Moving a member up
  // would make it read one that is not built yet.
  explicit Shell(FakeServices f = {}) : fakes(std::move(f)) {}
  FakeServices fakes;
  // The shell receives this same shared object, so a test can change a service after construction
  // and the next command sees the change. The OFD/A refusals rely on this when they set the
  // checker to null.
  std::shared_ptr<JobServices> services = fakes.services();
  TestShell shell{default_command_table(), true, services, FontWait{5, std::chrono::milliseconds(1)}};
  const app_fixtures::TempDir& tmp() const { return shell.tmp(); }

  // The answer's JSON (a result object or the error string).
  json call(const std::string& command, const json& args) {
    // A refused call and a job that failed are different things here. A refusal has ok false and
    // its error text is wrapped as {"rejected": text}; a failed conversion is still an ok answer
    // whose object carries a status and an error.
    const Answer answer = shell.call(command, CallPayload(args));
    json parsed = json::parse(answer.json);
    if (!answer.ok) return json::object({{"rejected", parsed}});
    return parsed;
  }
};

// Time and memory differ from run to run, so their types are checked and the two members are then
// dropped, which leaves an object that can be compared whole. The parameter is a copy. A missing
// member is inserted as null by the subscript, so it fails the type check instead of passing
// unnoticed.
json stable(json result) {
  EXPECT_TRUE(result["secondsMs"].is_number_unsigned()) << result;
  EXPECT_TRUE(result["memoryMb"].is_number()) << result;
  result.erase("secondsMs");
  result.erase("memoryMb");
  return result;
}

// Builds what stable() leaves of a result object. The defaults describe a job that produced
// nothing: no warnings, zero pages and a null ofda member, so failure cases need to give just the
// status, path and error.
json outcome(const char* status, const std::string& out_path, const char* error, json warnings = json::array(),
             int pages = 0, json ofda = nullptr) {
  // The JSON library turns a braced list into an object when each element is a pair that starts
  // with a string. An element of another shape would silently make this an array, and the
  // comparisons would then fail.
  return {{"error", error}, {"ofda", ofda},         {"outPath", out_path},
          {"pages", pages}, {"status", status},     {"warnings", warnings}};
}

// The order of the keys shows just in the raw text, because parsing into a json value sorts them
// anyway. That is why this test goes to the inner shell and does not use the parsing call()
// helper.
TEST(ConvertFile, ResultObjectKeysAreSorted) {
  Shell s;
  const fs::path in = s.tmp() / "a.ofd";
  app_fixtures::write_file(in, as_text(ofd_package({})));
  const Answer answer = s.shell.call("convert_file", CallPayload(json{{"file", in.string()}, {"opts", {{"mode", "ofd2pdf"}}}}));
  ASSERT_TRUE(answer.ok) << answer.json;
  // The values of memoryMb and secondsMs cannot be known beforehand, so the text is matched in
  // three pieces around them: up to the first value, between the two, and after the second.
  EXPECT_TRUE(answer.json.starts_with(R"({"error":"","memoryMb":)")) << answer.json;
  EXPECT_NE(answer.json.find(R"(,"ofda":null,"outPath":")" + (s.tmp() / "a.pdf").string() +
                             R"(","pages":3,"secondsMs":)"),
            std::string::npos)
      << answer.json;
  EXPECT_TRUE(answer.json.ends_with(R"(,"status":"ok","warnings":["w1","w2"]})")) << answer.json;
}

struct ConvertCase {
  const char* what;
  const char* file;             // relative to the temporary folder; "" as is
  // Three inputs are kept apart: nullopt leaves the outDir member out of the arguments, the blank
  // marker sends a space and a tab, and other text is joined to the temporary folder.
  std::optional<const char*> out_dir;  // relative; "<blank>" for blanks
  const char* mode;
  const char* status;
  const char* out_path;  // relative to the temporary folder; "" for none
  const char* error;
};

class ConvertFileCase : public testing::TestWithParam<ConvertCase> {};

// Each case gets the same small tree and compares the whole result object, so a member that
// changes unexpectedly fails the case even when the status and path are right.
TEST_P(ConvertFileCase, AnswersTheResultObject) {
  const ConvertCase& c = GetParam();
  Shell s;
  // The fake checker reports the package as compliant before the repair, which is where
  // beforeCompliant true in the expected ofda objects comes from.
  s.fakes.ofda->before = FakeOfda::report(true);
  const fs::path tmp = s.tmp().path();
  fs::create_directories(tmp / "in");
  app_fixtures::write_file(tmp / "in/a.ofd", as_text(ofd_package({})));
  app_fixtures::write_file(tmp / "in/report.final.ofd", as_text(ofd_package({})));
  app_fixtures::write_file(tmp / "in/.ofd", as_text(ofd_package({})));
  app_fixtures::write_file(tmp / "in/signed.ofd", as_text(ofd_package({.signed_first = true})));
  // A plain file that one case uses as if it were a folder: creating "file/sub" below it has to
  // fail with the system's "Not a directory".
  app_fixtures::write_file(tmp / "file", "x");
  // An empty name must stay empty. Joining it to the temporary folder would give that folder's own
  // path, and the case for an input without a parent would test something else.
  json args{{"file", std::string(c.file).empty() ? std::string() : (tmp / c.file).string()},
            {"opts", {{"mode", c.mode}}}};
  if (c.out_dir) args["outDir"] = std::string(*c.out_dir) == "<blank>" ? std::string(" \t") : (tmp / *c.out_dir).string();
  const json result = s.call("convert_file", args);
  const std::string out_path = std::string(c.out_path).empty() ? std::string() : (tmp / c.out_path).string();
  // The expectation starts as a job without output details. The blocks below add what a successful
  // conversion, a successful OFD/A repair or a skipped signed file has on top of that.
  json expected = outcome(c.status, out_path, c.error);
  // For ofd2pdf the two warnings and the three pages of the fake conversion are passed on; an ofda
  // job answers no warnings and a page count of 0.
  if (std::string(c.status) == "ok") {
    expected["warnings"] = std::string(c.mode) == "ofda" ? json::array() : json::array({"w1", "w2"});
    expected["pages"] = std::string(c.mode) == "ofda" ? 0 : 3;
  }
  if (std::string(c.mode) == "ofda" && std::string(c.status) == "ok")
    expected["ofda"] = json::parse(R"({"actions":["doctype-set"],"afterCompliant":true,"beforeCompliant":true,"missingFonts":[]})");
  // The status alone is enough to choose this object, since the signed file in ofda mode is the
  // one skip in the table. A skip added for another reason would need its own condition here.
  if (std::string(c.status) == "skip")
    expected["ofda"] = json::parse(R"({"actions":["skipped-signed"],"afterCompliant":true,"beforeCompliant":true,"missingFonts":[]})");
  EXPECT_EQ(stable(result), expected);
  // An output path does not prove that a file was written: the missing input and the signed file
  // also answer one. The file is therefore looked for after "ok" alone.
  if (!out_path.empty() && std::string(c.status) == "ok") {
    EXPECT_TRUE(fs::is_regular_file(out_path));
  }
}

// The output name is the input name with its last extension replaced: report.final.ofd becomes
// report.final.pdf. In ".ofd" the leading dot starts no extension, so the whole name is kept and
// gives .ofd.pdf. A failure that comes before the name is settled, such as an unknown mode or an
// unusable folder, answers an empty path, while a missing input still answers in/missing.pdf.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFileCase,
    testing::Values(
        ConvertCase{"beside the input when outDir is absent", "in/a.ofd", std::nullopt, "ofd2pdf", "ok", "in/a.pdf", ""},
        ConvertCase{"beside the input when outDir is blank", "in/a.ofd", "<blank>", "ofd2pdf", "ok", "in/a.pdf", ""},
        ConvertCase{"a new nested outDir is created", "in/a.ofd", "new/deep", "ofd2pdf", "ok", "new/deep/a.pdf", ""},
        ConvertCase{"only the last extension goes", "in/report.final.ofd", std::nullopt, "ofd2pdf", "ok",
                    "in/report.final.pdf", ""},
        ConvertCase{"a name whose only dot leads stays whole", "in/.ofd", std::nullopt, "ofd2pdf", "ok",
                    "in/.ofd.pdf", ""},
        ConvertCase{"the same in an OFD mode", "in/.ofd", "out", "ofda", "ok", "out/.ofd.ofd", ""},
        ConvertCase{"mode names are exact", "in/a.ofd", std::nullopt, "OFDA", "fail", "", "未知模式：OFDA"},
        ConvertCase{"an empty input path has no parent", "", std::nullopt, "ofd2pdf", "fail", "",
                    "无法确定输出目录"},
        ConvertCase{"a folder that cannot be made", "in/a.ofd", "file/sub", "ofd2pdf", "fail", "",
                    "输出目录不可用：Not a directory"},
        ConvertCase{"an Early result keeps the output path", "in/missing.ofd", std::nullopt, "ofd2pdf", "fail",
                    "in/missing.pdf", "读取失败：No such file or directory"},
        ConvertCase{"a signed file is skipped in ofda with its ofda object", "in/signed.ofd", std::nullopt, "ofda",
                    "skip", "in/signed_ofda.ofd", "已签名文档：修复将使原签名失效（如需强制修复请在选项中勾选）"}));

// No folder and an empty folder are different answers. "/" and "" have no parent and give nullopt,
// whereas the bare name "a.ofd" gives an empty text, a relative folder that is usable. The doubled
// slash in "/d//a.ofd" does not end up in the parent, and a folder that was given keeps its
// leading blank.
TEST(ConvertFile, ARootHasNoParentEither) {
  EXPECT_EQ(single_output_folder("/", std::nullopt), std::nullopt);
  EXPECT_EQ(single_output_folder("", std::nullopt), std::nullopt);
  EXPECT_EQ(single_output_folder("a.ofd", std::nullopt), "");
  EXPECT_EQ(single_output_folder("/a.ofd", std::nullopt), "/");
  EXPECT_EQ(single_output_folder("/d//a.ofd", std::nullopt), "/d");
  EXPECT_EQ(single_output_folder("/d/a.ofd", std::string(" /o")), " /o") << "used as sent";
}

// A file already under the output's name (a user's own a.pdf beside
// a.ofd) is replaced only when the options say overwrite: without the
// member, or with false, it is kept byte for byte and the answer is a skip
// whose reason says where the kept file stands: the input's folder when the
// row writes beside its input (the output field names another folder), the
// batch's text when an output folder is given; with true the job replaces
// it and no numbered second name is made. In every mode, and for a file
// that appears under the name while the job runs.
TEST(ConvertFile, AnOutputThatExistsIsKeptUnlessOverwriting) {
  struct Row {
    const char* what;
    const char* mode;
    const char* input;
    const char* output;  // the name the output takes, which a file holds already
    // Nullopt leaves the member out of the options, so the default is tested apart from an
    // explicit false.
    std::optional<bool> overwrite;
    const char* status;
    const char* error;
    const char* out_dir = nullptr;  // relative to the temporary folder; none: beside the input
    bool during_job = false;        // the file appears while the conversion runs
  };
  // The rows hold bare character pointers into these strings, so the strings must be declared
  // before the table and outlive it. Passing a temporary's c_str() in a row would leave a dangling
  // pointer.
  const std::string beside(kSourceFolderOutputExists);
  const std::string batch(kOutputExists);
  // When the output had to be renamed away from the input, the reason names the new file,
  // a_ofda.ofd. The user did not choose that name and could not tell from the general text which
  // file is in the way.
  const std::string renamed_kept =
      "输出与输入文件同名，改名后的输出 a_ofda.ofd 已存在，未覆盖（勾选「覆盖已有输出」可替换）";
  const Row rows[] = {
      {"OFD to PDF, no overwrite member", "ofd2pdf", "a.ofd", "a.pdf", std::nullopt, "skip", beside.c_str()},
      {"OFD to PDF, overwrite false", "ofd2pdf", "a.ofd", "a.pdf", false, "skip", beside.c_str()},
      {"OFD to PDF, overwrite true", "ofd2pdf", "a.ofd", "a.pdf", true, "ok", ""},
      {"PDF to OFD, no overwrite member", "pdf2ofd", "a.pdf", "a.ofd", std::nullopt, "skip", beside.c_str()},
      {"PDF to OFD, overwrite true", "pdf2ofd", "a.pdf", "a.ofd", true, "ok", ""},
      {"OFD/A beside its input, no overwrite member", "ofda", "a.ofd", "a_ofda.ofd", std::nullopt, "skip",
       renamed_kept.c_str()},
      {"OFD/A beside its input, overwrite true", "ofda", "a.ofd", "a_ofda.ofd", true, "ok", ""},
      {"OFD to PDF into an output folder: the batch's text", "ofd2pdf", "a.ofd", "out/a.pdf", std::nullopt,
       "skip", batch.c_str(), "out"},
      {"OFD to PDF, the file appears while converting", "ofd2pdf", "a.ofd", "a.pdf", std::nullopt, "skip",
       beside.c_str(), nullptr, true},
      {"the same into an output folder", "ofd2pdf", "a.ofd", "out/a.pdf", std::nullopt, "skip", batch.c_str(),
       "out", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new shell for each row starts with its own folder and fakes, so neither an output nor a
    // `during` hook from one row can reach the next.
    Shell s;
    const fs::path in = s.tmp() / row.input;
    const fs::path out = s.tmp() / row.output;
    app_fixtures::write_file(in, as_text(ofd_package({})));
    fs::create_directories(out.parent_path());
    // The hook writes the file while the conversion runs, when the name was still free at the
    // start of the job. A check made once before converting would miss it, so the rows pass only
    // if the final write also refuses to replace. The path is captured by value because the hook
    // is stored in the fake.
    if (row.during_job) {
      s.fakes.ofd2pdf->during = [out] { app_fixtures::write_file(out, "the user's own file"); };
    } else {
      app_fixtures::write_file(out, "the user's own file");
    }
    json opts{{"mode", row.mode}};
    if (row.overwrite) opts["overwrite"] = *row.overwrite;
    // An explicit null stands for "no output folder" here; the table of cases above covers the
    // same meaning with the member left out.
    const json out_dir = row.out_dir ? json((s.tmp() / row.out_dir).string()) : json(nullptr);
    const json result = s.call("convert_file", {{"file", in.string()}, {"outDir", out_dir}, {"opts", opts}});
    EXPECT_EQ(result["status"], row.status) << result;
    EXPECT_EQ(result["error"], row.error) << result;
    // The path is answered for a skip too, where it names the file that was kept.
    EXPECT_EQ(result["outPath"], out.string());
    if (std::string(row.status) == "ok") {
      EXPECT_NE(app_fixtures::read_file(out), "the user's own file") << "replaced";
    } else {
      EXPECT_EQ(app_fixtures::read_file(out), "the user's own file") << "kept";
    }
    EXPECT_FALSE(fs::exists(s.tmp() / "a-2.pdf"));
    EXPECT_FALSE(fs::exists(s.tmp() / "a-2.ofd"));
  }
}

TEST(ConvertFile, OverwritingReplacesTheFirstOutput) {
  Shell s;
  const fs::path in = s.tmp() / "a.ofd";
  app_fixtures::write_file(in, as_text(ofd_package({})));
  const json args{{"file", in.string()}, {"outDir", nullptr}, {"opts", {{"mode", "ofd2pdf"}, {"overwrite", true}}}};
  // The two runs differ only in the bytes the fake returns, so reading "two" afterwards shows that
  // the second run replaced the file under the same name.
  s.fakes.ofd2pdf->result->pdf = {'o', 'n', 'e'};
  ASSERT_EQ(s.call("convert_file", args)["status"], "ok");
  s.fakes.ofd2pdf->result->pdf = {'t', 'w', 'o'};
  ASSERT_EQ(s.call("convert_file", args)["outPath"], (s.tmp() / "a.pdf").string());
  EXPECT_EQ(app_fixtures::read_file(s.tmp() / "a.pdf"), "two");
  EXPECT_FALSE(fs::exists(s.tmp() / "a-2.pdf"));
  // An option of the wrong type refuses the whole command with an argument error; the text "yes"
  // is not read as true.
  EXPECT_EQ(s.call("convert_file", {{"file", in.string()}, {"opts", {{"mode", "ofd2pdf"}, {"overwrite", "yes"}}}}),
            json::object({{"rejected", "invalid args `opts` for command `convert_file`: invalid type: "
                                       "string \"yes\", expected a boolean"}}));
}

// Beside its input an OFD mode's plain output name is the input itself:
// the output takes the mode's suffix (said in the first warning), and an
// input that already is such an output is skipped; the input is never
// written.
TEST(ConvertFile, NeverWritesOverItsInput) {
  struct Row {
    const char* what;
    const char* file;     // in the temporary folder's "in"
    const char* out_dir;  // relative to the temporary folder; "" for beside the input
    const char* mode;
    const char* status;
    const char* out_name;  // in the output folder; "" for an empty outPath
    const char* note;      // the first warning (ok) or the error (skip)
  };
  // B.OFD gives B.ofd, a different name where case counts, so it needs no suffix and no warning.
  // With a_ofda.ofd the output would again be the input, and instead of stacking a second suffix
  // the file is skipped with an empty path. The suffix follows the mode: _ofda for ofda, _pdf for
  // ofd2pdf. A folder spelt in/../in/. must still be recognised as the input's own.
  const Row rows[] = {
      {"ofda beside the input", "a.ofd", "", "ofda", "ok", "a_ofda.ofd",
       "输出与输入文件同名，已改为写入 a_ofda.ofd，原文件不会被覆盖"},
      {"ofda into the input's folder spelt another way", "a.ofd", "in/../in/.", "ofda", "ok", "a_ofda.ofd",
       "输出与输入文件同名，已改为写入 a_ofda.ofd，原文件不会被覆盖"},
      {"capitals in the extension change nothing", "B.OFD", "", "ofda", "ok", "B.ofd", ""},
      {"an earlier output is not made again", "a_ofda.ofd", "", "ofda", "skip", "",
       "此文件是先前写出的输出（名称以“_ofda”结尾），其输出会与它自身同名，已跳过；如需再次处理请另选输出目录"},
      {"ofd2pdf on a PDF-named input", "c.pdf", "", "ofd2pdf", "ok", "c_pdf.pdf",
       "输出与输入文件同名，已改为写入 c_pdf.pdf，原文件不会被覆盖"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Shell s;
    const fs::path tmp = s.tmp().path();
    fs::create_directories(tmp / "in");
    const fs::path in = tmp / "in" / row.file;
    const std::string original = as_text(ofd_package({}));
    app_fixtures::write_file(in, original);
    json args{{"file", in.string()}, {"opts", {{"mode", row.mode}}}};
    if (*row.out_dir) args["outDir"] = (tmp / row.out_dir).string();
    const json result = s.call("convert_file", args);
    EXPECT_EQ(result["status"], row.status) << result;
    // The folder is joined as it was sent, so the expected path still contains in/../in/. and
    // shows that the answer does not tidy the spelling, although the comparison with the input
    // sees through it.
    const fs::path folder = *row.out_dir ? tmp / row.out_dir : tmp / "in";
    EXPECT_EQ(result["outPath"], *row.out_name ? (folder / row.out_name).string() : std::string());
    if (std::string(row.status) == "ok") {
      // Only the first warning is compared, because the converter's own warnings can come after
      // the note about the new name. A row without a note expects no warnings at all.
      if (*row.note) {
        ASSERT_FALSE(result["warnings"].empty());
        EXPECT_EQ(result["warnings"][0], row.note);
      } else {
        EXPECT_EQ(result["warnings"], json::array());
      }
      EXPECT_TRUE(fs::is_regular_file(folder / row.out_name));
    } else {
      EXPECT_EQ(result["error"], row.note);
    }
    EXPECT_EQ(app_fixtures::read_file(in), original) << "the input is untouched";
  }
}

// A fault in the converter must not escape the command: it comes back as an ordinary failed result
// with its text after a fixed prefix, and the output path is empty.
TEST(ConvertFile, AFaultInsideTheJobIsAnsweredAsFailure) {
  Shell s;
  s.fakes.ofd2pdf->fault = "boom";
  const fs::path in = s.tmp() / "a.ofd";
  app_fixtures::write_file(in, as_text(ofd_package({})));
  EXPECT_EQ(stable(s.call("convert_file", {{"file", in.string()}, {"opts", {{"mode", "ofd2pdf"}}}})),
            outcome("fail", "", "处理线程异常（已容错）：boom"));
}

// A meta job without a patch is a valid call whose result is a failure, so its text is in `error`.
// A mode that is not a string never becomes a job and is refused as an argument.
TEST(ConvertFile, MetaWithoutAPatchAndArgumentsRefused) {
  Shell s;
  const fs::path in = s.tmp() / "a.ofd";
  app_fixtures::write_file(in, as_text(ofd_package({})));
  EXPECT_EQ(s.call("convert_file", {{"file", in.string()}, {"opts", {{"mode", "meta"}}}})["error"],
            "未配置元数据补丁（请先在选项区填写要修改的字段）");
  EXPECT_EQ(s.call("convert_file", {{"file", in.string()}, {"opts", {{"mode", 1}}}}),
            json::object({{"rejected", "invalid args `opts` for command `convert_file`: invalid type: "
                                       "integer `1`, expected a string"}}));
}

// ---- preview ----

TEST(PreviewScale, ClampsTheTargetWidth) {
  struct Row {
    double width_mm;
    std::optional<std::uint32_t> target;
    float scale;
  };
  // The scale is the target width in pixels, held between 480 and 4096, divided by the page width
  // in millimetres: a target of 100 on a 210 mm page gives 480 / 210. Without a target, or with a
  // page width of zero or less, a fixed scale is used, which also avoids dividing by zero.
  const Row rows[] = {
      {210, 1440, 1440.0f / 210.0f}, {210, 100, 480.0f / 210.0f}, {210, 10000, 4096.0f / 210.0f},
      {210, std::nullopt, 11.338583f}, {0, 1440, 11.338583f}, {-3, 1440, 11.338583f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(preview_scale(r.width_mm, r.target), r.scale) << r.width_mm;
}

// Reads the width from the PNG header without decoding the picture. The signature takes 8 bytes
// and the first chunk's length and type another 8, so the width is in bytes 16 to 19 and the
// height ends at byte 23. Text that does not decode or is too short gives 0, which no row expects.
std::uint32_t png_width(const json& result) {
  const auto decoded = base::base64_decode(result["png"].get<std::string>());
  if (!decoded || decoded->size() < 24) return 0;
  const std::vector<std::uint8_t>& png = *decoded;
  // The width is stored with its highest byte first: 0, 0, 5, 160 is 5 * 256 + 160 = 1440. The
  // bytes are widened to unsigned before shifting, since a shift by 24 on a promoted int could
  // overflow its sign bit.
  return (std::uint32_t{png[16]} << 24) | (std::uint32_t{png[17]} << 16) | (std::uint32_t{png[18]} << 8) | png[19];
}

TEST(PreviewRender, WidthFollowsTheClampedTarget) {
  Shell s;
  const fs::path file = s.tmp() / "a4.ofd";
  // Pages 5 mm high keep the pictures small: even at the widest target, 4096 / 210 pixels per
  // millimetre, a page is under 100 pixels high.
  app_fixtures::write_file(file, as_text(ofd_package({.pages = {5}, .width_mm = 210, .height_mm = 5})));
  struct Row {
    json target;
    std::uint32_t width;
  };
  // Numbers as the page's JSON text reads them: non-negative ones unsigned.
  for (const Row& row : {Row{1440u, 1440}, Row{100u, 480}, Row{10000u, 4096}, Row{nullptr, 2381}}) {
    // Page numbers count from zero, so 4 is the last of the five pages. With no target the fixed
    // scale gives 210 * 11.338583, about 2381 pixels.
    const json result = s.call("preview_render", {{"path", file.string()}, {"page", 4u}, {"targetWidth", row.target}});
    ASSERT_TRUE(result.contains("png")) << result;
    EXPECT_EQ(result["pages"], 5);
    EXPECT_EQ(png_width(result), row.width) << row.target;
    EXPECT_EQ(result["png"].get<std::string>().substr(0, 8), "iVBORw0K") << "standard Base64 of a PNG";
  }
}

TEST(PreviewRender, Refusals) {
  Shell s;
  const fs::path tmp = s.tmp().path();
  app_fixtures::write_file(tmp / "five.ofd", as_text(ofd_package({.pages = {5}, .height_mm = 5})));
  app_fixtures::write_file(tmp / "two.ofd", as_text(ofd_package({.pages = {3, 3}, .height_mm = 5})));
  app_fixtures::write_file(tmp / "enc.ofd", as_text(ofd_package({.encrypted = true})));
  app_fixtures::write_file(tmp / "junk.ofd", "junk");
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here does. A command that opened it that way would hang the test, so the kind of file has to
  // be found out without waiting.
  ASSERT_EQ(::mkfifo((tmp / "pipe.ofd").c_str(), 0600), 0);
  {
    // Seeking to the cap and writing one byte makes a file of 4294967296 + 1 bytes that takes up
    // hardly any disk space. The block closes the stream, so the full size is in place before the
    // command looks at it.
    std::ofstream huge(tmp / "huge.ofd", std::ios::binary);  // sparse: one byte past the input cap
    huge.seekp(static_cast<std::streamoff>(limits::kInputFileBytes));
    huge.put('x');
  }
  struct Row {
    const char* what;
    const char* file;
    unsigned page;
    json target;
    std::string error;
  };
  // Index 5 is the first one past a five-page document. In two.ofd, with 3 + 3 pages, index 4
  // falls in the second document: the preview draws pages of the first alone, and the refusal is
  // worded differently with and without a target width.
  const Row rows[] = {
      {"page at the total", "five.ofd", 5, nullptr, "页码超出范围（共 5 页）"},
      {"missing file", "none.ofd", 0, nullptr, "读取失败：No such file or directory"},
      {"encrypted", "enc.ofd", 0, 480u, "加密文档不支持预览：请先解密"},
      {"not a package", "junk.ofd", 0, nullptr, "打开失败：ZIP 容器错误: 找不到中央目录结束记录, 不是 ZIP 文件"},
      {"second document with a target width", "two.ofd", 4, 800u, "页码超出范围"},
      {"second document without one", "two.ofd", 4, nullptr, "渲染失败：页索引 4 不存在"},
      {"a pipe without a writer, at once", "pipe.ofd", 0, nullptr, "读取失败：不是普通文件"},
      {"a device", "/dev/zero", 0, nullptr, "读取失败：不是普通文件"},
      {"a file past the input cap, by its size", "huge.ofd", 0, nullptr,
       "读取失败：文件过大（4294967297 字节，上限 4294967296 字节）"},
  };
  for (const Row& row : rows) {
    // Joining an absolute path replaces the left side, so the row for /dev/zero reaches the device
    // itself and not a name inside the temporary folder.
    EXPECT_EQ(s.call("preview_render", {{"path", (tmp / row.file).string()}, {"page", row.page}, {"targetWidth", row.target}}),
              json::object({{"rejected", row.error}}))
        << row.what;
  }
  // Index 2 is the last page of the first document, so it is drawn, while the total still includes
  // the three pages of the second.
  const json two = s.call("preview_render", {{"path", (tmp / "two.ofd").string()}, {"page", 2u}});
  EXPECT_EQ(two["pages"], 6) << "pages counts every document";
}

// A page whose file is not in the package: the picture of what is left,
// and a warning that names the page.
TEST(PreviewRender, AMissingPageFileIsAWarning) {
  Shell s;
  auto parts = open_zip_package(ofd_package({.pages = {2}, .height_mm = 5}));
  ASSERT_TRUE(parts.has_value());
  // Only the page file is removed. The document still lists the page, so its index remains valid
  // and the gap is found when the page is read.
  remove_part(*parts, "Doc_0/Pages/Page_1/Content.xml");
  auto bytes = write_zip_parts(*parts);
  ASSERT_TRUE(bytes.has_value());
  const fs::path file = s.tmp() / "gone.ofd";
  app_fixtures::write_file(file, as_text(*bytes));
  const json missing = s.call("preview_render", {{"path", file.string()}, {"page", 1u}});
  EXPECT_TRUE(missing.contains("png")) << missing;
  EXPECT_EQ(missing["warnings"], json::array({"第 2 页的页面文件不在包内: /Doc_0/Pages/Page_1/Content.xml"}));
  // The warning belongs to the page that is drawn: page 0 of the same package has none, and the
  // member is then left out instead of being sent as an empty list.
  const json there = s.call("preview_render", {{"path", file.string()}, {"page", 0u}});
  EXPECT_TRUE(there.contains("png")) << there;
  EXPECT_FALSE(there.contains("warnings")) << there;
}

// The preview reads the page file of the page it draws and no other: a
// broken page file elsewhere does not stop it, and entries that all name
// one large page file cost it one page, where the whole read of the OFD/A
// check refuses the package.
TEST(PreviewRender, ReadsOnlyThePageItDraws) {
  Shell s;
  // Makes a sound two-page package and puts the given texts at the given paths. The checks are
  // EXPECT and not ASSERT because a fatal assertion returns without a value, which a lambda that
  // returns text cannot do.
  auto with_parts = [](std::vector<std::pair<std::string, std::string>> changes) {
    auto parts = open_zip_package(ofd_package({.pages = {2}, .height_mm = 5}));
    EXPECT_TRUE(parts.has_value());
    for (const auto& [path, text] : changes) put_part(*parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
    auto bytes = write_zip_parts(*parts);
    EXPECT_TRUE(bytes.has_value());
    return as_text(*bytes);
  };
  // 200 entries of one page file of 200 KiB that costs little to parse.
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::string entries;
  for (int i = 0; i < 200; ++i) entries += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_0/Content.xml\"/>", i + 1);
  const std::string head = "<ofd:Page " + ns + "><!--", tail = "--><ofd:Content/></ofd:Page>";
  // The comment filler brings the file to exactly 200 << 10 = 204800 bytes, the head and tail
  // included. The sums in the refusal below depend on this size.
  const std::string page_file = head + std::string((200 << 10) - head.size() - tail.size(), 'x') + tail;
  const fs::path broken = s.tmp() / "broken.ofd", shared = s.tmp() / "shared.ofd";
  // The text is well-formed XML with the wrong root element, so the page is refused for its
  // structure and not for a parse error.
  app_fixtures::write_file(broken, with_parts({{"Doc_0/Pages/Page_1/Content.xml", "<ofd:Content " + ns + "/>"}}));
  app_fixtures::write_file(
      shared, with_parts({{"Doc_0/Document.xml",
                           "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea>"
                           "<ofd:PhysicalBox>0 0 210 5</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>" +
                               entries + "</ofd:Pages></ofd:Document>"},
                          {"Doc_0/Pages/Page_0/Content.xml", page_file}}));
  struct Row {
    const char* what;
    fs::path file;
    unsigned page;
    int pages;          // 0: refused with `error`
    std::string error;
  };
  const Row rows[] = {
      {"a page beside a broken page file", broken, 0, 2, ""},
      {"the broken page file itself", broken, 1, 0,
       "打开失败：非法的 OFD 包结构: /Doc_0/Pages/Page_1/Content.xml 根元素应为 <Page>，实际为 <Content>"},
      {"the first of many entries naming one large page file", shared, 0, 200, ""},
  };
  for (const Row& row : rows) {
    const json result = s.call("preview_render", {{"path", row.file.string()}, {"page", row.page}});
    if (row.pages == 0) {
      EXPECT_EQ(result, json::object({{"rejected", row.error}})) << row.what;
      continue;
    }
    EXPECT_EQ(result["pages"], row.pages) << row.what << ": " << result;
    EXPECT_TRUE(result.contains("png")) << row.what;
  }
  // The first reading of the shared page file is not counted as a repeat: 199 further entries of
  // 200 KiB make the 39800 KiB in the message, above the limit of 32 MiB, or 32768 KiB.
  EXPECT_EQ(s.call("ofda_check_file", {{"path", shared.string()}}),
            json::object({{"rejected", "打开失败：非法的 OFD 包结构: 重复列出的页面文件超过上限 32 MiB（读到 "
                                       "/Doc_0/Document.xml 时共 39800 KiB）"}}));
}

// ---- OFD/A check ----

TEST(OfdaCheckFile, AnswersTheReport) {
  Shell s;
  const fs::path tmp = s.tmp().path();
  app_fixtures::write_file(tmp / "a.ofd", as_text(ofd_package({})));
  app_fixtures::write_file(tmp / "two.ofd", as_text(ofd_package({.pages = {1, 1}})));
  const std::string path = (tmp / "a.ofd").string();

  // A missing font is reported beside the rules and does not make the file fail: both rules pass
  // and isCompliant stays true.
  s.fakes.ofda->before = FakeOfda::report(true, {"宋体"});
  const Answer all_pass = s.shell.call("ofda_check_file", CallPayload(json{{"path", path}}));
  EXPECT_EQ(all_pass, (Answer{true, R"({"isCompliant":true,"items":[{"detail":"","passed":true,"rule":"R1"},)"
                                     R"({"detail":"","passed":true,"rule":"R2"}],"missingFonts":["宋体"]})"}));
  // The fake's counter goes back to zero together with the new report, so the second call starts
  // from the same state as the first.
  s.fakes.ofda->checks = 0;
  s.fakes.ofda->before = FakeOfda::report(false);
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "two.ofd").string()}})["isCompliant"], false)
      << "one failed item; two documents are checked, not refused";
}

TEST(OfdaCheckFile, Refusals) {
  Shell s;
  const fs::path tmp = s.tmp().path();
  app_fixtures::write_file(tmp / "enc.ofd", as_text(ofd_package({.encrypted = true})));
  app_fixtures::write_file(tmp / "empty.ofd", "");
  app_fixtures::write_file(tmp / "a.ofd", as_text(ofd_package({})));
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "enc.ofd").string()}}),
            json::object({{"rejected", "加密文档：请先解密后再检测"}}));
  // This has to stand before the calls on other files, which could raise the counter. Zero shows
  // that the encryption was noticed before the checker was asked.
  EXPECT_EQ(s.fakes.ofda->checks, 0) << "an encrypted package is not opened";
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "empty.ofd").string()}}),
            json::object({{"rejected", "打开失败：ZIP 容器错误: 找不到中央目录结束记录, 不是 ZIP 文件"}}));
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "none.ofd").string()}}),
            json::object({{"rejected", "读取失败：No such file or directory"}}));
  // The file itself is sound here and the checker returns the error, so the prefix speaks of a
  // failed check and not of a failed read or open.
  s.fakes.ofda->before = std::unexpected(ofd_error(OfdErrorKind::Parse, "x"));
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "a.ofd").string()}}),
            json::object({{"rejected", "检测失败：数据解析错误: x"}}));

  // This comes last because the checker stays gone for the rest of the test. A build without the
  // feature must answer with a refusal and not use the null pointer.
  s.services->ofda = nullptr;
  EXPECT_EQ(s.call("ofda_check_file", {{"path", (tmp / "a.ofd").string()}}),
            json::object({{"rejected", "此版本尚未提供OFD/A 检测功能"}}));
}

// ---- the batch commands ----

TEST(BatchCommands, StartAndCancelThroughTheTable) {
  Shell s;
  const fs::path in = s.tmp() / "a.ofd";
  app_fixtures::write_file(in, as_text(ofd_package({})));
  const json cfg{{"mode", "ofd2pdf"}, {"files", {in.string()}}, {"outDir", (s.tmp() / "out").string()}};
  const json id = s.call("start_batch", {{"cfg", cfg}});
  ASSERT_TRUE(id.is_string()) << id;
  // The command answers with the job's id while the work goes on elsewhere, so the test waits
  // until no job is current, for at most about 2000 * 5 ms = 10 s. The lock is released before
  // each sleep; holding it would keep the job from clearing its own entry.
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(s.shell.state().job.mutex);
      if (!s.shell.state().job.current) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto events = s.shell.sink().events();
  // A fatal check, because the lines below index both events. One file gives one batch-file event
  // followed by the closing batch-done, and both carry the id that start_batch answered.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].starts_with(R"(batch-file {"jobId":)" + id.dump())) << events[0];
  EXPECT_NE(events[0].find(R"("status":"ok")"), std::string::npos) << events[0];
  EXPECT_TRUE(events[1].starts_with(R"(batch-done {"jobId":)" + id.dump() + R"(,"ok":1,"fail":0)")) << events[1];
  EXPECT_EQ(app_fixtures::read_file(s.tmp() / "out/a.pdf"), "%PDF");

  EXPECT_EQ(s.call("cancel_batch", json::object()),
            json::object({{"rejected", "invalid args `jobId` for command `cancel_batch`: command cancel_batch "
                                       "missing required key jobId"}}));
  // The batch has ended by now, so there is nothing to cancel. The call before it is refused
  // earlier, for its missing argument, without regard to any job.
  EXPECT_EQ(s.call("cancel_batch", {{"jobId", "x"}}), json::object({{"rejected", "当前没有进行中的任务"}}));
  // The file list and the output folder are empty as well, yet the answer is about the mode, so
  // the mode is checked ahead of them.
  EXPECT_EQ(s.call("start_batch", {{"cfg", {{"mode", "pdf"}, {"files", json::array()}, {"outDir", ""}}}}),
            json::object({{"rejected", "未知模式：pdf（支持 ofd2pdf / pdf2ofd / ofda / meta）"}}));
}

}  // namespace
}  // namespace ofd::app::file_commands_test
