// The files a corpus test takes in this run.
//
// Under the sanitizers a corpus test has a time budget (its ctest TIMEOUT,
// set where its program is declared) and takes a fixed sample of its files
// to keep inside it: every n-th file of its sorted list, from the first,
// the n written beside the test. The sample never changes between runs, so
// a failure replays. A build without the sanitizers, or any run with
// OFD_TEST_PLAIN=1, takes every file.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The step of this run's sample: `under_sanitizers` in a sanitizer build
// unless OFD_TEST_PLAIN is set, else 1 (every file).
inline std::size_t corpus_sample_step(std::size_t under_sanitizers) {
  if (!kSanitizerBuild || under_sanitizers <= 1) return 1;
  const char* plain = std::getenv("OFD_TEST_PLAIN");
  return plain != nullptr && *plain != '\0' ? 1 : under_sanitizers;
}

// Whether the file at `index` of the sorted list is in the sample.
inline bool in_corpus_sample(std::size_t index, std::size_t step) { return step <= 1 || index % step == 0; }

}  // namespace testsupport
