// Opening PDF files: the whole sample corpus opened and every object of
// each resolved (objects per second), and the repair scan over large
// damaged input (bytes per second): a 50 MiB file of objects whose
// startxref is wrong, and 50 MiB of binary garbage with no object at all,
// which must finish in time linear in its size. And every page of a flat
// page tree fetched in turn (pages per second), whose cost must grow
// linearly with the page count. And a million table rows that all miss
// their objects, resolved (rows per file scan). And every member of a
// large object stream resolved through rows that all give index 0, beside
// the same stream with right indices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "bench/pdf_xref.h"
#include "pdf/file/open_pdf.h"
#include "testsupport/corpus.h"

namespace {

using ofd::pdf::DocumentResolver;
using ofd::pdf::ParseFlags;
using ofd::pdf::PlainRef;

std::vector<std::vector<std::uint8_t>> corpus_pdfs() {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& path : testsupport::corpus_files("pdf", ".pdf")) {
    std::ifstream in(path, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

ofd::pdf::ReaderOptions conversion_options() {
  ofd::pdf::ReaderOptions o;
  o.tolerate_optional_errors = true;
  o.skip_bad_operators = true;
  o.accept_missing_endobj = true;
  return o;
}

void BM_OpenCorpusResolveAll(benchmark::State& state) {
  static const auto files = corpus_pdfs();
  if (files.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  std::int64_t objects = 0, bytes = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      auto file = ofd::pdf::open_pdf_with_repair(f, {}, conversion_options());
      bytes += static_cast<std::int64_t>(f.size());
      if (!file) continue;
      DocumentResolver resolver(*file->storage);
      for (std::uint64_t id = 1; id < file->storage->xref_table.size(); ++id) {
        auto object = resolver.resolve_object(PlainRef{id, 0}, ParseFlags::ANY);
        benchmark::DoNotOptimize(object);
        ++objects;
      }
    }
  }
  state.counters["objects/s"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpenCorpusResolveAll)->Unit(benchmark::kMillisecond);

constexpr std::size_t kLarge = std::size_t{50} << 20;

// Objects of page-content-like size up to 50 MiB, then a startxref that
// points nowhere: the whole file goes through the repair.
const std::vector<std::uint8_t>& damaged_file() {
  static const std::vector<std::uint8_t> data = [] {
    std::string s =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    const std::string body(400, 'x');
    for (std::uint64_t id = 3; s.size() < kLarge; ++id) {
      s += std::to_string(id % 900000 + 3) + " 0 obj << /Length 400 >> stream\n" + body +
           "\nendstream endobj\n";
    }
    s += "trailer << /Root 1 0 R >>\nstartxref\n999999999\n%%EOF\n";
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }();
  return data;
}

const std::vector<std::uint8_t>& garbage_file() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> out(kLarge);
    std::uint32_t x = 2463534242u;
    for (auto& b : out) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return out;
  }();
  return data;
}

void repair(benchmark::State& state, const std::vector<std::uint8_t>& data) {
  for (auto _ : state) {
    auto file = ofd::pdf::open_pdf_with_repair(data, {}, conversion_options());
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_RepairDamagedFile(benchmark::State& state) {
  repair(state, damaged_file());
}
BENCHMARK(BM_RepairDamagedFile)->Unit(benchmark::kMillisecond);

void BM_RepairGarbage(benchmark::State& state) {
  repair(state, garbage_file());
}
BENCHMARK(BM_RepairGarbage)->Unit(benchmark::kMillisecond);

// A file whose page tree is one node listing `pages` leaves, with a
// cross-reference table.
std::vector<std::uint8_t> flat_tree_file(std::size_t pages) {
  ofd::bench::PdfObjects pdf("%PDF-1.7\n");
  auto object = [&](const std::string& body) { pdf.add(body); };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(i + 3) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (std::size_t i = 0; i < pages; ++i) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  }
  return std::move(pdf).finish();
}

void BM_EveryPageOfFlatTree(benchmark::State& state) {
  const auto pages = static_cast<std::uint32_t>(state.range(0));
  const auto data = flat_tree_file(pages);
  for (auto _ : state) {
    auto file = ofd::pdf::open_pdf_with_repair(data, {}, conversion_options());
    if (!file) {
      state.SkipWithError("flat tree did not open");
      return;
    }
    for (std::uint32_t n = 0; n < pages; ++n) {
      auto page = ofd::pdf::get_page(*file, n);
      benchmark::DoNotOptimize(page);
    }
  }
  state.counters["pages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EveryPageOfFlatTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A file of `objects` small objects whose only section is a cross-reference
// stream without widths (W [0 0 0]) over a million numbers: every row says
// offset 0, where the catalog's header is, so every other object is looked
// up among the headers the scan of the file found, and a number with no
// header is none.
std::vector<std::uint8_t> rows_without_widths_file(std::size_t objects) {
  std::string s =
      "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
  for (std::size_t id = 4; id < objects + 4; ++id) {
    s += std::to_string(id) + " 0 obj << /Kind /Filler /Value " + std::to_string(id) +
         " >> endobj\n";
  }
  const std::size_t xref = s.size();
  s += "999999 0 obj << /Type /XRef /Size 1000000 /W [0 0 0] /Index [0 1000000] /Root 1 0 R "
       "/Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Every one of the million rows resolved, which scans the file once, beside
// the repair of the same file (that one scan and the table built from it).
// The ratio stays flat as the file grows: a scan per row would multiply the
// file's size by the rows.
void BM_MillionRowsWithoutWidths(benchmark::State& state) {
  const auto data = rows_without_widths_file(static_cast<std::size_t>(state.range(0)));
  std::string damaged(data.begin(), data.end());
  damaged.replace(damaged.rfind("startxref\n") + 10, 0, "9");
  const std::vector<std::uint8_t> repaired(damaged.begin(), damaged.end());
  std::size_t found = 0;
  bench::run_paired(
      state,
      [&] {
        auto file = ofd::pdf::open_pdf_with_repair(data, {}, conversion_options());
        if (!file) return;
        DocumentResolver resolver(*file->storage);
        found = 0;
        for (std::uint64_t id = 1; id < file->storage->xref_table.size(); ++id) {
          found += resolver.resolve_object(PlainRef{id, 0}, ParseFlags::ANY).has_value();
        }
      },
      [&] {
        auto file = ofd::pdf::open_pdf_with_repair(repaired, {}, conversion_options());
        benchmark::DoNotOptimize(file);
      });
  // Every object of the file, and none of the numbers without a header.
  state.counters["objects_found"] = static_cast<double>(found);
  state.counters["file_MiB"] = static_cast<double>(data.size()) / (1 << 20);
}
BENCHMARK(BM_MillionRowsWithoutWidths)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(500'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// Catalog 1, pages 2, page 3 and object stream 4 of `members` members
// (numbers 10 on, each a small dictionary), behind cross-reference stream 5
// whose rows give each member the index `index_of` names (W [1 4 3], so
// no index wraps). Nothing is compressed.
template <class IndexOf>
std::vector<std::uint8_t> object_stream_file(std::size_t members, IndexOf index_of) {
  constexpr std::uint64_t kFirstMember = 10;
  std::string s = "%PDF-1.7\n";
  std::vector<std::size_t> at;
  const auto object = [&](const std::string& body) {
    at.push_back(s.size());
    s += std::to_string(at.size()) + " 0 obj " + body + " endobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  std::string head, bodies;
  for (std::size_t i = 0; i < members; ++i) {
    head += std::to_string(kFirstMember + i) + " " + std::to_string(bodies.size()) + " ";
    bodies += "<< /Member " + std::to_string(i) + " >>\n";
  }
  object("<< /Type /ObjStm /N " + std::to_string(members) + " /First " +
         std::to_string(head.size()) + " /Length " + std::to_string(head.size() + bodies.size()) +
         " >> stream\n" + head + bodies + "\nendstream");
  const std::size_t xref = s.size();
  std::string rows;
  const auto row = [&](std::uint8_t type, std::uint64_t a, std::uint64_t b) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((a >> shift) & 0xff);
    for (int shift = 16; shift >= 0; shift -= 8) rows += static_cast<char>((b >> shift) & 0xff);
  };
  row(0, 0, 0);
  for (const std::size_t offset : at) row(1, offset, 0);
  row(1, xref, 0);
  for (std::uint64_t id = 6; id < kFirstMember; ++id) row(0, 0, 0);
  for (std::size_t i = 0; i < members; ++i) row(2, 4, index_of(i));
  const std::string size = std::to_string(kFirstMember + members);
  s += "5 0 obj << /Type /XRef /Size " + size + " /W [1 4 3] /Root 1 0 R /Length " +
       std::to_string(rows.size()) + " >> stream\n" + rows + "\nendstream endobj\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Every member of one object stream resolved, its rows all giving index 0
// (each member then found by its number in the stream's own list), beside
// the same file whose rows give each member its own index. The ratio stays
// near 1 as the stream grows: a search of the list per lookup would make
// the first side grow with the square of the members.
void BM_ObjectStreamRowsAtIndexZero(benchmark::State& state) {
  const auto members = static_cast<std::size_t>(state.range(0));
  const auto zero = object_stream_file(members, [](std::size_t) { return 0; });
  const auto right = object_stream_file(members, [](std::size_t i) { return i; });
  std::size_t found_zero = 0, found_right = 0;
  const auto resolve_all = [](const std::vector<std::uint8_t>& data, std::size_t& found) {
    found = 0;
    auto file = ofd::pdf::open_pdf_with_repair(data, {}, conversion_options());
    if (!file) return;
    DocumentResolver resolver(*file->storage);
    for (std::uint64_t id = 10; id < file->storage->xref_table.size(); ++id) {
      found += resolver.resolve_object(PlainRef{id, 0}, ParseFlags::ANY).has_value();
    }
  };
  bench::run_paired(
      state, [&] { resolve_all(zero, found_zero); }, [&] { resolve_all(right, found_right); });
  // Every member, on both sides.
  state.counters["found_index_0"] = static_cast<double>(found_zero);
  state.counters["found_right"] = static_cast<double>(found_right);
  state.counters["file_MiB"] = static_cast<double>(zero.size()) / (1 << 20);
}
BENCHMARK(BM_ObjectStreamRowsAtIndexZero)
    ->Arg(30'000)
    ->Arg(300'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
BENCHMARK_MAIN();
