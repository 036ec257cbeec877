// The single-file commands: convert_file (the per-file job on one file,
// outside any batch), preview_render (one page as a PNG) and
// ofda_check_file (the OFD/A check's report). Each runs to its end on the
// command thread and keeps nothing between calls.
//
// convert_file always answers a result object; its own failures:
//   "未知模式：{}"            the mode is not one of the four names (exact)
//   "无法确定输出目录"         the input path has no parent (empty, a root)
//   "输出目录不可用：{}"       the output folder cannot be created
//   "处理线程异常（已容错）：{}"  a fault inside the job ("未知 panic" without text)
// with outPath "". The output goes to outDir when it is given and not
// blank (used as sent), else beside the input, named after the input's stem
// with the mode's extension, unless that is the input itself: then the name
// takes the mode's suffix (output_names.h, said in the first warning), and
// an input that is already such an output is skipped with kEarlierOutput.
// Something already under the output's name is replaced only when opts'
// overwrite (the page's 「覆盖已有输出」) is true; without it, or with
// false, it is kept and the answer is the batch's skip (kept_output_reason)
// with the output path; beside the input its text names the input's folder
// (kSourceFolderOutputExists) instead of the output folder.
//
// preview_render answers {"pages", "png"} or one of
//   "读取失败：{}" "加密文档不支持预览：请先解密" "打开失败：{}"
//   "页码超出范围（共 {} 页）" "页码超出范围" "渲染失败：{}".
// The page index addresses the first document; "pages" counts every
// document. Only the page drawn has its page file read: a fault of another
// page's file does not stop its preview ("打开失败：{}" is the package's
// or the drawn page's).
//
// ofda_check_file answers {"isCompliant", "items", "missingFonts"} or one
// of "读取失败：{}" "加密文档：请先解密后再检测" "打开失败：{}" "检测失败：{}".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/job/job_result.h"
#include "app/job/job_services.h"

namespace ofd::app {

// The result object of convert_file, a map with its keys sorted: "error",
// "memoryMb", "ofda" (object or null), "outPath", "pages", "secondsMs",
// "status", "warnings". Produced gives "ok" with its warnings and pages;
// Early its status, error and ofda; neither (the command's own failure)
// "fail" with `error`.
nlohmann::ordered_json make_file_outcome(std::chrono::steady_clock::time_point start,
                                         std::string_view status, std::string_view out_path,
                                         const Produced* produced, const Early* early);

// The folder convert_file writes to: `out_dir` when present and not blank,
// else the input's parent (empty for a bare file name: the working
// folder); none when the input has no parent (the empty path, a root).
std::optional<std::string> single_output_folder(std::string_view input,
                                                const std::optional<std::string>& out_dir);

// Pixels per millimetre of a preview: with a target width and a page wider
// than 0 mm, clamp(target, 480, 4096) / width; else 288 dpi (11.338583).
float preview_scale(double page_width_mm, std::optional<std::uint32_t> target_width);

// {"detail", "passed", "rule"}.
nlohmann::ordered_json check_item_json(const CheckItem& item);
// {"isCompliant", "items", "missingFonts"}.
nlohmann::ordered_json check_report_json(const ComplianceReport& report);

}  // namespace ofd::app
