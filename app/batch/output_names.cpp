/*
 * Decides the path a file's output is written to. choose_output takes the stem from the input's
 * path, makes the name unique within the batch and compares the result with the inputs by device
 * and inode, switching to a suffixed name on a clash; kept_output_reason then looks at what
 * already stands at the chosen path. The set of names is the caller's and grows as choices are
 * made with it, so the result depends on the order of the calls.
 */
#include "app/batch/output_names.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "app/job/job_result.h"
#include "base/utf8.h"

namespace ofd::app {
namespace {

std::optional<std::pair<dev_t, ino_t>> file_id(const char* path) {
  struct stat st{};
  if (::stat(path, &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

std::string output_stem(std::string_view input) {
  // The last component, as path iteration sees it: separators at the end
  // and "." components do not make one.
  std::string_view name;
  // The path dir/a.ofd/./ loses its empty end, then the dot, and yields a.ofd; for / nothing is
  // left and the name stays empty.
  while (!input.empty()) {
    const std::size_t slash = input.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? input : input.substr(slash + 1);
    if (!last.empty() && last != ".") {
      name = last;
      break;
    }
    if (slash == std::string_view::npos) break;
    input = input.substr(0, slash);
  }
  if (name.empty() || name == "..") return "output";
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return base::utf8_lossy(name);
}

std::string unique_output_name(std::set<std::string, std::less<>>& names, std::string_view stem,
                               std::string_view extension) {
  std::string name = fmt::format("{}.{}", stem, extension);
  // With x.pdf and x-2.pdf taken, stem x gives x-3.pdf; a file whose own stem is x-2 gets
  // x-2-2.pdf.
  for (unsigned n = 2; names.contains(name); ++n) name = fmt::format("{}-{}.{}", stem, n, extension);
  names.insert(name);
  return name;
}

InputFiles::InputFiles(std::span<const std::string> paths) {
  // An input that stat cannot read adds no identity and so matches no output.
  for (const std::string& path : paths)
    if (auto id = file_id(path.c_str())) ids_.insert(*id);
}

bool InputFiles::contains(const std::filesystem::path& path) const {
  const auto id = file_id(path.c_str());
  return id && ids_.contains(*id);
}

bool InputFiles::same_file(const std::string& input, const std::filesystem::path& output) {
  const auto in = file_id(input.c_str());
  // The test of in is needed because two missing files would both give nullopt and compare equal.
  return in && in == file_id(output.c_str());
}

std::string_view input_clash_suffix(JobMode mode) {
  switch (mode) {
    case JobMode::Ofd2Pdf: return "_pdf";
    case JobMode::Pdf2Ofd: return "_ofd";
    case JobMode::Ofda: return "_ofda";
    case JobMode::Meta: return "_meta";
  }
  return "_out";
}

OutputChoice choose_output(const std::string& input, const std::filesystem::path& folder, JobMode mode,
                           const InputFiles& inputs, std::set<std::string, std::less<>>* names) {
  const std::string stem = output_stem(input);
  const std::string_view extension = output_extension(mode);
  auto name_for = [&](std::string_view s) {
    return names ? unique_output_name(*names, s, extension) : fmt::format("{}.{}", s, extension);
  };
  OutputChoice choice;
  const std::string_view suffix = input_clash_suffix(mode);
  // An earlier output of this mode whose own name comes back: refused
  // before the batch's names could turn it into a numbered copy.
  const std::string plain = fmt::format("{}.{}", stem, extension);
  if (stem.ends_with(suffix) && InputFiles::same_file(input, folder / plain)) {
    // Nothing is written here, but the name is taken all the same, so a later file with this stem
    // gets a number.
    if (names) names->insert(plain);
    choice.path = folder / plain;
    choice.refused = fmt::format(fmt::runtime(kEarlierOutput), suffix);
    return choice;
  }
  choice.path = folder / name_for(stem);
  // The plain name keeps its place among the batch's names: no later file
  // may take an input's name either.
  if (!inputs.contains(choice.path)) return choice;
  // With extension ofd in mode meta, a.ofd written beside itself becomes a_meta.ofd, or
  // a_meta-2.ofd when the batch has already given out a_meta.ofd.
  const std::string renamed = name_for(stem + std::string(suffix));
  choice.path = folder / renamed;
  choice.renamed = fmt::format(fmt::runtime(kOutputRenamed), renamed);
  return choice;
}

std::optional<std::string> kept_output_reason(const OutputChoice& choice) {
  std::error_code ec;
  // The type alone decides below; ec is passed only to keep the call from throwing.
  const std::filesystem::file_status st = std::filesystem::symlink_status(choice.path, ec);
  if (st.type() == std::filesystem::file_type::not_found || st.type() == std::filesystem::file_type::none)
    return std::nullopt;
  if (choice.renamed) return fmt::format(fmt::runtime(kOutputRenamedExists), choice.path.filename().string());
  return std::string(kOutputExists);
}

}  // namespace ofd::app
