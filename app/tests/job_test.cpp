// The per-file job over service doubles: every refusal and message of each
// mode, what each conversion is asked, the OFD/A choice between conversion
// and repair, the metadata warnings, the text settings, and that a failed
// job never leaves a damaged file where the output or the input was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <fmt/format.h>

#include "app/job/process_file.h"
#include "app/tests/app_fixtures.h"
#include "app/tests/job_doubles.h"
#include "app/tests/ofd_fixtures.h"
#include "archive/check/check_ofda.h"
#include "core/document/package_reader.h"
#include "testsupport/test_pdf_builder.h"

namespace ofd::app::job_test {
namespace {

using app_fixtures::PrintTo;
using app_job_doubles::FakeOfda;
using app_job_doubles::FakeServices;
using app_ofd_fixtures::as_text;
using app_ofd_fixtures::ofd_package;
using app_ofd_fixtures::PackageSpec;
namespace fs = std::filesystem;

// One job run in a fresh folder: the input "in.ofd" holds `input` (none:
// no file), the output is "out/x.pdf" or "out/x.ofd".
struct Env {
  // Each Env has its own folder, so tests and rows cannot see each other's files.
  app_fixtures::TempDir tmp;
  FakeServices fakes;
  // The mode text stays "ofd2pdf" whichever mode is run: the mode handed to process_file is the
  // one that decides.
  JobConfig job{.mode = "ofd2pdf", .files = {}, .out_dir = ""};
  std::optional<std::string> input = as_text(ofd_package({}));
  std::string output_name = "x.out";
  // False leaves the folder uncreated, so that the write fails after a conversion that went well.
  bool output_folder = true;
  // Built from `fakes`, which therefore has to stay declared above it. Answers set on the fakes
  // later still take effect, as the objects are shared; a change of `with_font` needs the services
  // built again.
  std::shared_ptr<JobServices> services = fakes.services();

  // May be called again on one Env: the input is written anew, while an existing output folder and
  // the files a test put there stay. With `input` empty nothing is written, so whatever already
  // stands at "in.ofd" is what the job meets.
  JobResult run(JobMode mode) {
    const fs::path in = tmp / "in.ofd";
    if (input) app_fixtures::write_file(in, *input);
    if (output_folder) fs::create_directories(tmp / "out");
    // The null argument means no font index; the repair test relies on it to see that no font is
    // found.
    return process_file(in.string(), (tmp / "out" / output_name).string(), job, mode, nullptr,
                        *services);
  }
};

// A row starts from a default Env and `arrange` makes only the changes that lead to the refusal.
// The status is "fail" except for a signed file that is left alone, which is a "skip".
struct RefusalCase {
  const char* what;
  JobMode mode;
  std::function<void(Env&)> arrange;
  const char* status;
  const char* error;
};

class JobRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(JobRefusal, EndsEarlyWithTheMessageAndWritesNothing) {
  Env env;
  GetParam().arrange(env);
  const JobResult result = env.run(GetParam().mode);
  // Early is the result of a job that ended without output. The ASSERT keeps std::get from
  // throwing when the job produced something after all.
  ASSERT_TRUE(std::holds_alternative<Early>(result));
  EXPECT_EQ(std::get<Early>(result).status, GetParam().status);
  EXPECT_EQ(std::get<Early>(result).error, GetParam().error);
  EXPECT_FALSE(fs::exists(env.tmp / "out" / env.output_name));
  // One row leaves the folder uncreated, and is_empty throws on a path that does not exist.
  if (fs::exists(env.tmp / "out")) {
    EXPECT_TRUE(fs::is_empty(env.tmp / "out")) << "no temporary file is left";
  }
}

// For the row where the default Env is already the refusal: the meta mode without a patch.
void none(Env&) {}
// The bytes are captured by value because the row is run long after this call has returned.
auto input(std::string bytes) {
  return [bytes](Env& e) { e.input = bytes; };
}
// The package is built when the row runs, not when the table is made.
auto package(PackageSpec spec) {
  return [spec](Env& e) { e.input = as_text(ofd_package(spec)); };
}
// Applies both changes in the order given, so the second sees, and may override, what the first
// has set.
auto with(std::function<void(Env&)> first, std::function<void(Env&)> second) {
  return [first, second](Env& e) {
    first(e);
    second(e);
  };
}
// A plain function rather than a maker of one, so it is passed by name wherever a row needs a
// patch.
void meta_patch(Env& e) { e.job.meta_patch = nlohmann::json::object({{"title", "t"}}); }

// Several rows make two refusals possible at once and so pin the order of the checks. An empty
// input with no pdf2ofd service gives the empty-file text, so the input is looked at before the
// service. An encrypted package in the meta mode has no patch either, yet the encryption is what
// gets reported. Moving a check in the job changes which message the user sees and shows up here.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobRefusal,
    testing::Values(
        RefusalCase{"missing input", JobMode::Ofd2Pdf, [](Env& e) { e.input.reset(); }, "fail",
                    "读取失败：No such file or directory"},
        RefusalCase{"a pipe in the input's place, refused at once", JobMode::Ofda,
                    [](Env& e) {
                      // With the input left in place, `run` would open the pipe for writing and
                      // block, there being no reader. An ordinary open for reading would block as
                      // well, so a job that did not look at the file type first would hang instead
                      // of failing.
                      e.input.reset();
                      ASSERT_EQ(::mkfifo((e.tmp / "in.ofd").c_str(), 0600), 0);
                    },
                    "fail", "读取失败：不是普通文件"},
        RefusalCase{"empty input, ofd2pdf", JobMode::Ofd2Pdf, input(""), "fail", "文件为空"},
        RefusalCase{"empty input, pdf2ofd, before the service check", JobMode::Pdf2Ofd,
                    with(input(""), [](Env& e) { e.services->pdf2ofd = nullptr; }), "fail", "文件为空"},
        RefusalCase{"empty input, ofda, before the encryption check", JobMode::Ofda, input(""), "fail",
                    "文件为空"},
        RefusalCase{"empty input, meta", JobMode::Meta, input(""), "fail", "文件为空"},
        RefusalCase{"pages that are no list, shown as sent", JobMode::Ofd2Pdf,
                    [](Env& e) { e.job.pages = " abc"; }, "fail", "页范围格式非法： abc"},
        RefusalCase{"reversed range in pdf2ofd", JobMode::Pdf2Ofd, [](Env& e) { e.job.pages = "5-3"; },
                    "fail", "页范围格式非法：5-3"},
        RefusalCase{"no fallback font, ofd2pdf", JobMode::Ofd2Pdf,
                    [](Env& e) { e.services = (e.fakes.with_font = false, e.fakes.services()); }, "fail",
                    "未找到系统回退字体（宋体等），非嵌入字体文本可能缺字"},
        RefusalCase{"no fallback font, pdf2ofd", JobMode::Pdf2Ofd,
                    [](Env& e) { e.services = (e.fakes.with_font = false, e.fakes.services()); }, "fail",
                    "未找到系统回退字体（宋体等），非嵌入字体文本可能缺字"},
        RefusalCase{"conversion error", JobMode::Ofd2Pdf,
                    [](Env& e) { e.fakes.ofd2pdf->result = std::unexpected("OFD 读取失败: 坏包"); },
                    "fail", "转换失败：OFD 读取失败: 坏包"},
        RefusalCase{"pdf2ofd conversion error", JobMode::Pdf2Ofd,
                    [](Env& e) { e.fakes.pdf2ofd->result = std::unexpected("PDF 解析失败: x"); },
                    "fail", "转换失败：PDF 解析失败: x"},
        RefusalCase{"output folder missing, after a good conversion", JobMode::Ofd2Pdf,
                    [](Env& e) { e.output_folder = false; }, "fail",
                    "写出失败：No such file or directory"},
        RefusalCase{"pdf2ofd not in this build", JobMode::Pdf2Ofd,
                    [](Env& e) { e.services->pdf2ofd = nullptr; }, "fail", "此版本尚未提供PDF→OFD功能"},
        RefusalCase{"ofda not in this build", JobMode::Ofda, [](Env& e) { e.services->ofda = nullptr; },
                    "fail", "此版本尚未提供OFD→OFD/A功能"},
        RefusalCase{"meta not in this build", JobMode::Meta, [](Env& e) { e.services->meta = nullptr; },
                    "fail", "此版本尚未提供元数据编辑功能"},
        RefusalCase{"ofda: encrypted, before opening", JobMode::Ofda, package({.encrypted = true}),
                    "fail", "加密文档不支持归档处理：请先解密后再转换"},
        RefusalCase{"ofda: not a package", JobMode::Ofda, input("not a zip"), "fail",
                    "打开失败：ZIP 容器错误: 找不到中央目录结束记录, 不是 ZIP 文件"},
        RefusalCase{"ofda: two documents", JobMode::Ofda, package({.pages = {1, 2}}), "fail",
                    "多文档包（DocBody 2 个）不支持归档：请先拆分/合并为单文档"},
        RefusalCase{"ofda: the check fails", JobMode::Ofda,
                    [](Env& e) {
                      // The message is built in three layers: the job's own words, the text for
                      // the kind of error, and the detail "x".
                      e.fakes.ofda->before = std::unexpected(ofd_error(OfdErrorKind::Parse, "x"));
                    },
                    "fail", "合规检测失败：数据解析错误: x"},
        RefusalCase{"ofda: the conversion fails", JobMode::Ofda,
                    [](Env& e) { e.fakes.ofda->convert_ok = false; }, "fail",
                    "OFD/A 转换失败：非法的 OFD 包结构: conv"},
        RefusalCase{"ofda: the repair fails", JobMode::Ofda,
                    [](Env& e) {
                      // The default report passes and would lead to conversion, so it has to fail
                      // here for the repair to be reached at all.
                      e.fakes.ofda->before = FakeOfda::report(false);
                      e.fakes.ofda->repair_ok = false;
                    },
                    "fail", "修复失败：非法的 OFD 包结构: rep"},
        RefusalCase{"meta: encrypted, before the patch check", JobMode::Meta, package({.encrypted = true}),
                    "fail", "加密文档不支持元数据编辑：请先解密后再处理"},
        RefusalCase{"meta: no patch", JobMode::Meta, none, "fail",
                    "未配置元数据补丁（请先在选项区填写要修改的字段）"},
        RefusalCase{"meta: not a package", JobMode::Meta, with(input("PK junk"), meta_patch), "fail",
                    "打开失败：ZIP 容器错误: 找不到中央目录结束记录, 不是 ZIP 文件"},
        RefusalCase{"meta: signed, not forced", JobMode::Meta,
                    with(package({.signed_first = true}), meta_patch), "skip",
                    "已签名文档：修改元数据将使原签名失效（如需包含请在选项中勾选）"},
        RefusalCase{"meta: the patch is refused", JobMode::Meta,
                    with(meta_patch, [](Env& e) { e.fakes.meta->ok = false; }), "fail",
                    "元数据补丁非法：非法的 OFD 包结构: 日期无效"}));

// Both flags come from the single check of the input. The fake's `after` report passes, so a
// second check would turn the noncompliant case into {false, true} instead of {false, false}. A
// compliant signed file is skipped as well: the signature counts before the choice between
// conversion and repair.
TEST(Job, SignedPackageIsSkippedInOfdaWithTheBeforeCheckTwice) {
  for (const bool compliant : {true, false}) {
    Env env;
    env.input = as_text(ofd_package({.signed_first = true}));
    env.fakes.ofda->before = FakeOfda::report(compliant, {"宋体"});
    const JobResult result = env.run(JobMode::Ofda);
    EXPECT_EQ(result, JobResult(Early{"skip", "已签名文档：修复将使原签名失效（如需强制修复请在选项中勾选）",
                                      OfdaOutcome{compliant, compliant, {"宋体"}, {"skipped-signed"}}}));
  }
}

TEST(Job, CompliantUnsignedPackageIsConvertedNotRepaired) {
  Env env;
  // A passing report can still name a missing font, and the outcome has to carry it on.
  env.fakes.ofda->before = FakeOfda::report(true, {"楷体"});
  const JobResult result = env.run(JobMode::Ofda);
  EXPECT_EQ(result, JobResult(Produced{{}, OfdaOutcome{true, true, {"楷体"}, {"doctype-set"}}, 0}));
  EXPECT_EQ(env.fakes.ofda->conversions, 1);
  EXPECT_TRUE(env.fakes.ofda->repair_options.empty());
  EXPECT_EQ(env.fakes.ofda->checks, 1) << "the converted output is not checked again";
  // The file is read back from disk, so the doc type is proved for the written package and not
  // just for the one in memory.
  const std::string out = app_fixtures::read_file(env.tmp / "out/x.out");
  auto reread = read_package(std::vector<std::uint8_t>(out.begin(), out.end()));
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(reread->doc_type, "OFD-A");
}

TEST(Job, RepairListsWarningsActionsAndCountThenTheAfterCheck) {
  // `after_opens` false makes the second check return an error; `after_passes` then plays no part.
  struct Row {
    const char* what;
    bool after_passes;
    bool after_opens;
  };
  for (const Row row : {Row{"after check passes", true, true}, Row{"after check fails", false, true},
                        Row{"after check errs", true, false}}) {
    SCOPED_TRACE(row.what);
    Env env;
    env.fakes.ofda->before = FakeOfda::report(false, {"宋体"});
    // One arm names the result type so that the other, a bare std::unexpected, can convert to it.
    env.fakes.ofda->after = row.after_opens
                                ? ofd::OfdResult<ComplianceReport>(FakeOfda::report(row.after_passes, {"黑体"}))
                                : std::unexpected(ofd_error(OfdErrorKind::Parse, "x"));
    env.fakes.ofda->warnings = {"字体已替换"};
    env.fakes.ofda->actions = {{"embed-font", "F1", "d"}, {"fix-image", "I2", ""}, {"doc-id", "DocID", ""}};
    // Turned off against its default, to show that the repair options follow the job.
    env.job.embed_fonts = false;
    const JobResult result = env.run(JobMode::Ofda);
    // The repair's own warnings come first, then one line for each action, then the count. An
    // action is shown as its kind and target without the detail: {"embed-font", "F1", "d"} becomes
    // "embed-font:F1", and three actions give "修复动作 3 项".
    std::vector<std::string> warnings = {"字体已替换", "embed-font:F1", "fix-image:I2", "doc-id:DocID",
                                         "修复动作 3 项"};
    // A check that errs counts as not compliant. In the third row `after_passes` is true, yet the
    // flag is false and the closing warning is added; the job still counts as produced.
    const bool after = row.after_passes && row.after_opens;
    if (!after) warnings.push_back("警告：修复后仍未完全合规（缺字体等项见检测报告）");
    // The list comes from the second check, so 黑体 replaces the 宋体 found before the repair. When
    // that check errs the list is empty and does not fall back to the earlier one.
    const std::vector<std::string> missing = row.after_opens ? std::vector<std::string>{"黑体"}
                                                             : std::vector<std::string>{};
    // The last value is the page count, which this mode leaves at 0.
    EXPECT_EQ(result, JobResult(Produced{warnings,
                                         OfdaOutcome{false, after, missing,
                                                     {"embed-font:F1", "fix-image:I2", "doc-id:DocID"}},
                                         0}));
    ASSERT_EQ(env.fakes.ofda->repair_options.size(), 1u);
    const RepairOptions& options = env.fakes.ofda->repair_options[0];
    EXPECT_FALSE(options.embed_fonts);
    EXPECT_TRUE(options.fix_images);
    EXPECT_FALSE(options.strip_signature);
    EXPECT_TRUE(options.record_repair_info);
    EXPECT_TRUE(options.fallback_font);
    EXPECT_FALSE(env.fakes.ofda->resolver_found) << "no font index finds no font";
  }
}

// The `before` report passes by default, and without the force this signed file would be skipped.
// Forcing leads to the repair and not the conversion, since removing the signature is a repair
// option. A font that cannot be found does not end this mode, unlike the two PDF modes; the repair
// is simply handed none.
TEST(Job, ForcedSignedPackageIsRepairedEvenWhenCompliantAndWithoutFallbackFont) {
  Env env;
  env.input = as_text(ofd_package({.signed_first = true}));
  env.job.force_repair_signed = true;
  // The comma operator sets the flag first, which matters because `services()` copies it.
  env.services = (env.fakes.with_font = false, env.fakes.services());
  const JobResult result = env.run(JobMode::Ofda);
  ASSERT_TRUE(std::holds_alternative<Produced>(result));
  ASSERT_EQ(env.fakes.ofda->repair_options.size(), 1u);
  EXPECT_TRUE(env.fakes.ofda->repair_options[0].strip_signature);
  EXPECT_FALSE(env.fakes.ofda->repair_options[0].fallback_font);
  EXPECT_EQ(env.fakes.ofda->conversions, 0);
}

// The fake's answer decides the warnings, while the patch it received shows what the job made of
// the user's text.
TEST(Job, MetaWarningsAndTrimmedPatch) {
  struct Row {
    const char* what;
    MetaPatchOutcome outcome;
    std::vector<std::string> warnings;
  };
  // The first line gives the number of changed fields and their names joined by commas; with none
  // it ends at the colon. The signature and several-document lines follow it in that order, each
  // only when it applies.
  const Row rows[] = {
      {"two changes", {{"Title", "ModDate"}, 1, false}, {"变更 2 项：Title,ModDate"}},
      {"nothing changed", {{}, 1, false}, {"变更 0 项："}},
      {"signed input, several documents",
       {{"Author"}, 3, true},
       {"变更 1 项：Author", "原文档含电子签章：修改后既有签名已失效，如需保持有效请重新签名",
        "多文档包（3 个）：仅更新了首个文档的元数据"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Env env;
    env.job.meta_patch = nlohmann::json::parse(R"({"title":"  报告 ","author":"\u3000","keywords":null,"autoModDate":false})");
    env.fakes.meta->outcome = row.outcome;
    EXPECT_EQ(env.run(JobMode::Meta), JobResult(Produced{row.warnings, std::nullopt, 0}));
    ASSERT_EQ(env.fakes.meta->patches.size(), 1u);
    EXPECT_EQ(env.fakes.meta->patches[0],
              nlohmann::json::parse(R"({"title":"报告","author":null,"keywords":null,"autoModDate":false})"));
  }
}

// Of the thirteen positions the first eleven are texts: they are trimmed, and a blank one becomes
// null rather than being removed, since removal would shift the later positions. The pair list
// keeps its inner spaces (" v "), and the flag is untouched.
TEST(Job, TrimmedPatchInArrayFormTrimsByPosition) {
  const auto patch = nlohmann::json::parse(R"([" a ", " ", null, "c", "d", "e", "f", "g", "h", " 2024-01-01 ", "", [["k"," v "]], true])");
  EXPECT_EQ(trimmed_meta_patch(patch),
            nlohmann::json::parse(R"(["a", null, null, "c", "d", "e", "f", "g", "h", "2024-01-01", null, [["k"," v "]], true])"));
}

// Each row runs both PDF modes on the same job, because one text setting means different things to
// them. "embed" is code 0 for ofd2pdf but EmbedOnly for pdf2ofd; "outline-only" is code 0 for the
// first and OutlineOnly for the second. "  Outline " shows that spaces and case do not matter.
// "1-5,8" becomes {1,5} and {8,8}, and an empty text gives no ranges at all.
TEST(Job, ConversionRequestsFollowTheJob) {
  struct Row {
    const char* what;
    const char* text_mode;
    const char* pages;
    bool annotations;
    std::uint8_t text_mode_code;
    FontMode font_mode;
    std::optional<PageRanges> ranges;
  };
  const Row rows[] = {
      {"defaults", "", "", true, 0, FontMode::Auto, std::nullopt},
      {"Outline with spaces", "  Outline ", "1-5,8", false, 1, FontMode::OutlineOnly,
       PageRanges{{1, 5}, {8, 8}}},
      {"embed keeps real text in ofd2pdf", "embed", "", true, 0, FontMode::EmbedOnly, std::nullopt},
      {"outline-only is no ofd2pdf word", "outline-only", "2", true, 0, FontMode::OutlineOnly,
       PageRanges{{2, 2}}},
      {"real keeps Auto in pdf2ofd", "real", "", true, 0, FontMode::Auto, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Env env;
    env.job.text_mode = row.text_mode;
    env.job.pages = row.pages;
    env.job.include_annotations = row.annotations;
    // The warnings and the 3 pages are the fake's defaults, handed on unchanged.
    EXPECT_EQ(env.run(JobMode::Ofd2Pdf), JobResult(Produced{{"w1", "w2"}, std::nullopt, 3}));
    EXPECT_EQ(app_fixtures::read_file(env.tmp / "out/x.out"), "%PDF");
    ASSERT_EQ(env.fakes.ofd2pdf->requests.size(), 1u);
    const ofd2pdf::Ofd2PdfOptions& r = env.fakes.ofd2pdf->requests[0];
    EXPECT_EQ(r.text_mode, row.text_mode_code);
    EXPECT_EQ(r.page_ranges, row.ranges);
    EXPECT_EQ(r.include_annotations, row.annotations);
    ASSERT_TRUE(r.fallback_font);
    EXPECT_EQ(*r.fallback_font, (Bytes{'F', 'O', 'N', 'T'}));
    // The converter gets the file's bytes exactly as they lie on disk.
    EXPECT_EQ(as_text(env.fakes.ofd2pdf->inputs[0]), *env.input);

    // Overwriting is off, so with the first output still in place the second run would end as a
    // skip.
    fs::remove(env.tmp / "out/x.out");  // a name the batch would hand over free
    ASSERT_TRUE(std::holds_alternative<Produced>(env.run(JobMode::Pdf2Ofd)));
    ASSERT_EQ(env.fakes.pdf2ofd->requests.size(), 1u);
    const Pdf2OfdOptions& o = env.fakes.pdf2ofd->requests[0];
    EXPECT_EQ(o.font_mode, row.font_mode);
    EXPECT_EQ(o.page_ranges, row.ranges);
    EXPECT_EQ(o.include_annotations, row.annotations);
    // The job has no field for outlines or attachments, so both are asked for whatever the row
    // says.
    EXPECT_TRUE(o.include_outlines);
    EXPECT_TRUE(o.include_attachments);
    EXPECT_FALSE(o.password);
    EXPECT_TRUE(o.cjk_fonts.empty());
    ASSERT_TRUE(o.fallback_font);
    EXPECT_EQ(*o.fallback_font, (Bytes{'F', 'O', 'N', 'T'}));
  }
}

// A warning is written as "[kind] place: text". Without a page number the place is 文档, and page 3
// gives 第3页. The order is that of the report, so the list is not sorted by page.
TEST(Job, Pdf2OfdWarningsAreFormattedInReportOrder) {
  Env env;
  env.fakes.pdf2ofd->result = app_job_doubles::FakePdf2Ofd::output(
      {'P', 'K'},
      {{std::nullopt, "跳过对象", WarningKind::SkippedObject}, {3, "无 ToUnicode", WarningKind::NoToUnicode}},
      7);
  EXPECT_EQ(env.run(JobMode::Pdf2Ofd),
            JobResult(Produced{{"[SkippedObject] 文档: 跳过对象", "[NoToUnicode] 第3页: 无 ToUnicode"},
                               std::nullopt,
                               7}));
}

// The output can name the input itself (modes ofda and meta with the
// input's folder as output folder and overwrite): a failure keeps the
// input whole, a success replaces it only with a complete file.
TEST(Job, OutputInPlaceOfTheInputIsReplacedOnlyWhenComplete) {
  // The loop covers both ends of a repair whose output path is its own input.
  for (const bool repair_ok : {false, true}) {
    SCOPED_TRACE(repair_ok ? "repair succeeds" : "repair fails");
    app_fixtures::TempDir tmp;
    FakeServices fakes;
    // The failing report sends the job to the repair, the step that `repair_ok` then lets succeed
    // or fail.
    fakes.ofda->before = FakeOfda::report(false);
    fakes.ofda->repair_ok = repair_ok;
    const std::string original = as_text(ofd_package({}));
    const fs::path file = tmp / "a.ofd";
    app_fixtures::write_file(file, original);
    // Overwriting is needed here: without it the input itself would be the file in the way, and
    // the job would be skipped before replacing anything.
    const JobConfig job{.mode = "ofda", .files = {file.string()}, .out_dir = tmp.path().string(), .overwrite = true};
    const JobResult result = process_file(file.string(), file.string(), job, JobMode::Ofda, nullptr, *fakes.services());
    EXPECT_EQ(std::holds_alternative<Produced>(result), repair_ok);
    const std::string now = app_fixtures::read_file(file);
    // Reading the file back as a package rules out a cut-off write, which a mere check that the
    // file exists would not notice.
    auto reread = read_package(std::vector<std::uint8_t>(now.begin(), now.end()));
    EXPECT_TRUE(reread.has_value()) << "the file is a whole package either way";
    if (!repair_ok) {
      EXPECT_EQ(now, original);
    }
    // The single entry is the file itself, so anything the job wrote beside it must be gone by
    // now, after a failure too.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
  }
}

// The same in place with this build's own OFD/A engine: a plain package is
// repaired into a compliant one; a signed one (not forced) and one with two
// documents leave the input byte for byte.
TEST(Job, LinkedOfdaRepairsInPlaceOrKeepsTheInputWhole) {
  struct Row {
    const char* what;
    PackageSpec spec;
    const char* status;  // "ok" for Produced
  };
  // The first row takes the default package, and {1, 1} makes two documents of one page each.
  for (const Row& row : {Row{"plain package repaired", {}, "ok"},
                         Row{"signed, not forced: skipped", {.signed_first = true}, "skip"},
                         Row{"two documents: refused", {.pages = {1, 1}}, "fail"}}) {
    SCOPED_TRACE(row.what);
    app_fixtures::TempDir tmp;
    const std::string original = as_text(ofd_package(row.spec));
    const fs::path file = tmp / "a.ofd";
    app_fixtures::write_file(file, original);
    const JobConfig job{.mode = "ofda", .files = {file.string()}, .out_dir = tmp.path().string(), .overwrite = true};
    const JobResult result =
        process_file(file.string(), file.string(), job, JobMode::Ofda, nullptr, *production_job_services());
    const std::string now = app_fixtures::read_file(file);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
    // The string_view makes this a comparison of text; two char pointers would be compared by
    // address.
    if (std::string_view(row.status) != "ok") {
      ASSERT_TRUE(std::holds_alternative<Early>(result));
      EXPECT_EQ(std::get<Early>(result).status, row.status);
      EXPECT_EQ(now, original);
      // The checks that follow need a Produced result, so a row that kept its input ends here.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Produced>(result));
    const std::optional<OfdaOutcome>& outcome = std::get<Produced>(result).ofda;
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->before_compliant) << "the fixture's DocType is plain OFD";
    EXPECT_TRUE(outcome->after_compliant);
    // A repair names the changed file after the kind, unlike the bare "doctype-set" of a
    // conversion. This shows that the linked engine took the repair path.
    EXPECT_NE(std::ranges::find(outcome->actions, "doctype-set:OFD.xml"), outcome->actions.end())
        << testing::PrintToString(outcome->actions);
    auto reread = read_package(std::vector<std::uint8_t>(now.begin(), now.end()));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->doc_type, "OFD-A");
    // The written file is checked again here, so compliance does not rest on the flag the job
    // itself reported.
    EXPECT_TRUE(report_is_compliant(archive::check_ofda(*reread)));
  }
}

// The meta mode with this build's own metadata library: the title is set
// in place; an unsigned-only run skips a signed file and leaves it whole.
TEST(Job, LinkedMetaPatchesInPlaceOrKeepsTheInputWhole) {
  for (const bool signed_file : {false, true}) {
    SCOPED_TRACE(signed_file ? "signed" : "unsigned");
    app_fixtures::TempDir tmp;
    const std::string original = as_text(ofd_package({.signed_first = signed_file}));
    const fs::path file = tmp / "a.ofd";
    app_fixtures::write_file(file, original);
    // The force flag keeps its default of false, which is what makes the signed file a skip.
    const JobConfig job{.mode = "meta",
                        .files = {file.string()},
                        .out_dir = tmp.path().string(),
                        .overwrite = true,
                        .meta_patch = nlohmann::json{{"title", "新标题"}}};
    const JobResult result =
        process_file(file.string(), file.string(), job, JobMode::Meta, nullptr, *production_job_services());
    const std::string now = app_fixtures::read_file(file);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
    if (signed_file) {
      ASSERT_TRUE(std::holds_alternative<Early>(result));
      EXPECT_EQ(std::get<Early>(result).status, "skip");
      EXPECT_EQ(now, original);
      continue;
    }
    // The Early is read only when the assertion fails, and then it is what the result holds.
    ASSERT_TRUE(std::holds_alternative<Produced>(result)) << std::get<Early>(result).error;
    auto reread = read_package(std::vector<std::uint8_t>(now.begin(), now.end()));
    ASSERT_TRUE(reread.has_value());
    // `at` throws if the package has no body, so the plain index two lines down is within bounds.
    ASSERT_TRUE(reread->bodies.at(0).doc_info.has_value());
    EXPECT_EQ(reread->bodies[0].doc_info->title, "新标题");
  }
}

// The job's own write: a file that stands under the output's name when the
// output is ready (one that appeared while the job ran) is kept without
// overwriting, in every mode's write path (ofda converting and repairing),
// and replaced with it.
TEST(Job, AFileUnderTheOutputsNameIsReplacedOnlyWhenOverwriting) {
  // `arrange` sets up what a mode needs to get as far as its write; otherwise a refusal would come
  // first and the file in the way would never matter.
  struct Row {
    const char* what;
    JobMode mode;
    std::function<void(Env&)> arrange;
  };
  // OFD/A appears twice because the first report chooses between two paths, and each of them must
  // respect an existing file.
  const Row rows[] = {
      {"ofd2pdf", JobMode::Ofd2Pdf, [](Env&) {}},
      {"pdf2ofd", JobMode::Pdf2Ofd, [](Env&) {}},
      {"ofda converting", JobMode::Ofda, [](Env& e) { e.fakes.ofda->before = FakeOfda::report(true); }},
      {"ofda repairing", JobMode::Ofda, [](Env& e) { e.fakes.ofda->before = FakeOfda::report(false); }},
      {"meta", JobMode::Meta, meta_patch},
  };
  for (const Row& row : rows) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, overwrite {}", row.what, overwrite));
      Env env;
      row.arrange(env);
      env.job.overwrite = overwrite;
      // Made before `run`, which leaves an existing folder and its contents alone. The file thus
      // stands in for one that turned up before the output was ready.
      fs::create_directories(env.tmp / "out");
      app_fixtures::write_file(env.tmp / "out/x.out", "mine");
      const JobResult result = env.run(row.mode);
      EXPECT_EQ(std::distance(fs::directory_iterator(env.tmp / "out"), fs::directory_iterator()), 1)
          << "no temporary file is left";
      if (overwrite) {
        EXPECT_TRUE(std::holds_alternative<Produced>(result));
        // The modes write different bytes, so it is enough that the old content is gone.
        EXPECT_NE(app_fixtures::read_file(env.tmp / "out/x.out"), "mine");
        continue;
      }
      // A skip and not a failure, with no OFD/A outcome attached even in the two ofda rows,
      // although their check was made.
      EXPECT_EQ(result, JobResult(Early{"skip", "输出目录中已有同名文件，未覆盖（勾选「覆盖已有输出」可替换）",
                                        std::nullopt}));
      EXPECT_EQ(app_fixtures::read_file(env.tmp / "out/x.out"), "mine");
    }
  }
}

// A PDF to OFD job with this build's converter keeps the document's
// outline and its embedded file: a batch has no setting for them and never
// drops them.
TEST(Job, LinkedPdf2OfdKeepsTheOutlineAndTheEmbeddedFile) {
  // A one-page PDF with two chains from the catalog: object 5 is the outline and 6 its one entry,
  // which points to page 3 0 R; the name tree leads to the file record 7 and its stream 8. Cutting
  // a link in either chain would make the converter find nothing to keep.
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R "
              "/Names << /EmbeddedFiles << /Names [(note.txt) 7 0 R] >> >> >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
  b.stream(4, "", "0 0 m 100 100 l S");
  b.object(5, "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>");
  b.object(6, "<< /Title (Chapter 1) /Parent 5 0 R /Dest [3 0 R /Fit] >>");
  b.object(7, "<< /Type /Filespec /F (note.txt) /EF << /F 8 0 R >> >>");
  b.stream(8, "/Type /EmbeddedFile", "the attached bytes");
  // Written last, since a PDF cross-reference table lists where each object starts.
  b.xref_table("/Root 1 0 R");
  app_fixtures::TempDir tmp;
  const fs::path in = tmp / "a.pdf";
  app_fixtures::write_file(in, b.text());
  const JobConfig job{.mode = "pdf2ofd", .files = {in.string()}, .out_dir = tmp.path().string()};
  const fs::path out = tmp / "a.ofd";
  const JobResult result = process_file(in.string(), out.string(), job, JobMode::Pdf2Ofd, nullptr,
                                        *production_job_services());
  // Whether a fallback font is found depends on the machine. This refusal has no status of its
  // own, so it is told from a real failure by the start of its message.
  if (auto* early = std::get_if<Early>(&result); early && early->error.starts_with("未找到系统回退字体")) {
    GTEST_SKIP() << "no system fallback font here";
  }
  ASSERT_TRUE(std::holds_alternative<Produced>(result)) << std::get<Early>(result).error;
  const std::string bytes = app_fixtures::read_file(out);
  auto package = read_package(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(package.has_value());
  const OfdDocument& doc = package->documents.at(0);
  // Asserted in steps, presence and then size, so that the access to the first entry cannot throw
  // on an empty list.
  ASSERT_TRUE(doc.root.outlines.has_value());
  ASSERT_EQ(doc.root.outlines->size(), 1u);
  EXPECT_EQ(doc.root.outlines->at(0).title, "Chapter 1");
  ASSERT_TRUE(doc.attachments.has_value());
  ASSERT_EQ(doc.attachments->size(), 1u);
  EXPECT_EQ(doc.attachments->at(0).name, "note.txt");
}

// A package that does not read is said to be unreadable in every mode
// that takes OFD, never taken for a failure to write: with this build's
// services, the same damaged ZIP.
TEST(Job, AnUnreadablePackageIsAReadingFailure) {
  std::string damaged = as_text(ofd_package({}));
  // The end record of a ZIP lies at its end, so half the file has lost it and the container cannot
  // be opened.
  damaged.resize(damaged.size() / 2);
  const std::vector<std::uint8_t> bytes(damaged.begin(), damaged.end());
  auto read = read_package(bytes);
  ASSERT_FALSE(read.has_value());
  // The expected cause is taken from the reader itself. The test thus pins the words put in front
  // of it and that the cause is passed on, not the reader's own text.
  const std::string cause = display_ofd_error(read.error());
  struct Row {
    JobMode mode;
    const char* name;
    std::string error;
  };
  // The prefixes differ by path: ofd2pdf reports the converter's reading error as a failed
  // conversion, while ofda and meta open the package in the job itself.
  const Row rows[] = {
      {JobMode::Ofd2Pdf, "ofd2pdf", "转换失败：OFD 读取失败: " + cause},
      {JobMode::Ofda, "ofda", "打开失败：" + cause},
      {JobMode::Meta, "meta", "打开失败：" + cause},
  };
  for (const Row& row : rows) {
    app_fixtures::TempDir tmp;
    const fs::path in = tmp / "a.ofd";
    app_fixtures::write_file(in, damaged);
    JobConfig job{.mode = row.name, .files = {in.string()}, .out_dir = tmp.path().string()};
    // Used by the meta mode only, where a job without a patch is a refusal of its own.
    job.meta_patch = nlohmann::json{{"title", "t"}};
    // Here "out" is the output file's own name in the existing folder, not a folder to be created.
    const JobResult result = process_file(in.string(), (tmp / "out").string(), job, row.mode, nullptr,
                                          *production_job_services());
    ASSERT_TRUE(std::holds_alternative<Early>(result)) << row.name;
    const std::string& error = std::get<Early>(result).error;
    // Moves on to the next row instead of skipping the test, so the other modes are still checked
    // on such a machine.
    if (error.starts_with("未找到系统回退字体")) continue;  // no system fallback font here
    EXPECT_EQ(error, row.error) << row.name;
  }
}

// A failed conversion leaves nothing to write, so a result from an earlier run has to survive with
// its content unchanged.
TEST(Job, FailedConversionKeepsAnEarlierOutput) {
  Env env;
  fs::create_directories(env.tmp / "out");
  app_fixtures::write_file(env.tmp / "out/x.out", "old pdf");
  env.fakes.ofd2pdf->result = std::unexpected("不支持: 文档没有可转换的页面");
  ASSERT_TRUE(std::holds_alternative<Early>(env.run(JobMode::Ofd2Pdf)));
  EXPECT_EQ(app_fixtures::read_file(env.tmp / "out/x.out"), "old pdf");
}

}  // namespace
}  // namespace ofd::app::job_test
