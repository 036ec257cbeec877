// Reading a synthetic package of 250 to 2000 pages into the document model:
// time per page (which should stay flat as the page count grows), the heap
// the package holds afterwards (parts + model), the peak heap during the
// read against that, and the model's bytes per page object.
//
// A second benchmark writes that package back, against the time of its read.
//
// A third breaks one page object's cost down: the size of the
// records held inline in the object vector and the heap each kind of object
// allocates besides.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bench/heap_meter.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/page_object.h"
#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTextPerPage = 30;
constexpr int kPathsPerPage = 10;

// One text object as converters write them: colour child, glyph mapping,
// one text code with advances.
std::string text_object(int id, int y) {
  return "<ofd:TextObject ID=\"" + std::to_string(id) +
         "\" CTM=\"0.3528 0 0 0.3528 0 0\" Boundary=\"30.5 " + std::to_string(y) +
         ".25 150.2 5.1\" Font=\"3\" Size=\"10.5\"><ofd:FillColor Value=\"0 0 0\"/>"
         "<ofd:CGTransform CodePosition=\"0\" CodeCount=\"8\" GlyphCount=\"8\">"
         "<ofd:Glyphs>5078 6931 5232 7003 1226 3800 10714 57</ofd:Glyphs></ofd:CGTransform>"
         "<ofd:TextCode X=\"0\" Y=\"9.02\" DeltaX=\"10.5 10.5 10.5 10.5 10.5 10.5 10.5\">"
         "市政府文件处理办</ofd:TextCode></ofd:TextObject>";
}

std::string path_object(int id, int y) {
  return "<ofd:PathObject ID=\"" + std::to_string(id) + "\" Boundary=\"20 " + std::to_string(y) +
         " 170 0.5\" LineWidth=\"0.35\"><ofd:StrokeColor Value=\"128 128 128\"/>"
         "<ofd:AbbreviatedData>M 0 0 L 170 0 L 170 0.5 B 1 2 3 4 5 6 "
         "Q 1 1 2 2 L 0 0.5 C</ofd:AbbreviatedData></ofd:PathObject>";
}

std::string page_content(int page) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page "
      "xmlns:ofd=\"http://www.ofdspec.org/2016\">"
      "<ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area><ofd:Content>"
      "<ofd:Layer ID=\"" +
      std::to_string(page * 100) + "\">";
  int id = page * 100 + 1;
  for (int i = 0; i < kTextPerPage; ++i) xml += text_object(id++, 10 + i * 9);
  for (int i = 0; i < kPathsPerPage; ++i) xml += path_object(id++, 12 + i * 27);
  xml += "</ofd:Layer></ofd:Content></ofd:Page>";
  return xml;
}

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes synthetic_package(int pages) {
  ofd::PartMap parts;
  ofd::put_part(parts, "OFD.xml",
                bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\" "
                         "DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>1</ofd:DocID>"
                         "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>"
                         "</ofd:OFD>"));
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document "
      "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData><ofd:MaxUnitID>" +
      std::to_string(pages * 100 + 100) +
      "</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>"
      "</ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>";
  for (int p = 0; p < pages; ++p) {
    doc += "<ofd:Page ID=\"" + std::to_string(p * 100 + 99) + "\" BaseLoc=\"Pages/Page_" +
           std::to_string(p) + "/Content.xml\"/>";
    ofd::put_part(parts, "Doc_0/Pages/Page_" + std::to_string(p) + "/Content.xml",
                  bytes_of(page_content(p)));
  }
  doc += "</ofd:Pages></ofd:Document>";
  ofd::put_part(parts, "Doc_0/Document.xml", bytes_of(doc));
  ofd::put_part(parts, "Doc_0/PublicRes.xml",
                bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res "
                         "xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\"><ofd:Fonts>"
                         "<ofd:Font ID=\"3\" FontName=\"SimSun\" FamilyName=\"SimSun\"/>"
                         "</ofd:Fonts></ofd:Res>"));
  return *ofd::write_zip_parts(parts);
}

void BM_ReadSyntheticPackage(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const Bytes archive = synthetic_package(pages);
  std::size_t held = 0, peak = 0, parts_bytes = 0, objects = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    bench::reset_heap_peak();
    auto read = ofd::read_package(archive);
    if (!read) return state.SkipWithError(read.error().message.c_str());
    std::optional<ofd::OfdPackage> pkg = std::move(*read);
    held = bench::heap_in_use() - before;
    peak = bench::heap_peak() - before;
    parts_bytes = 0;
    for (const auto& [k, v] : pkg->parts) parts_bytes += v->size();
    objects = 0;
    for (const auto& page : pkg->documents[0].root.pages) {
      for (const auto& layer : page.layers) {
        for (const auto& block : layer.blocks) objects += block.objects.size();
      }
    }
    state.PauseTiming();
    pkg.reset();
    state.ResumeTiming();
  }
  const double model = static_cast<double>(held) - static_cast<double>(parts_bytes);
  state.counters["pages"] = pages;
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["archive_MB"] = static_cast<double>(archive.size()) / 1e6;
  state.counters["parts_MB"] = static_cast<double>(parts_bytes) / 1e6;
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_over_held"] = static_cast<double>(peak) / static_cast<double>(held);
  state.counters["model_B_per_object"] = model / static_cast<double>(objects);
  state.counters["us_per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadSyntheticPackage)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// Writing the same synthetic package back after reading it, beside the read
// alone: a plain write keeps every part and should cost about what the read
// costs ("write_over_read").
void BM_WriteSyntheticPackage(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const Bytes archive = synthetic_package(pages);
  auto read = ofd::read_package(archive);
  if (!read) return state.SkipWithError(read.error().message.c_str());
  const auto start = std::chrono::steady_clock::now();
  constexpr int kReads = 3;
  for (int i = 0; i < kReads; ++i) benchmark::DoNotOptimize(ofd::read_package(archive));
  const double read_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReads;
  for (auto _ : state) {
    auto written = ofd::write_package(*read);
    if (!written) return state.SkipWithError(written.error().message.c_str());
    benchmark::DoNotOptimize(written);
  }
  state.counters["pages"] = pages;
  state.counters["read_ms"] = read_s * 1e3;
  state.counters["us_per_page"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteSyntheticPackage)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// Where one object's bytes go: "inline_B" is what the object vector holds
// per element (sizeof PageObject, whatever the kind), "heap_B" what parsing
// one object allocates besides (strings, vectors, nested records).
void BM_ObjectCostBreakdown(benchmark::State& state) {
  const bool text = state.range(0) == 0;
  std::string layer = "<Layer>";
  constexpr int kCount = 1000;
  for (int i = 0; i < kCount; ++i) layer += text ? text_object(i + 1, i) : path_object(i + 1, i);
  layer += "</Layer>";
  auto tree = ofd::parse_xml_dom(layer);
  if (!tree) return state.SkipWithError("layer does not parse");
  std::size_t heap = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    auto objects = ofd::parse_page_objects(*tree);
    if (!objects) return state.SkipWithError(objects.error().message.c_str());
    objects->shrink_to_fit();
    heap = bench::heap_in_use() - before - objects->capacity() * sizeof(ofd::PageObject);
    benchmark::DoNotOptimize(objects);
  }
  state.counters["inline_B"] = sizeof(ofd::PageObject);
  state.counters["heap_B"] = static_cast<double>(heap) / kCount;
  state.counters["GraphicProps_B"] = sizeof(ofd::GraphicProps);
  state.counters["ColorFill_B"] = sizeof(ofd::ColorFill);
  state.counters["TextObject_B"] = sizeof(ofd::TextObject);
  state.counters["TextCode_B"] = sizeof(ofd::TextCode);
  state.counters["PathObject_B"] = sizeof(ofd::PathObject);
  // Where GraphicProps' bytes go: the two colours (each as large as the
  // largest fill kind, the pattern with its cell) and their attributes,
  // the matrix and the box, and the rest.
  using Props = ofd::GraphicProps;
  const double colours = 2.0 * sizeof(Props::fill_color) + 2.0 * sizeof(Props::fill_attrs);
  const double geometry = sizeof(Props::ctm) + sizeof(Props::boundary);
  state.counters["props_colours_B"] = colours;
  state.counters["props_ctm_box_B"] = geometry;
  state.counters["props_rest_B"] = static_cast<double>(sizeof(Props)) - colours - geometry;
  state.counters["PatternColor_B"] = sizeof(ofd::PatternColor);
  state.counters["AxialColor_B"] = sizeof(ofd::AxialColor);
  state.counters["ColorValue_B"] = sizeof(ofd::ColorValue);
}
BENCHMARK(BM_ObjectCostBreakdown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
