// Signature verification over every signed sample package, the packages
// already opened: signatures verified per second (items/s). Skips
// (reports an error) when the sample corpus is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/document/package_reader.h"
#include "sign/verify/signature_verify.h"
#include "testsupport/corpus.h"

namespace {

// Files that cannot be read as a package are passed over, so one bad sample does not stop the run;
// an empty result makes the benchmark report an error.
std::vector<ofd::OfdPackage> signed_packages() {
  std::vector<ofd::OfdPackage> out;
  for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto pkg = ofd::read_package(bytes);
    if (!pkg) continue;
    // One document with a non-empty signature list is enough; a list that is present but empty
    // does not count.
    const bool has_signatures = std::ranges::any_of(pkg->documents, [](const ofd::OfdDocument& d) {
      return d.signatures && !d.signatures->signatures.empty();
    });
    if (has_signatures) out.push_back(std::move(*pkg));
  }
  return out;
}

void BM_VerifyCorpusSignatures(benchmark::State& state) {
  // Static because the library may call this function several times while choosing an iteration
  // count; the corpus is loaded once, outside the timed loop.
  static const std::vector<ofd::OfdPackage> packages = signed_packages();
  if (packages.empty()) {
    state.SkipWithError("no signed sample packages (set OFD_CORPUS_DIR)");
    return;
  }
  std::int64_t signatures = 0;
  for (auto _ : state) {
    for (const ofd::OfdPackage& pkg : packages) {
      auto results = ofd::sign::verify_signatures(pkg, {});
      // An error ends the whole benchmark, while the entries of a successful result are only
      // counted, not inspected.
      if (!results) {
        state.SkipWithError("verification failed on a sample");
        return;
      }
      signatures += static_cast<std::int64_t>(results->size());
      benchmark::DoNotOptimize(results);
    }
  }
  // The library expects the total over all iterations: 3 signatures over 10 iterations give 30.
  state.SetItemsProcessed(signatures);
  state.counters["packages"] = static_cast<double>(packages.size());
}
BENCHMARK(BM_VerifyCorpusSignatures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
