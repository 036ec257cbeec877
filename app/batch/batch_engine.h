// The batch engine: one job over a list of files on a worker thread.
//
// start_batch checks the configuration (a known mode, files, an output
// folder, no batch running), fills the application's job slot with a new
// job id and cancel flag, and starts a detached worker. The worker
// (run_batch) takes the files in list order:
//   - it stops before a file once the cancel flag is set (the file in
//     progress always finishes);
//   - each file gets an output name unique within the batch
//     (output_names.h) in the output folder; a name that is a listed
//     input file (modes ofda and meta writing beside their inputs) takes
//     the mode's suffix instead, said in the row's first warning, or in
//     its skip reason when that output already exists; an input that is
//     itself such an earlier output is skipped with its reason;
//   - without overwrite, anything already under the output's name is kept,
//     whatever its age: the file is skipped with kOutputExists (and the
//     job's own write keeps a file that appears meanwhile);
//   - mode meta takes each file's patch from metaPatches when present (a
//     file without an entry is skipped), else metaPatch;
//   - the per-file job runs; a fault inside it (an exception) becomes that
//     file's failure "转换线程异常（已容错跳过）：{}";
//   - "batch-file" is emitted and the report row appended.
// It ends with "batch-done" and then empties the slot if it still holds its
// own job. In mode ofda the worker first waits for the font index (up to
// kFontWaitPolls polls kFontWaitInterval apart, ended early by the cancel
// flag) and goes on in any case. A file never fails the batch; an event
// that cannot be delivered is dropped, and a report line that cannot be
// written is lost but said in "batch-done" (reportError "报表写入失败：{}",
// and csvPath empty when no report file is there).
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/batch/file_outcome.h"
#include "app/job/job_config.h"
#include "app/job/job_mode.h"
#include "app/job/job_result.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "fonts/index/font_index.h"

namespace ofd::app {

inline constexpr std::string_view kBatchFileEvent = "batch-file";
inline constexpr std::string_view kBatchDoneEvent = "batch-done";

// The wait for the font index in mode ofda: about two minutes at most.
inline constexpr int kFontWaitPolls = 600;
inline constexpr std::chrono::milliseconds kFontWaitInterval{200};

// The per-file job as the batch calls it: input, output, this file's copy
// of the configuration, the mode, the font index taken at the batch start
// (null when none was published).
using FileJob = std::function<JobResult(const std::string& input, const std::string& output,
                                        const JobConfig& job, JobMode mode,
                                        const fonts::SystemFontIndex* font_index)>;

// How the worker waits for the font index; tests shorten it.
struct FontWait {
  int polls = kFontWaitPolls;
  std::chrono::milliseconds interval = kFontWaitInterval;
};

struct BatchContext {
  JobConfig config;
  JobMode mode = JobMode::Ofd2Pdf;
  std::string job_id;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<fonts::FontIndex> fonts;  // may be null: no index, never ready
  EventHandle events;                       // may be null: nobody listens
  FileJob job;
  FontWait font_wait;
};

// The batch loop; emits the events, writes the report and answers the
// summary it emitted with "batch-done".
BatchSummary run_batch(const BatchContext& context);

// The worker thread's body: run_batch, then empty the job slot if it still
// holds this batch.
void batch_worker_main(BatchContext context, std::shared_ptr<AppState> state);

// Polls until the index is ready, the cancel flag is set or the polls run
// out; true when it ended because of the cancel flag.
bool wait_for_fonts(const fonts::FontIndex* index, const std::atomic<bool>& cancel,
                    const FontWait& wait);

// A version 4 UUID, lower-case 8-4-4-4-12 hexadecimal, from the system's
// random source; the reason when it gives no bytes.
std::expected<std::string, std::string> new_job_id();

// The checks and texts of start_batch:
//   "未知模式：{}（支持 ofd2pdf / pdf2ofd / ofda / meta）"  (exact mode names)
//   "未选择任何文件"
//   "未选择输出目录"  (outDir blank after trimming; it is used untrimmed)
//   "已有批量任务进行中（请等待完成或先取消）"
// then "无法生成任务编号：{}" or "无法启动批量任务线程：{}" for the two
// resource failures, which leave the slot empty again. Answers the job id.
struct BatchStart {
  std::shared_ptr<AppState> state;
  EventHandle events;
  FileJob job;
  FontWait font_wait;
};
std::expected<std::string, std::string> start_batch(const BatchStart& start, JobConfig config);

// "当前没有进行中的任务", or "任务 {running} 进行中，无法取消 {asked}"; else
// sets the running batch's cancel flag (the worker empties the slot).
std::expected<void, std::string> cancel_batch(AppState& state, std::string_view job_id);

}  // namespace ofd::app
