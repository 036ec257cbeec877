// Package container throughput, each side by side with its reference in
// one run (see paired.h): reading every sample package into a PartMap and
// writing it back against libzip doing the same into and out of memory,
// and parsing the XML parts against expat building the same trees. Also
// the heap the read parts hold against their content, and the time and heap
// a hostile archive costs before it is refused. Skips (reports an
// error) when the sample corpus is absent.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "bench/generated_package.h"
#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "core/package/zip_package.h"
#include "core/tests/zip_test_archive.h"
#include "core/xml/xml_reader.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::vector<Bytes>& corpus() {
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> out;
    for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
      std::ifstream in(f, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return files;
}

// The packages both sides open (a damaged sample is left out of the race).
const std::vector<ofd::PartMap>& corpus_parts() {
  static const std::vector<ofd::PartMap> maps = [] {
    std::vector<ofd::PartMap> out;
    for (const auto& bytes : corpus()) {
      if (auto parts = ofd::open_zip_package(bytes)) out.push_back(std::move(*parts));
    }
    return out;
  }();
  return maps;
}

std::vector<const Bytes*> readable_corpus() {
  std::vector<const Bytes*> out;
  for (const auto& bytes : corpus()) {
    if (ofd::open_zip_package(bytes)) out.push_back(&bytes);
  }
  return out;
}

bool is_xml_key(const std::string& key) {
  return key.size() >= 4 && ofd::base::equals_ascii_nocase(key.substr(key.size() - 4), ".xml");
}

// The rule of write_zip_parts: stored when the extension after the last "."
// (the whole name when it has none), ASCII case folded, is one of these.
bool is_stored_key(const std::string& key) {
  static constexpr std::array<std::string_view, 16> kStored = {
      "gz",  "jpg", "png", "jb2", "jp2", "jpx",  "j2k",   "zip",
      "mp4", "mp3", "avi", "wmv", "wav", "jpeg", "jbig2", "j2000"};
  const std::size_t dot = key.rfind('.');
  const std::string ext =
      ofd::base::ascii_lower(dot == std::string::npos ? key : key.substr(dot + 1));
  return std::find(kStored.begin(), kStored.end(), ext) != kStored.end();
}

// ---- the libzip reference --------------------------------------------------

using RefParts = std::map<std::string, std::shared_ptr<const Bytes>, std::less<>>;

// Every file entry of an archive in memory, as our reader keeps them: one
// shared buffer of the exact size per entry (libzip checks the CRC-32).
RefParts libzip_open(const Bytes& archive) {
  RefParts parts;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (za == nullptr) {
    zip_source_free(src);
    return parts;
  }
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    const std::string name = st.name;
    if (name.ends_with('/')) continue;
    auto buf = std::make_shared<Bytes>(st.size);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) continue;
    zip_fread(f, buf->data(), st.size);
    zip_fclose(f);
    parts.insert_or_assign(name, std::move(buf));
  }
  zip_discard(za);
  return parts;
}

// The archive of `parts` in memory, made as our writer makes it: deflate
// at level 6, already compressed formats stored.
Bytes libzip_write(const RefParts& parts) {
  Bytes out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(sink);
  zip_t* za = zip_open_from_source(sink, ZIP_TRUNCATE, &err);
  for (const auto& [name, buf] : parts) {
    zip_source_t* s = zip_source_buffer(za, buf->data(), buf->size(), 0);
    const zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(s);
      continue;
    }
    if (is_stored_key(name)) {
      zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    } else {
      zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6);
    }
  }
  zip_close(za);
  zip_stat_t st;
  if (zip_source_stat(sink, &st) == 0 && zip_source_open(sink) == 0) {
    out.resize(st.size);
    zip_source_read(sink, out.data(), st.size);
    zip_source_close(sink);
  }
  zip_source_free(sink);
  return out;
}

// ---- the expat reference ---------------------------------------------------

// Builds the same tree as parse_xml_dom: local names, attributes as
// written, character data joined per element.
struct ExpatTree {
  ofd::XmlElement root;
  std::vector<ofd::XmlElement*> open;

  static void start(void* self, const XML_Char* name, const XML_Char** attrs) {
    auto* t = static_cast<ExpatTree*>(self);
    std::string_view n = name;
    if (auto colon = n.find(':'); colon != std::string_view::npos) n = n.substr(colon + 1);
    ofd::XmlElement* e;
    if (t->open.empty()) {
      e = &t->root;
    } else {
      e = &t->open.back()->children.emplace_back();
    }
    e->name = n;
    for (int i = 0; attrs[i] != nullptr; i += 2) {
      std::string_view an = attrs[i];
      if (an == "xmlns" || an.starts_with("xmlns:")) continue;
      e->attributes.push_back({std::string(an), attrs[i + 1]});
    }
    t->open.push_back(e);
  }
  static void end(void* self, const XML_Char*) { static_cast<ExpatTree*>(self)->open.pop_back(); }
  static void chars(void* self, const XML_Char* s, int len) {
    auto* t = static_cast<ExpatTree*>(self);
    if (!t->open.empty()) t->open.back()->text.append(s, static_cast<std::size_t>(len));
  }
};

ofd::XmlElement expat_parse(const Bytes& bytes) {
  ExpatTree tree;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &tree);
  XML_SetElementHandler(p, ExpatTree::start, ExpatTree::end);
  XML_SetCharacterDataHandler(p, ExpatTree::chars);
  XML_Parse(p, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 1);
  XML_ParserFree(p);
  return std::move(tree.root);
}

// ---- benchmarks --------------------------------------------------------------

// Heap held by the parts of every sample package, against their content.
void BM_PartsHeldInMemory(benchmark::State& state) {
  if (corpus().empty()) return state.SkipWithError("sample corpus not found");
  std::uint64_t content = 0, held = 0, archives = 0;
  for (auto _ : state) {
    content = held = archives = 0;
    for (const auto& bytes : corpus()) {
      const std::size_t before = bench::heap_in_use();
      auto parts = ofd::open_zip_package(bytes);
      if (!parts) continue;
      held += bench::heap_in_use() - before;
      archives += bytes.size();
      for (const auto& [k, v] : *parts) content += v->size();
    }
  }
  state.counters["content_MB"] = static_cast<double>(content) / 1e6;
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["held_ratio"] = static_cast<double>(held) / static_cast<double>(content);
  state.counters["archives_MB"] = static_cast<double>(archives) / 1e6;
}
BENCHMARK(BM_PartsHeldInMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A hostile archive of about a megabyte: one entry of a little more than
// 1 GiB of zeros, declared at its real size (arg 0) or at one kilobyte (arg
// 1). Reports the time to the refusal and the heap reached on the way.
void BM_RefuseZipBomb(benchmark::State& state) {
  ziptest::RawEntry bomb = ziptest::deflated_zeros("Doc_0/Pages/Page_0/Content.xml", 1025);
  if (state.range(0) == 1) bomb.usize = 1024;
  const Bytes archive = ziptest::build_archive({bomb});
  std::size_t peak = 0;
  bool refused = true;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    bench::reset_heap_peak();
    auto parts = ofd::open_zip_package(archive);
    refused = refused && !parts.has_value();
    peak = bench::heap_peak() - before;
  }
  if (!refused) return state.SkipWithError("the hostile archive was read");
  state.counters["archive_MB"] = static_cast<double>(archive.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_RefuseZipBomb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenCorpus_vs_libzip(benchmark::State& state) {
  const auto files = readable_corpus();
  if (files.empty()) return state.SkipWithError("sample corpus not found");
  bench::run_paired(
      state,
      [&] {
        for (const Bytes* f : files) benchmark::DoNotOptimize(ofd::open_zip_package(*f));
      },
      [&] {
        for (const Bytes* f : files) benchmark::DoNotOptimize(libzip_open(*f));
      });
}
BENCHMARK(BM_OpenCorpus_vs_libzip)->Unit(benchmark::kMillisecond);

// A generated package of 1,000 pages, each 50 lines of 30 CJK characters
// (the text of the OFD to PDF document benchmark, without its font): at
// about 5 MiB, large enough that the read counts it before holding it.
Bytes generated_pages_package() {
  ofd::PartMap parts;
  std::uint32_t seed = 1;
  for (int page = 0; page < 1000; ++page) {
    std::string objects;
    for (int line = 0; line < 50; ++line) {
      std::string text;
      for (int c = 0; c < 30; ++c) {
        seed = seed * 1103515245u + 12345u;
        const char32_t ch = 0x4E00 + (seed >> 16) % 3000;
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
      }
      objects += fmt::format(
          "<ofd:TextObject ID=\"{}\" Boundary=\"20 {} 170 5\" Font=\"5\" Size=\"3.5\">"
          "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"3.5\" DeltaX=\"g 29 5.5\">{}"
          "</ofd:TextCode></ofd:TextObject>",
          1000 + line, 20 + line * 5.2, text);
    }
    bench::put_page(parts, page, objects);
  }
  bench::put_document_frame(parts, 1000, "");
  auto zip = ofd::write_zip_parts(parts);
  return zip ? std::move(*zip) : Bytes{};
}

void BM_OpenGenerated_vs_libzip(benchmark::State& state) {
  const Bytes archive = generated_pages_package();
  if (!ofd::open_zip_package(archive)) return state.SkipWithError("the generated package does not open");
  bench::run_paired(
      state, [&] { benchmark::DoNotOptimize(ofd::open_zip_package(archive)); },
      [&] { benchmark::DoNotOptimize(libzip_open(archive)); });
  state.counters["archive_MiB"] = static_cast<double>(archive.size()) / (1 << 20);
}
BENCHMARK(BM_OpenGenerated_vs_libzip)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_OpenRewriteCorpus_vs_libzip(benchmark::State& state) {
  const auto files = readable_corpus();
  if (files.empty()) return state.SkipWithError("sample corpus not found");
  std::size_t ours_out = 0, ref_out = 0;
  bench::run_paired(
      state,
      [&] {
        ours_out = 0;
        for (const Bytes* f : files) {
          auto parts = ofd::open_zip_package(*f);
          auto out = ofd::write_zip_parts(*parts);
          ours_out += out ? out->size() : 0;
          benchmark::DoNotOptimize(out);
        }
      },
      [&] {
        ref_out = 0;
        for (const Bytes* f : files) {
          const Bytes out = libzip_write(libzip_open(*f));
          ref_out += out.size();
          benchmark::DoNotOptimize(out);
        }
      });
  // The same entries with the same methods give archives of nearly the
  // same size; a gap here means the two sides no longer do the same work.
  state.counters["ours_out_MB"] = static_cast<double>(ours_out) / 1e6;
  state.counters["ref_out_MB"] = static_cast<double>(ref_out) / 1e6;
}
// Left to itself the benchmark library runs this once: one order only.
BENCHMARK(BM_OpenRewriteCorpus_vs_libzip)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ParseXmlParts_vs_expat(benchmark::State& state) {
  std::vector<std::span<const std::uint8_t>> ours;
  std::vector<const Bytes*> theirs;
  for (const auto& parts : corpus_parts()) {
    for (const auto& [k, v] : parts) {
      // Parts both parsers accept; expat refuses legacy encodings it does
      // not know, which ours reads.
      if (!is_xml_key(k) || !ofd::parse_xml_dom(std::span<const std::uint8_t>(*v))) continue;
      XML_Parser p = XML_ParserCreate("UTF-8");
      const bool ok = XML_Parse(p, reinterpret_cast<const char*>(v->data()),
                                static_cast<int>(v->size()), 1) == XML_STATUS_OK;
      XML_ParserFree(p);
      if (!ok) continue;
      ours.emplace_back(*v);
      theirs.push_back(v.get());
    }
  }
  if (ours.empty()) return state.SkipWithError("sample corpus not found");
  bench::run_paired(
      state,
      [&] {
        for (auto part : ours) benchmark::DoNotOptimize(ofd::parse_xml_dom(part));
      },
      [&] {
        for (const Bytes* part : theirs) benchmark::DoNotOptimize(expat_parse(*part));
      });
  state.counters["parts"] = static_cast<double>(ours.size());
}
BENCHMARK(BM_ParseXmlParts_vs_expat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
