// Output file names: the stem of an input path, names that are unique
// within one batch, and the guard that keeps an output off the inputs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/job/job_mode.h"

namespace ofd::app {

// The last component of `input` up to its last dot, a dot that opens the
// component not counting ("report.tar.ofd" → "report.tar", ".ofd" → ".ofd",
// "README" → "README"). Trailing separators and "." components are passed
// over as path components are; "output" when there is no last component (the
// empty path, a root, a path ending in ".."). Bytes that are not UTF-8 are
// replaced by U+FFFD.
std::string output_stem(std::string_view input);

// "{stem}.{extension}", or "{stem}-{n}.{extension}" with the first n from 2
// up that `names` does not hold yet; the name is added to `names`. Names
// compare exactly, letter case included.
std::string unique_output_name(std::set<std::string, std::less<>>& names, std::string_view stem,
                               std::string_view extension);

// The input files of a job by identity (device and inode), so that an
// output path that reaches one of them — the same text, another spelling
// of it, a link, a second hard link, a name that a case-insensitive file
// system folds onto it — is known before anything is written.
class InputFiles {
 public:
  explicit InputFiles(std::span<const std::string> paths);
  // `path` exists (links followed) and is one of the inputs.
  bool contains(const std::filesystem::path& path) const;
  // `output` exists and is the file `input` names.
  static bool same_file(const std::string& input, const std::filesystem::path& output);

 private:
  std::set<std::pair<dev_t, ino_t>> ids_;
};

// The suffix an output's stem takes when its plain name would be an input
// file: "_pdf", "_ofd", "_ofda", "_meta" by mode. Fixed, so that a rerun
// finds the output it wrote before and, without overwriting, keeps it.
std::string_view input_clash_suffix(JobMode mode);

// Where one file's output goes.
struct OutputChoice {
  std::filesystem::path path;
  // Set when the plain name was an input file and the suffixed name is
  // used instead: the note for the file's row and report line.
  std::optional<std::string> renamed;
  // Set when the input is itself an earlier output of this mode (its stem
  // ends in the suffix) and the output would be the input: the reason the
  // file is skipped; nothing is written.
  std::optional<std::string> refused;
};

// The output path of `input` in `folder`: "{stem}.{ext}" (unique within
// the batch when `names` is given), or, when that path is one of `inputs`,
// "{stem}{suffix}.{ext}" (unique alike). An output never replaces an input.
OutputChoice choose_output(const std::string& input, const std::filesystem::path& folder, JobMode mode,
                           const InputFiles& inputs, std::set<std::string, std::less<>>* names);

// Why a job that may not replace files leaves `choice`'s output alone:
// something already stands under its name (a file, a folder or a link, even
// a dangling one; a name whose status cannot be read counts as free, and
// the job's own write then says why). kOutputExists, or
// kOutputRenamedExists with the name when the output took the mode's
// suffix; none when the name is free. Nothing tells a user's own file of
// that name from an earlier output of this tool, so neither is replaced.
std::optional<std::string> kept_output_reason(const OutputChoice& choice);

// The row's own skip beside its input (convert_file without an output
// folder): the kept file stands in the input's folder, which the batch's
// kOutputExists would leave the reader to take for the output field's.
inline constexpr std::string_view kSourceFolderOutputExists =
    "源文件目录中已有同名文件，未覆盖（勾选「覆盖已有输出」可替换）";

inline constexpr std::string_view kOutputRenamed = "输出与输入文件同名，已改为写入 {}，原文件不会被覆盖";
inline constexpr std::string_view kOutputRenamedExists =
    "输出与输入文件同名，改名后的输出 {} 已存在，未覆盖（勾选「覆盖已有输出」可替换）";
inline constexpr std::string_view kEarlierOutput =
    "此文件是先前写出的输出（名称以“{}”结尾），其输出会与它自身同名，已跳过；如需再次处理请另选输出目录";

}  // namespace ofd::app
