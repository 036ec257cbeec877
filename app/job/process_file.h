// The per-file job: one input file to one output file in one mode.
//
// The job reads the whole input, refuses an empty one ("文件为空") before
// any mode-specific check, hands the bytes to the mode's service
// (job_services.h) and writes the output as its very last step: into a
// temporary file beside the output, renamed over it, so a failed or
// interrupted job never leaves a half-written file, and an output that
// names the input itself (modes ofda and meta writing into the input's
// folder) replaces the input only once the new file is complete.
//
// Every refusal and failed step ends the job at once with an Early result
// ("fail" or "skip") and its message; nothing is retried. The messages:
//   all modes   "读取失败：{}"  "文件为空"  "写出失败：{}"
//   ofd2pdf,    "页范围格式非法：{}" (the pages text as sent)
//   pdf2ofd     "未找到系统回退字体（宋体等），非嵌入字体文本可能缺字"
//               "转换失败：{}" (the conversion's error text)
//   ofda        "加密文档不支持归档处理：请先解密后再转换"  "打开失败：{}"
//               "多文档包（DocBody {} 个）不支持归档：请先拆分/合并为单文档"
//               "合规检测失败：{}"  "OFD/A 转换失败：{}"  "修复失败：{}"
//               skip "已签名文档：修复将使原签名失效（如需强制修复请在选项中勾选）"
//   meta        "加密文档不支持元数据编辑：请先解密后再处理"  "打开失败：{}"
//               "未配置元数据补丁（请先在选项区填写要修改的字段）"
//               "元数据补丁非法：{}"
//               skip "已签名文档：修改元数据将使原签名失效（如需包含请在选项中勾选）"
//   a mode whose service this build lacks: "此版本尚未提供{}功能".
//
// The job runs on its caller's thread and keeps nothing between calls. A
// fault inside it (an exception) is not caught here: each caller catches
// it with a message of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/job/job_config.h"
#include "app/job/job_mode.h"
#include "app/job/job_result.h"
#include "app/job/job_services.h"
#include "fonts/index/system_font_index.h"

namespace ofd::app {

// `font_index` is read in mode ofda only (the repair's font resolver); none
// finds no system font.
JobResult process_file(const std::string& input, const std::string& output, const JobConfig& job,
                       JobMode mode, const fonts::SystemFontIndex* font_index,
                       const JobServices& services);

// One line per warning, "[{kind}] {place}: {message}", the kind's name
// (pdf2ofd::warning_kind_name), the place "第{n}页" or "文档" for a warning
// about the whole document; in report order.
std::vector<std::string> format_conversion_warnings(std::span<const ConversionWarning> warnings);

// The patch mode meta applies: the eleven text members trimmed of Unicode
// white space (U+3000 included), a member left empty becoming null
// (unchanged); customDatas and autoModDate as they are. Object or array
// form, as sent.
nlohmann::json trimmed_meta_patch(const nlohmann::json& patch);

}  // namespace ofd::app
