// Access to the folder of real-world sample files for tests.
//
// The folder comes from the environment variable OFD_CORPUS_DIR; when that is
// unset, from OFD_DEFAULT_CORPUS_DIR, which the build sets to the shared
// corpus beside the source tree (../shared/corpus). Tests that need it call corpus_dir() and
// skip with GTEST_SKIP() when it returns nothing, so a checkout without the
// corpus still passes.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A folder of shared files outside the repository: the one the environment
// variable `variable` names, else `fallback` (the build's default, may be
// null); none when that is no folder.
inline std::optional<std::filesystem::path> shared_folder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  if (!v || !*v) v = fallback;
  if (!v || !*v) return std::nullopt;
  std::error_code ec;
  std::filesystem::path p(v);
  if (!std::filesystem::is_directory(p, ec)) return std::nullopt;
  return p;
}

inline std::optional<std::filesystem::path> corpus_dir() {
#ifdef OFD_DEFAULT_CORPUS_DIR
  return shared_folder("OFD_CORPUS_DIR", OFD_DEFAULT_CORPUS_DIR);
#else
  return shared_folder("OFD_CORPUS_DIR", nullptr);
#endif
}

// A file of the source tree (fixtures committed beside the tests).
inline std::filesystem::path source_path(const std::string& rel) {
#ifdef OFD_SOURCE_DIR
  return std::filesystem::path(OFD_SOURCE_DIR) / rel;
#else
  return std::filesystem::path(rel);
#endif
}

// The files of one corpus subfolder with the given extension, sorted by name.
inline std::vector<std::filesystem::path> corpus_files(const std::string& sub,
                                                      const std::string& ext) {
  std::vector<std::filesystem::path> out;
  auto dir = corpus_dir();
  if (!dir) return out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(*dir / sub, ec)) {
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every PDF of the corpus: the viewer test files of pdf/, then the
// producers' documents of producers/.
inline std::vector<std::filesystem::path> pdf_corpus_files() {
  std::vector<std::filesystem::path> out = corpus_files("pdf", ".pdf");
  for (auto& p : corpus_files("producers", ".pdf")) out.push_back(std::move(p));
  return out;
}

}  // namespace testsupport

// Skips the current test with a clear message when there is no corpus.
#define OFD_REQUIRE_CORPUS()                                                     \
  do {                                                                           \
    if (!::testsupport::corpus_dir())                                            \
      GTEST_SKIP() << "sample corpus not found (set OFD_CORPUS_DIR to enable)"; \
  } while (0)
