// The replay program: runs one harness over its saved inputs.
//
//   ofd_fuzz_replay TARGET FILE_OR_FOLDER...
//   ofd_fuzz_replay --list
//
// Each file is one input, run in name order; a folder stands for the files
// in it. A failed property or a crash ends the program abnormally, so the
// ctest case of that target fails and names the input last printed. A
// target without any input fails too: a saved input that went missing
// would otherwise pass unnoticed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace ofd::fuzz {
namespace {

std::map<std::string, TargetFn>& targets() {
  static std::map<std::string, TargetFn> table;
  return table;
}

std::vector<std::filesystem::path> input_files(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> in_folder;
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) in_folder.push_back(entry.path());
      }
      std::sort(in_folder.begin(), in_folder.end());
      files.insert(files.end(), in_folder.begin(), in_folder.end());
    } else {
      files.push_back(arg);
    }
  }
  return files;
}

}  // namespace

bool register_target(const char* name, TargetFn run) {
  targets().emplace(name, run);
  return true;
}

}  // namespace ofd::fuzz

int main(int argc, char** argv) {
  using ofd::fuzz::targets;
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& [name, run] : targets()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER... | --list\n", argv[0]);
    return 2;
  }
  const auto target = targets().find(argv[1]);
  if (target == targets().end()) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  const auto files = ofd::fuzz::input_files(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "%s: no saved inputs\n", argv[1]);
    return 1;
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", file.filename().c_str(), bytes.size());
    std::fflush(stdout);
    target->second(bytes);
  }
  std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
  return 0;
}
