// Package container throughput on the largest sample package: reading the
// archive into a PartMap, writing it back, and parsing its XML parts.
// Skips (reports an error) when the sample corpus is absent.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"
#include "testsupport/corpus.h"

namespace {

std::vector<std::uint8_t> largest_package() {
  std::vector<std::uint8_t> best;
  for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(f, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() > best.size()) best = std::move(bytes);
  }
  return best;
}

const std::vector<std::uint8_t>& sample() {
  static const std::vector<std::uint8_t> bytes = largest_package();
  return bytes;
}

bool is_xml_key(const std::string& key) {
  if (key.size() < 4) return false;
  std::string tail = key.substr(key.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".xml";
}

void BM_OpenZipPackage(benchmark::State& state) {
  const auto& bytes = sample();
  if (bytes.empty()) return state.SkipWithError("sample corpus not found");
  for (auto _ : state) {
    auto parts = ofd::open_zip_package(bytes);
    benchmark::DoNotOptimize(parts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenZipPackage)->Unit(benchmark::kMillisecond);

void BM_WriteZipParts(benchmark::State& state) {
  const auto& bytes = sample();
  if (bytes.empty()) return state.SkipWithError("sample corpus not found");
  const auto parts = ofd::open_zip_package(bytes);
  if (!parts) return state.SkipWithError("sample package does not open");
  std::uint64_t content = 0;
  for (const auto& [k, v] : *parts) content += v->size();
  for (auto _ : state) {
    auto archive = ofd::write_zip_parts(*parts);
    benchmark::DoNotOptimize(archive);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content));
}
BENCHMARK(BM_WriteZipParts)->Unit(benchmark::kMillisecond);

void BM_ParseXmlParts(benchmark::State& state) {
  const auto& bytes = sample();
  if (bytes.empty()) return state.SkipWithError("sample corpus not found");
  const auto parts = ofd::open_zip_package(bytes);
  if (!parts) return state.SkipWithError("sample package does not open");
  std::uint64_t xml_bytes = 0;
  for (const auto& [k, v] : *parts) {
    if (is_xml_key(k)) xml_bytes += v->size();
  }
  for (auto _ : state) {
    for (const auto& [k, v] : *parts) {
      if (!is_xml_key(k)) continue;
      auto tree = ofd::parse_xml_dom(std::span<const std::uint8_t>(*v));
      benchmark::DoNotOptimize(tree);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml_bytes));
}
BENCHMARK(BM_ParseXmlParts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
