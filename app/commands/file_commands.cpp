/*
 * Converts one file, draws one page or checks one package per call, and shapes the answers as
 * JSON. The handlers read their arguments first and return an error there as a rejection.
 * convert_file then settles mode, folder, font index and output name, in that order, before
 * process_file runs; it reports each of these ends through make_file_outcome, so a failed or
 * skipped conversion is still an answered call. The other two load the file, refuse an encrypted
 * package before opening it, and reject the call on failure.
 */
#include "app/commands/file_commands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>

#include <fmt/format.h>

#include "app/batch/batch_engine.h"
#include "app/batch/output_names.h"
#include "app/commands/command_table.h"
#include "app/commands/job_records.h"
#include "app/detail/fault_text.h"
#include "app/detail/process_memory.h"
#include "app/limits.h"
#include "app/job/process_file.h"
#include "base/base64.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "render/walk/render_page.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 288 dots per inch.
constexpr float kPreviewDefaultScale = 11.338583f;
// Bounds for a requested width in pixels; preview_scale moves a value outside them to the nearer
// bound instead of refusing it.
constexpr std::uint32_t kPreviewMinWidth = 480;
constexpr std::uint32_t kPreviewMaxWidth = 4096;

// A file kept under the output's name, told where it stands: beside the
// input when the row writes there, in the output folder otherwise (the
// batch's text).
std::string kept_reason_of(std::string reason, bool beside_input) {
  // Only the exact text kOutputExists is swapped; other reasons pass through unchanged.
  if (beside_input && reason == kOutputExists) return std::string(kSourceFolderOutputExists);
  return reason;
}

CommandResult convert_file(CommandArgs& args, const CommandContext& ctx) {
  // Taken before the arguments are read, so secondsMs includes the wait for fonts as well as the
  // job.
  const Clock::time_point start = Clock::now();
  auto file = args.required("file", read_text);
  if (!file) return std::unexpected(file.error());
  auto out_dir = args.optional("outDir", read_optional_text);
  if (!out_dir) return std::unexpected(out_dir.error());
  auto opts = args.required("opts", read_single_options);
  if (!opts) return std::unexpected(opts.error());
  // For ends without a usable output: status fail and an empty outPath. The Early lives only for
  // this call, which is enough because make_file_outcome copies its text into the JSON.
  auto own_failure = [&](std::string error) {
    const Early early{std::string(kStatusFail), std::move(error), std::nullopt};
    return make_file_outcome(start, kStatusFail, "", nullptr, &early);
  };

  const std::optional<JobMode> mode = job_mode_from_name(opts->mode);
  if (!mode) return own_failure(fmt::format("未知模式：{}", opts->mode));
  const std::optional<std::string> folder = single_output_folder(*file, *out_dir);
  if (!folder) return own_failure("无法确定输出目录");
  // Must stay the same blank test as in single_output_folder, or the reason for a kept file would
  // name the wrong folder.
  const bool beside_input = !*out_dir || base::trim_unicode_space(**out_dir).empty();
  // An empty folder stands for the working folder of a bare file name, so there is nothing to
  // create. A folder that already exists leaves ec clear and is no failure.
  if (!folder->empty()) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return own_failure(fmt::format("输出目录不可用：{}", ec.message()));
  }
  if (*mode == JobMode::Ofda) {
    // The flag stays false because this command hands out no job id that could be cancelled. The
    // result of the wait is dropped: the conversion goes on with the index current afterwards.
    const std::atomic<bool> never{false};
    (void)wait_for_fonts(ctx.state->fonts.get(), never, ctx.font_wait);
  }
  // Holding the shared_ptr here keeps the index alive while process_file works with the bare
  // pointer.
  const std::shared_ptr<const fonts::SystemFontIndex> font_index =
      fonts::current_font_index(*ctx.state->fonts);

  // Builds a batch-style config for a single file. The options carry no metadata edits, so
  // meta_patch and meta_patches keep their defaults.
  JobConfig job;
  job.mode = opts->mode;
  job.files = {*file};
  job.out_dir = *folder;
  // Without the box a file under the output's name is kept, as in a batch.
  job.overwrite = opts->overwrite;
  job.pages = opts->pages;
  job.text_mode = opts->text_mode;
  job.include_annotations = opts->include_annotations;
  job.force_repair_signed = opts->force_repair_signed;
  job.embed_fonts = opts->embed_fonts;
  job.fix_images = opts->fix_images;
  // Beside the input in modes ofda and meta the plain name is the input
  // itself: the output then takes the mode's suffix instead.
  const OutputChoice choice = choose_output(*file, *folder, *mode, InputFiles(std::span(&*file, 1)), nullptr);
  // Tested before choice.path is used: a refused choice is answered as a skip with an empty
  // outPath.
  if (choice.refused) {
    const Early early{std::string(kStatusSkip), *choice.refused, std::nullopt};
    return make_file_outcome(start, kStatusSkip, "", nullptr, &early);
  }
  const std::string output = choice.path.string();
  // Checked before the job runs, so a file that will be kept costs no conversion. With overwrite
  // on, the check is left out.
  if (!job.overwrite) {
    if (auto kept = kept_output_reason(choice)) {
      const Early early{std::string(kStatusSkip), kept_reason_of(std::move(*kept), beside_input), std::nullopt};
      return make_file_outcome(start, kStatusSkip, output, nullptr, &early);
    }
  }

  JobResult result;
  // Catches whatever is thrown, so a fault in the job comes back as a result object with status
  // fail and not as the dispatcher's rejection.
  try {
    result = process_file(*file, output, job, *mode, font_index.get(), *job_services(ctx));
  } catch (...) {
    return own_failure(fmt::format("处理线程异常（已容错）：{}", detail::fault_text(std::current_exception())));
  }
  if (auto* produced = std::get_if<Produced>(&result)) {
    // Put in front so that the note on the changed name comes before the job's own warnings.
    if (choice.renamed) produced->warnings.insert(produced->warnings.begin(), *choice.renamed);
    return make_file_outcome(start, kStatusOk, output, produced, nullptr);
  }
  // A file that appeared under the name while the job ran is kept too.
  Early& early = std::get<Early>(result);
  // Only a skip can carry the kept-file text; the error of another status is passed on as it is.
  if (early.status == kStatusSkip) early.error = kept_reason_of(std::move(early.error), beside_input);
  return make_file_outcome(start, early.status, output, nullptr, &early);
}

CommandResult preview_render(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  auto page = args.required("page", read_page_number);
  if (!page) return std::unexpected(page.error());
  auto target_width = args.optional("targetWidth", read_optional_width);
  if (!target_width) return std::unexpected(target_width.error());

  auto bytes = base::read_file(*path, limits::kInputFileBytes);
  if (!bytes) return std::unexpected(fmt::format("读取失败：{}", bytes.error()));
  // Tested on the raw bytes, so an encrypted file gets its own message and not a failure to open.
  if (is_encrypted_package(*bytes)) return std::unexpected(std::string("加密文档不支持预览：请先解密"));
  // Only the page drawn is read from its page file; the others stay as
  // Document.xml lists them, so a package of many entries that name one
  // large page file costs one page here.
  auto package = read_package_pages_apart(*bytes);
  if (!package) return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(package.error())));
  std::uint64_t total = 0;
  for (const OfdDocument& doc : package->documents) total += doc.root.pages.size();
  // Indexes start at 0: with 3 pages, 0 to 2 pass. A package without documents has total 0, so
  // each index is refused here and documents.front() below always has an element.
  if (*page >= total) return std::unexpected(fmt::format("页码超出范围（共 {} 页）", total));
  if (OfdDocument& doc = package->documents.front(); *page < doc.root.pages.size()) {
    auto drawn = read_page_file(package->parts, doc.root.pages[*page], doc.doc_root_path);
    if (!drawn) return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(drawn.error())));
    // Replaces the listed entry in place, so both the width measured below and the drawing use the
    // page as read from its file.
    doc.root.pages[*page] = std::move(*drawn);
  }

  render::RenderOptions options;
  options.scale = kPreviewDefaultScale;
  if (*target_width) {
    const OfdDocument& first = package->documents.front();
    // total counts all documents, but the width comes from the first. With 3 pages in the first
    // and 2 in the second, index 3 passes the check against 5 and is stopped here.
    if (*page >= first.root.pages.size()) return std::unexpected(std::string("页码超出范围"));
    const double width = render::page_size_mm(first, first.root.pages[*page]).first;
    options.scale = preview_scale(width, *target_width);
  }
  const JobServices& services = *job_services(ctx);
  if (services.fallback_font) options.fallback_font = services.fallback_font();
  options.draw_annotations = true;
  options.transparent = false;
  // What the drawing left out to stay within its work budgets.
  options.warnings = std::make_shared<std::vector<std::string>>();
  auto png = render::render_page_png(*package, 0, *page, options);
  if (!png) return std::unexpected(fmt::format("渲染失败：{}", png.error()));

  nlohmann::ordered_json result;
  result["pages"] = total;
  result["png"] = base::base64_encode(*png);
  // The key is present only when something was left out, so a reader of the answer must accept its
  // absence.
  if (!options.warnings->empty()) result["warnings"] = *options.warnings;
  return result;
}

CommandResult ofda_check_file(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  const std::shared_ptr<const JobServices> services = job_services(ctx);
  // Tested before the file is read, so a build without this service answers at once.
  if (!services->ofda)
    return std::unexpected(fmt::format(fmt::runtime(kServiceUnavailable), "OFD/A 检测"));
  auto bytes = base::read_file(*path, limits::kInputFileBytes);
  if (!bytes) return std::unexpected(fmt::format("读取失败：{}", bytes.error()));
  if (is_encrypted_package(*bytes)) return std::unexpected(std::string("加密文档：请先解密后再检测"));
  // The check gets the package from read_package, not the form with pages kept apart that the
  // preview uses.
  auto package = read_package(*bytes);
  if (!package) return std::unexpected(fmt::format("打开失败：{}", display_ofd_error(package.error())));
  auto report = services->ofda->check(*package);
  if (!report) return std::unexpected(fmt::format("检测失败：{}", display_ofd_error(report.error())));
  return check_report_json(*report);
}

}  // namespace

nlohmann::ordered_json make_file_outcome(Clock::time_point start, std::string_view status,
                                         std::string_view out_path, const Produced* produced,
                                         const Early* early) {
  // Two levels of absence: the pointer is null when neither record is given, and the optional is
  // empty when the record has no OFD/A outcome. Both end as a null "ofda".
  const std::optional<OfdaOutcome>* ofda = produced ? &produced->ofda : early ? &early->ofda : nullptr;
  // ordered_json keeps insertion order, so the assignments below must stay in alphabetical order
  // for the keys to come out sorted.
  nlohmann::ordered_json result;  // keys in ascending order
  result["error"] = early ? early->error : std::string();
  result["memoryMb"] = detail::process_memory_mb();
  if (ofda && *ofda) {
    // Sorted members: a plain json object keeps its keys in order.
    result["ofda"] = nlohmann::ordered_json(nlohmann::json(ofda_outcome_json(**ofda)));
  } else {
    result["ofda"] = nullptr;
  }
  result["outPath"] = out_path;
  result["pages"] = produced ? produced->pages : 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // Part milliseconds are cut off, so a run of 1.9 ms gives 1; the test keeps a negative count
  // from being cast to a huge unsigned number.
  result["secondsMs"] = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  result["status"] = status;
  // Without a Produced this is an empty array, not null.
  result["warnings"] = produced ? produced->warnings : std::vector<std::string>();
  return result;
}

std::optional<std::string> single_output_folder(std::string_view input,
                                                const std::optional<std::string>& out_dir) {
  if (out_dir && !base::trim_unicode_space(*out_dir).empty()) return *out_dir;
  // The parent as path components see it: separators at the end do not
  // count, and a root has none.
  std::string_view text = input;
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  // Trailing slashes are gone by now, so "/a/b/" is handled as "/a/b" and gives "/a", while "/"
  // has become empty and has no parent.
  if (text.empty()) return std::nullopt;  // the empty path or a root
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view parent = text.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // "/b.ofd" leaves an empty parent, which means the root; "/a//b.ofd" gives "/a" once the doubled
  // slash is trimmed.
  return std::string(parent.empty() ? "/" : parent);
}

float preview_scale(double page_width_mm, std::optional<std::uint32_t> target_width) {
  // Written as a negated comparison so that a NaN width also takes the default, as zero and
  // negative widths do.
  if (!target_width || !(page_width_mm > 0)) return kPreviewDefaultScale;
  // A target of 100 becomes 480; on a page 210 mm wide that is 480 / 210, about 2.29 pixels per
  // millimetre.
  const std::uint32_t width = std::clamp(*target_width, kPreviewMinWidth, kPreviewMaxWidth);
  return static_cast<float>(width) / static_cast<float>(page_width_mm);
}

nlohmann::ordered_json check_item_json(const CheckItem& item) {
  nlohmann::ordered_json json;
  json["detail"] = item.detail;
  json["passed"] = item.passed;
  json["rule"] = item.rule;
  return json;
}

nlohmann::ordered_json check_report_json(const ComplianceReport& report) {
  nlohmann::ordered_json json;
  json["isCompliant"] = report_is_compliant(report);
  // Set up as an array first, so a report without items answers [] and still has the key.
  json["items"] = nlohmann::ordered_json::array();
  for (const CheckItem& item : report.items) json["items"].push_back(check_item_json(item));
  json["missingFonts"] = missing_font_names(report);
  return json;
}

void add_file_commands(CommandTable& table) {
  // convert_file dereferences ctx.state without a test of its own, so it relies on this true to be
  // refused when no state is registered.
  table.add("convert_file", true, convert_file);
  table.add("preview_render", true, preview_render);
  // The check uses only the job services, so it can run without the shared state.
  table.add("ofda_check_file", false, ofda_check_file);
}

}  // namespace ofd::app
