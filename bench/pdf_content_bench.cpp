// Parsing PDF content streams: the decoded page content streams of the
// sample corpus (first 200 pages of each file) parsed into operations,
// in operations and bytes per second.
//
// Reference: the same bytes cut into tokens by the reader's own lexer and
// nothing else. That is what "qpdf --show-object=N --filtered-stream-data
// | a plain tokenizer" measures once qpdf's process start, its own opening
// and decoding and the pipe are taken away, and it is the floor for any
// parser of these bytes: every operand and operator must at least be
// tokenized once. The ratio of the two rates is the cost of building the
// operands and operations on top of tokenizing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/object/content_parse.h"
#include "testsupport/corpus.h"

namespace {

using namespace ofd::pdf;

ReaderOptions conversion_options() {
  ReaderOptions o;
  o.tolerate_optional_errors = true;
  o.skip_bad_operators = true;
  o.accept_missing_endobj = true;
  return o;
}

// The decoded bytes of every content stream a page of the corpus names.
std::vector<SharedBytes> corpus_content_streams() {
  std::vector<SharedBytes> out;
  for (const auto& path : testsupport::corpus_files("pdf", ".pdf")) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    auto file = open_pdf_with_repair(bytes, {}, conversion_options());
    if (!file) continue;
    DocumentResolver resolver(*file->storage);
    for (std::uint32_t n = 0; n < 200; ++n) {
      auto page = get_page(*file, n);
      if (!page) break;
      if (!(*page)->contents) continue;
      for (const auto& stream : (*page)->contents->streams) {
        if (auto data = decode_stream_plain(*stream, resolver)) out.push_back(std::move(*data));
      }
    }
  }
  return out;
}

// The conversion's options over no document: the streams were decoded up
// front, and content operands never need to be resolved.
class SkippingResolver final : public ObjectResolver {
 public:
  PdfResult<Primitive> resolve_object(PlainRef ref, ParseFlags flags) override {
    return none_.resolve_object(ref, flags);
  }
  PdfResult<std::shared_ptr<const void>> resolve_typed(PlainRef ref,
                                                       const TypedFetchKey& key) override {
    return none_.resolve_typed(ref, key);
  }
  PdfResult<SharedBytes> stream_data(PlainRef id, StreamFileRange range,
                                     std::span<const DecodeFilter> filters) override {
    return none_.stream_data(id, range, filters);
  }
  ReaderOptions parse_options() const override { return conversion_options(); }

 private:
  NoResolver none_;
};

const std::vector<SharedBytes>& streams() {
  static const auto s = corpus_content_streams();
  return s;
}

void BM_ParseContentOperations(benchmark::State& state) {
  if (streams().empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  SkippingResolver resolver;
  std::int64_t ops = 0, bytes = 0;
  for (auto _ : state) {
    for (const SharedBytes& s : streams()) {
      auto parsed = parse_ops(*s, resolver);
      if (parsed) ops += static_cast<std::int64_t>(parsed->size());
      bytes += static_cast<std::int64_t>(s->size());
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["ops/s"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ParseContentOperations)->Unit(benchmark::kMillisecond);

void BM_TokenizeContentReference(benchmark::State& state) {
  if (streams().empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  std::int64_t tokens = 0, bytes = 0;
  for (auto _ : state) {
    for (const SharedBytes& s : streams()) {
      Lexer lexer{std::span<const std::uint8_t>(*s)};
      while (auto t = lexer_next(lexer)) {
        benchmark::DoNotOptimize(t->slice.data());
        ++tokens;
      }
      bytes += static_cast<std::int64_t>(s->size());
    }
  }
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TokenizeContentReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
