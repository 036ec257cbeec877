// The reference answers the PDF corpus tests compare with: one line per
// sample file, first the file's name, kept in a table under
// pdf/tests/data/ that a script of scripts/ writes (running the tools over
// the whole corpus takes minutes).
//
// A file the table does not cover is never passed over in silence: when
// the script's tools are installed, the script runs on that one file now
// and its line is used (the test then lists those files, so the table can
// be made again); when they are not, the file is skipped and the test ends
// as skipped, naming it.
//
//   CorpusReference ref("pdf/tests/data/pdf_corpus_counts.txt",
//                       {"sh", "scripts/pdf_corpus_counts.sh"}, {"pdfinfo", "pdffonts"});
//   for (path : corpus files) if (auto line = ref.line_of(path)) ... compare ...;
//   ref.print_summary();  // the files computed now and those skipped
//   if (ref.skipped_any()) GTEST_SKIP() << ref.skipped_text();
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/corpus.h"
#include "testsupport/run_program.h"

namespace ofd::pdf::testing {

class CorpusReference {
 public:
  // `table` and the script (its second word) are paths in the source tree;
  // `script` is the command that writes the lines of the files named after
  // it; `tools` are the programs it runs.
  CorpusReference(std::string table, std::vector<std::string> script,
                  std::vector<std::string> tools)
      : table_(std::move(table)), script_(std::move(script)), tools_(std::move(tools)) {
    std::ifstream in(testsupport::source_path(table_));
    for (std::string line; std::getline(in, line);) {
      const std::size_t end = line.find_first_of(" \t");
      if (end != std::string::npos && end > 0) lines_[line.substr(0, end)] = line;
    }
    if (script_.size() > 1) script_[1] = testsupport::source_path(script_[1]).string();
  }

  bool table_read() const { return !lines_.empty(); }

  // The file's line, from the table or from the script run now; none when
  // neither gives one (the file is then skipped).
  std::optional<std::string> line_of(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    if (const auto it = lines_.find(name); it != lines_.end()) return it->second;
    if (tools_installed()) {
      std::vector<std::string> argv = script_;
      argv.push_back(file.string());
      if (auto run = testsupport::run_program(argv); run && run->exit_code == 0) {
        const std::string line = run->output.substr(0, run->output.find('\n'));
        if (line.starts_with(name + " ") || line.starts_with(name + "\t")) {
          computed_.push_back(name);
          return line;
        }
      }
    }
    skipped_.push_back(name);
    return std::nullopt;
  }

  bool skipped_any() const { return !skipped_.empty(); }

  // What the test skipped, and why.
  std::string skipped_text() const {
    std::string text = std::to_string(skipped_.size()) + " corpus files are not in " + table_ +
                       " and " + tools_text() + " could not give their line:";
    for (const std::string& name : skipped_) text += " " + name;
    return text;
  }

  // Names the files whose line was made now, and those skipped, if any.
  void print_summary() const {
    if (!computed_.empty()) {
      std::printf("%zu files not in %s, compared with the tools run now (make the table again):",
                  computed_.size(), table_.c_str());
      for (const std::string& name : computed_) std::printf(" %s", name.c_str());
      std::printf("\n");
    }
    if (skipped_any()) std::printf("%s\n", skipped_text().c_str());
  }

 private:
  bool tools_installed() {
    if (!installed_) {
      installed_ = testsupport::program_on_path(script_.front());
      for (const std::string& tool : tools_) {
        installed_ = *installed_ && testsupport::program_on_path(tool);
      }
    }
    return *installed_;
  }

  std::string tools_text() const {
    std::string text = script_.front();
    for (const std::string& tool : tools_) text += ", " + tool;
    return text;
  }

  std::string table_;
  std::vector<std::string> script_;
  std::vector<std::string> tools_;
  std::map<std::string, std::string> lines_;
  std::optional<bool> installed_;
  std::vector<std::string> computed_;
  std::vector<std::string> skipped_;
};

}  // namespace ofd::pdf::testing
