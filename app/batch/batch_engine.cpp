/*
 * Runs a list of files through a per-file job on a detached thread and reports each result as an
 * event and a report row. start_batch fills the job slot in AppState and hands the worker its own
 * BatchContext; batch_worker_main runs the loop in run_batch and frees the slot afterwards. The
 * slot and the context share one cancel flag, which cancel_batch sets and the loop reads before a
 * file. The slot is touched here only under state.job.mutex, while the flag is atomic and needs no
 * lock.
 */
#include "app/batch/batch_engine.h"

#include <array>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "app/batch/batch_report.h"
#include "app/batch/output_names.h"
#include "app/detail/fault_text.h"
#include "app/detail/process_memory.h"
#include "base/random_bytes.h"
#include "base/utf8.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_ms(Clock::time_point since) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
  return ms.count() > 0 ? static_cast<std::uint64_t>(ms.count()) : 0;
}

// run_batch calls this outside the try around the job, so an exception let through here would end
// the loop and lose the file's report row.
void emit(const EventHandle& events, std::string_view name, const nlohmann::ordered_json& payload) {
  if (!events) return;
  try {
    events->emit(name, payload);
  } catch (...) {
    // An event that cannot be delivered is dropped; the batch goes on.
  }
}

// The patch of one file in mode meta: metaPatches' first entry for exactly
// this path when metaPatches is present (an entry without its patch gives
// the empty patch), else metaPatch; none when there is none to use.
std::optional<nlohmann::json> meta_patch_for(const JobConfig& config, const std::string& input) {
  if (!config.meta_patches) return config.meta_patch;
  for (const nlohmann::json& entry : *config.meta_patches) {
    // An entry has one of two shapes: an object with the keys file and patch, or an array with the
    // path at 0 and the patch at 1. Keys and sizes are tested first because a const json must not
    // be indexed where nothing is.
    const bool object = entry.is_object();
    const nlohmann::json* file = object ? (entry.contains("file") ? &entry["file"] : nullptr)
                                        : (entry.size() > 0 ? &entry[0] : nullptr);
    if (!file || !file->is_string() || file->get_ref<const std::string&>() != input) continue;
    const nlohmann::json* patch = object ? (entry.contains("patch") ? &entry["patch"] : nullptr)
                                         : (entry.size() > 1 ? &entry[1] : nullptr);
    // The entry ["a.ofd"] matches a.ofd but has no second element, so the job runs with {} rather
    // than being skipped.
    return patch ? *patch : nlohmann::json::object();
  }
  return std::nullopt;
}

// Adds one to exactly one counter per call, after the moves that fill the outcome. An Early result
// leaves pages and warnings at their defaults. With the counts made in run_batch, ok + fail + skip
// equals the files handled, which a cancelled batch leaves below total.
void take_result(FileOutcome& outcome, BatchSummary& summary, JobResult result) {
  if (auto* produced = std::get_if<Produced>(&result)) {
    outcome.status = kStatusOk;
    outcome.warnings = std::move(produced->warnings);
    outcome.pages = produced->pages;
    outcome.ofda = std::move(produced->ofda);
    ++summary.ok;
    return;
  }
  auto& early = std::get<Early>(result);
  outcome.status = std::move(early.status);
  outcome.error = std::move(early.error);
  outcome.ofda = std::move(early.ofda);
  if (outcome.status == kStatusOk) {
    ++summary.ok;
  } else if (outcome.status == kStatusSkip) {
    ++summary.skip;
  } else {
    ++summary.fail;
  }
}

}  // namespace

bool wait_for_fonts(const fonts::FontIndex* index, const std::atomic<bool>& cancel,
                    const FontWait& wait) {
  for (int poll = 0; poll < wait.polls; ++poll) {
    // The flag is looked at before the index, so a set flag wins even when the fonts are ready.
    // With the defaults the sleeps add up to 600 × 200 ms = 120 s; a null index sleeps through all
    // the polls.
    if (cancel.load()) return true;
    if (index && fonts::font_status(*index).ready) return false;
    std::this_thread::sleep_for(wait.interval);
  }
  return false;
}

BatchSummary run_batch(const BatchContext& ctx) {
  const Clock::time_point batch_start = Clock::now();
  const JobConfig& config = ctx.config;
  std::error_code ec;
  fs::create_directories(config.out_dir, ec);  // a failure shows in each file's write
  const fs::path report = fs::path(config.out_dir) / kReportFileName;
  // The header only for a new report: later batches append to the history.
  // A line that cannot be written does not stop the batch; the first
  // reason reaches the summary.
  std::string report_error;
  auto note_report = [&](const std::expected<void, std::string>& written) {
    if (!written && report_error.empty()) report_error = written.error();
  };
  // stat_ec is set when the report is missing, and then the header line creates it; a report that
  // is there leaves it clear, so no second byte order mark lands in the middle of the file.
  std::error_code stat_ec;
  (void)fs::status(report, stat_ec);
  if (stat_ec) note_report(write_csv_line(report, true, kReportHeader));

  // The answer can be dropped because the loop reads the same flag before its first file.
  if (ctx.mode == JobMode::Ofda) (void)wait_for_fonts(ctx.fonts.get(), *ctx.cancel, ctx.font_wait);
  // One index for the whole batch: a rescan meanwhile does not change it.
  const std::shared_ptr<const fonts::SystemFontIndex> font_index =
      ctx.fonts ? fonts::current_font_index(*ctx.fonts) : nullptr;

  // Lives as long as the batch: with extension pdf, a/x.ofd gets x.pdf and b/x.ofd then gets
  // x-2.pdf instead of writing over it.
  std::set<std::string, std::less<>> output_names;
  // No output may land on a listed input, this file's or another's.
  const InputFiles inputs(config.files);
  BatchSummary summary;
  summary.job_id = ctx.job_id;
  summary.total = config.files.size();
  summary.csv_path = report.string();
  for (std::size_t index = 0; index < config.files.size(); ++index) {
    // A flag set while the last file runs leaves cancelled false, since no further check follows.
    if (ctx.cancel->load()) {
      summary.cancelled = true;
      break;
    }
    const std::string& input = config.files[index];
    FileOutcome outcome;
    outcome.job_id = ctx.job_id;
    outcome.index = index;
    outcome.total = summary.total;
    outcome.file = input;
    outcome.status = kStatusFail;
    outcome.memory_mb = detail::process_memory_mb();
    const Clock::time_point file_start = Clock::now();

    // The name is reserved even when the file is skipped below, so a later file with the same stem
    // is numbered past it.
    const OutputChoice choice = choose_output(input, config.out_dir, ctx.mode, inputs, &output_names);
    const fs::path& output = choice.path;
    outcome.out_path = output.string();

    std::optional<JobConfig> job;
    std::optional<std::string> kept;
    // A refusal comes before the overwrite test and holds with overwrite on as well, because the
    // output would replace its own input.
    if (choice.refused) {
      outcome.status = kStatusSkip;
      outcome.error = *choice.refused;
    } else if (!config.overwrite && (kept = kept_output_reason(choice))) {
      // Never replaced without the box, whatever its age.
      outcome.status = kStatusSkip;
      outcome.error = std::move(*kept);
    } else {
      // A copy per file, so that a patch set here does not carry over to the next one.
      job = config;
      if (ctx.mode == JobMode::Meta) {
        job->meta_patch = meta_patch_for(config, input);
        if (!job->meta_patch) {
          outcome.status = kStatusSkip;
          outcome.out_path.clear();
          outcome.error = "按文件设置中未找到该文件的元数据行（Excel 未导入或该行未填写）";
          job.reset();
        }
      }
    }
    if (job) {
      try {
        take_result(outcome, summary, ctx.job(input, outcome.out_path, *job, ctx.mode, font_index.get()));
      } catch (...) {
        outcome.status = kStatusFail;
        outcome.error = fmt::format("转换线程异常（已容错跳过）：{}", detail::fault_text(std::current_exception()));
        ++summary.fail;
      }
      // The row says where the output went instead of over its input.
      if (choice.renamed && outcome.status == kStatusOk) outcome.warnings.insert(outcome.warnings.begin(), *choice.renamed);
      outcome.memory_mb = detail::process_memory_mb();
    } else {
      ++summary.skip;
    }
    outcome.seconds_ms = elapsed_ms(file_start);
    emit(ctx.events, kBatchFileEvent, file_outcome_json(outcome));
    note_report(write_report_row(report, ctx.mode, outcome));
  }
  if (!report_error.empty()) {
    summary.report_error = fmt::format(fmt::runtime(kReportFailed), report_error);
    // Never a path to a report that is not there.
    std::error_code file_ec;
    if (!fs::is_regular_file(report, file_ec)) summary.csv_path.clear();
  }
  summary.seconds_ms = elapsed_ms(batch_start);
  emit(ctx.events, kBatchDoneEvent, batch_summary_json(summary));
  return summary;
}

void batch_worker_main(BatchContext context, std::shared_ptr<AppState> state) {
  run_batch(context);
  std::lock_guard lock(state->job.mutex);
  if (state->job.current && state->job.current->job_id == context.job_id) state->job.current.reset();
}

std::expected<std::string, std::string> new_job_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = base::random_bytes(bytes); !filled) return std::unexpected(std::move(filled.error()));
  return base::uuid_v4_text(bytes, base::HexCase::Lower);
}

std::expected<std::string, std::string> start_batch(const BatchStart& start, JobConfig config) {
  const std::optional<JobMode> mode = job_mode_from_name(config.mode);
  if (!mode)
    return std::unexpected(
        fmt::format("未知模式：{}（支持 ofd2pdf / pdf2ofd / ofda / meta）", config.mode));
  if (config.files.empty()) return std::unexpected(std::string("未选择任何文件"));
  if (base::trim_unicode_space(config.out_dir).empty())
    return std::unexpected(std::string("未选择输出目录"));
  AppState& state = *start.state;
  {
    std::lock_guard lock(state.job.mutex);
    if (state.job.current) return std::unexpected(std::string("已有批量任务进行中（请等待完成或先取消）"));
  }
  auto job_id = new_job_id();
  if (!job_id) return std::unexpected(fmt::format("无法生成任务编号：{}", job_id.error()));
  CurrentJob current{*job_id};
  {
    // Filled before the thread starts: a short batch could otherwise finish first, find nothing to
    // clear, and leave a finished job in the slot for good.
    std::lock_guard lock(state.job.mutex);
    state.job.current = current;
  }

  // Positional values, so they must follow the field order of BatchContext; the cancel flag is the
  // one the slot above holds.
  BatchContext context{std::move(config), *mode,          *job_id,    current.cancel,
                       state.fonts,       start.events,   start.job, start.font_wait};
  try {
    std::thread(batch_worker_main, std::move(context), start.state).detach();
  } catch (const std::system_error& e) {
    // The worker that would empty the slot does not exist, so a slot left filled would refuse
    // every later start.
    std::lock_guard lock(state.job.mutex);
    state.job.current.reset();
    return std::unexpected(fmt::format("无法启动批量任务线程：{}", e.what()));
  }
  return *job_id;
}

std::expected<void, std::string> cancel_batch(AppState& state, std::string_view job_id) {
  // Held from the test to the store, so the worker cannot empty the slot in between.
  std::lock_guard lock(state.job.mutex);
  if (!state.job.current) return std::unexpected(std::string("当前没有进行中的任务"));
  if (state.job.current->job_id != job_id)
    return std::unexpected(fmt::format("任务 {} 进行中，无法取消 {}", state.job.current->job_id, job_id));
  state.job.current->cancel->store(true);
  return {};
}

}  // namespace ofd::app
