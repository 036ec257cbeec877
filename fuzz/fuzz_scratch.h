// A folder of the process's own, for the readers that take a path: a
// harness writes its input to a file there before each run. It lies in
// memory (/dev/shm) where the machine has that, since a store that syncs
// its file to disk at every commit would otherwise set the pace, else in
// the temporary directory. The folder is named after the process and
// removed when the program ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"

namespace ofd::fuzz {

class Scratch {
 public:
  // The folder of this process, made on first use.
  static const Scratch& get() {
    static const Scratch instance;
    return instance;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  const std::filesystem::path& folder() const { return folder_; }
  // Writes `bytes` to the file `name` in the folder, replacing it; its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
    return path;
  }

 private:
  Scratch() : folder_(base() / ("ofd-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  static std::filesystem::path base() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }
  std::filesystem::path folder_;
};

}  // namespace ofd::fuzz
