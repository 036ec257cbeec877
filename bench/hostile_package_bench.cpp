// Hostile OFD packages, generated here: how long each takes to be refused
// or drawn, and the heap it costs on the way (heap_peak_MiB).
//
// - ManyEntryBomb: an archive of 100 entries, each 60 MiB of zeros
//   deflated (about 61 KB apiece, 6.1 MB in all), read as a package (Arg 0)
//   and converted to PDF as the application does (Arg 1). Every entry is
//   under the per-entry floor; only the package-wide bound stops it.
// - CompositeFanOut: twelve composite units, each drawing the next four
//   times, the last a small square (about 4^11 draws were asked for), on one
//   page: previewed (Arg 0), converted to PDF (Arg 1) and repaired to
//   OFD/A (Arg 2; warnings counts its actions).
// - ManyPages: one document of N Page entries that all name one
//   Content.xml of M filled squares (first and second Args: 8,000,000,
//   1,000,000, 200,000 or 100,000 entries of one square, the first three
//   over the most a package may list; and 1,000 entries of 1,500 squares,
//   a page file of 177 KB parsed again for every entry of a whole read),
//   taken as the application takes a file (third Arg): read as a package
//   (0), converted to PDF (1), repaired to OFD/A (2) and given a new title
//   (3), each through the per-file job with this build's services, and
//   page 1 previewed through the preview command (4: read, drawn at
//   288 dpi, PNG). `refused` is 1 when the job or the read failed (the
//   label says why), `seconds` the call.
// - SharedPageResources: the corpus's case files whose pages share one
//   page resource file (named by many entries of one page file, or by many
//   page files), taken the same ways, and also checked for OFD/A through
//   its command (5) and read for the metadata form (6); OFD to PDF
//   converts page 1 only. Skipped without the corpus folder.
//
// Run one at a time under /usr/bin/time -v for the resident peak as well,
// e.g. --benchmark_filter=ManyEntryBomb.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/commands/command_table.h"
#include "app/job/process_file.h"
#include "archive/ofda.h"
#include "bench/generated_package.h"
#include "bench/heap_meter.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "meta/doc_info_view.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// One entry of an archive written here: its raw deflate data, with the
// CRC and size of what it inflates to.
struct RawEntry {
  std::string name;
  Bytes deflated;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// A raw deflate stream of `parts` concatenated, at `level`, with its CRC
// and size: fed a part at a time, so that a large text is never copied.
RawEntry deflated_entry(std::string name, const std::vector<std::string_view>& parts, int level) {
  RawEntry entry{std::move(name), {}, 0, 0};
  Bytes chunk(std::size_t{1} << 20);
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string_view part = parts[k];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    zs.avail_in = static_cast<uInt>(part.size());
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs, k + 1 == parts.size() ? Z_FINISH : Z_NO_FLUSH);
      entry.deflated.insert(entry.deflated.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
    } while (zs.avail_out == 0);
    entry.crc = static_cast<std::uint32_t>(
        crc32_z(entry.crc, reinterpret_cast<const Bytef*>(part.data()), part.size()));
    entry.size += part.size();
  }
  deflateEnd(&zs);
  return entry;
}

// The archive of `entries` in order (sizes under 4 GiB, no ZIP64).
Bytes raw_zip(const std::vector<RawEntry>& entries) {
  Bytes zip, directory;
  for (const RawEntry& e : entries) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    auto header = [&](Bytes& b, bool central) {
      put32(b, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(b, 20);
      put16(b, 20);
      put16(b, 0);
      put16(b, 8);
      put32(b, 0);
      put32(b, e.crc);
      put32(b, static_cast<std::uint32_t>(e.deflated.size()));
      put32(b, static_cast<std::uint32_t>(e.size));
      put16(b, static_cast<std::uint32_t>(e.name.size()));
      put16(b, 0);
      if (central) {
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        put32(b, offset);
      }
      b.insert(b.end(), e.name.begin(), e.name.end());
    };
    header(zip, false);
    zip.insert(zip.end(), e.deflated.begin(), e.deflated.end());
    header(directory, true);
  }
  const auto directory_at = static_cast<std::uint32_t>(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put16(zip, static_cast<std::uint32_t>(entries.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, directory_at);
  put16(zip, 0);
  return zip;
}

// The archive of the many-entry bomb: one raw deflate stream of `mib` MiB
// of zeros, named `entries` times (each entry its own copy of the bytes).
Bytes many_entry_bomb(int entries, int mib) {
  const std::string zeros(std::size_t{1} << 20, '\0');
  const RawEntry one = deflated_entry("", std::vector<std::string_view>(static_cast<std::size_t>(mib), zeros), 9);
  std::vector<RawEntry> list(static_cast<std::size_t>(entries), one);
  for (int i = 0; i < entries; ++i) list[static_cast<std::size_t>(i)].name = "Doc_0/Res/zeros_" + std::to_string(i) + ".bin";
  return raw_zip(list);
}

void BM_ManyEntryBomb(benchmark::State& state) {
  const Bytes archive = many_entry_bomb(100, 60);
  bool refused = false;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = bench::heap_in_use();
    bench::reset_heap_peak();
    if (state.range(0) == 0) {
      auto pkg = ofd::read_package(archive);
      refused = !pkg.has_value();
    } else {
      // As the application converts a file: the encryption test, then the
      // conversion, each opening the package.
      const bool encrypted = ofd::is_encrypted_package(archive);
      auto pdf = ofd::ofd2pdf::convert_ofd_to_pdf(archive, {});
      refused = !encrypted && !pdf.has_value();
    }
    peak = std::max(peak, bench::heap_peak() - base);
  }
  state.counters["archive_MB"] = static_cast<double>(archive.size()) / 1e6;
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ManyEntryBomb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// OFD.xml of one document at Doc_0/Document.xml.
void put_entry_file(ofd::PartMap& parts) {
  bench::put_text_part(parts, "OFD.xml",
                       "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\"><ofd:DocBody>"
                       "<ofd:DocInfo><ofd:DocID>x</ofd:DocID></ofd:DocInfo>"
                       "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
}

// The fan-out package: unit 10+k (k = 1..12) draws the next four times;
// the last is a 1 mm square.
Bytes fan_out_package() {
  const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::string units;
  for (int k = 1; k <= 12; ++k) {
    std::string content;
    if (k == 12) {
      content = "<ofd:PathObject ID=\"200\" Boundary=\"0 0 1 1\" Fill=\"true\">"
                "<ofd:AbbreviatedData>M 0 0 L 1 0 L 1 1 C</ofd:AbbreviatedData></ofd:PathObject>";
    } else {
      for (int j = 0; j < 4; ++j)
        content += "<ofd:CompositeObject ID=\"" + std::to_string(100 + k * 4 + j) + "\" Boundary=\"" +
                   std::to_string(j) + " 0 10 10\" ResourceID=\"" + std::to_string(10 + k + 1) + "\"/>";
    }
    units += "<ofd:CompositeGraphicUnit ID=\"" + std::to_string(10 + k) +
             "\" Width=\"10\" Height=\"10\"><ofd:Content>" + content +
             "</ofd:Content></ofd:CompositeGraphicUnit>";
  }
  ofd::PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) { bench::put_text_part(parts, path, text); };
  put_entry_file(parts);
  put("Doc_0/Document.xml",
      "<ofd:Document" + ns +
          "><ofd:CommonData><ofd:MaxUnitID>300</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
          "</ofd:PhysicalBox></ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
          "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>");
  put("Doc_0/DocumentRes.xml", "<ofd:Res" + ns + " BaseLoc=\"Res\"><ofd:CompositeGraphicUnits>" + units +
                                   "</ofd:CompositeGraphicUnits></ofd:Res>");
  put("Doc_0/Pages/Page_0/Content.xml",
      "<ofd:Page" + ns +
          "><ofd:Content><ofd:Layer ID=\"2\"><ofd:CompositeObject ID=\"3\" Boundary=\"10 10 100 100\" "
          "ResourceID=\"11\"/></ofd:Layer></ofd:Content></ofd:Page>");
  auto zip = ofd::write_zip_parts(parts);
  return zip ? *zip : Bytes{};
}

void BM_CompositeFanOut(benchmark::State& state) {
  const Bytes file = fan_out_package();
  std::size_t peak = 0, out_bytes = 0, warnings = 0;
  for (auto _ : state) {
    const std::size_t base = bench::heap_in_use();
    bench::reset_heap_peak();
    if (state.range(0) == 0) {
      auto pkg = ofd::read_package(file);
      if (!pkg) state.SkipWithError("package does not read");
      ofd::render::RenderOptions options;
      auto png = pkg ? ofd::render::render_page_png(*pkg, 0, 0, options) : std::unexpected(std::string());
      out_bytes = png ? png->size() : 0;
    } else if (state.range(0) == 1) {
      auto pdf = ofd::ofd2pdf::convert_ofd_to_pdf(file, {});
      out_bytes = pdf ? pdf->pdf.size() : 0;
      warnings = pdf ? pdf->warnings.size() : 0;
    } else {
      auto pkg = ofd::read_package(file);
      const ofd::archive::FontResolver none = [](const ofd::FontResource&) {
        return std::optional<ofd::archive::FontProgram>();
      };
      auto repaired = pkg ? ofd::archive::repair_ofda(std::move(*pkg), none, {}) : std::unexpected(pkg.error());
      if (!repaired) state.SkipWithError(repaired.error().message.c_str());
      warnings = repaired ? repaired->actions.size() : 0;
    }
    peak = std::max(peak, bench::heap_peak() - base);
  }
  state.counters["package_KB"] = static_cast<double>(file.size()) / 1e3;
  state.counters["output_KB"] = static_cast<double>(out_bytes) / 1e3;
  state.counters["warnings"] = static_cast<double>(warnings);
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CompositeFanOut)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// `pages` Page entries, every one at Pages/Page_0/Content.xml, a page of
// `objects` filled squares (about 118 bytes each). The parts are deflated
// at level 1, as a fast producer writes them: at level 6 a Document.xml of
// eight million entries shrinks past the package's expansion bound, which
// would then refuse it before its pages are counted.
Bytes many_pages_package(int pages, int objects) {
  const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // The list in pieces of 100,000 entries, deflated one after the other.
  std::vector<std::string> list;
  for (int p = 0; p < pages; ++p) {
    if (p % 100'000 == 0) list.emplace_back().reserve(100'000 * 60);
    list.back() += "<ofd:Page ID=\"" + std::to_string(p + 10) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
  }
  const std::string head = "<ofd:Document" + ns +
                           "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
                           "0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>";
  const std::string tail = "</ofd:Pages></ofd:Document>";
  std::vector<std::string_view> document{head};
  document.insert(document.end(), list.begin(), list.end());
  document.push_back(tail);
  std::string squares;
  for (int k = 0; k < objects; ++k)
    squares += fmt::format("<ofd:PathObject ID=\"{}\" Boundary=\"{} {} 5 5\" Fill=\"true\"><ofd:AbbreviatedData>"
                           "M 0 0 L 5 0 L 5 5 C</ofd:AbbreviatedData></ofd:PathObject>",
                           k + 3, k % 40 * 5, k / 40 % 56 * 5);
  const std::string page = "<ofd:Page" + ns + "><ofd:Content><ofd:Layer ID=\"2\">" + squares +
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  const std::string entry_file = "<ofd:OFD" + ns +
                                 " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID></ofd:DocInfo>"
                                 "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  return raw_zip({deflated_entry("OFD.xml", {entry_file}, 1), deflated_entry("Doc_0/Document.xml", document, 1),
                  deflated_entry("Doc_0/Pages/Page_0/Content.xml", {page}, 1)});
}

// What taking `input` (the bytes `file`) as the application does cost:
// `op` 0 reads it as a package, 1 converts it to PDF (pages `pages`, all
// when empty), 2 repairs it to OFD/A and 3 gives it a new title, each
// through the per-file job with this build's services; 4 previews page 1
// and 5 checks it for OFD/A, each through its command as the page calls
// it, and 6 reads it for the metadata form as that command does. Sets the
// label to the refusal, if any.
struct AppRun {
  bool refused = false;
  double seconds = 0;
  std::size_t heap_peak = 0;
};

AppRun run_as_application(benchmark::State& state, const std::string& input, const Bytes& file, std::int64_t op,
                          const std::filesystem::path& dir, const std::string& pages) {
  const std::shared_ptr<const ofd::app::JobServices> services = ofd::app::production_job_services();
  AppRun run;
  const std::size_t base = bench::heap_in_use();
  bench::reset_heap_peak();
  const auto start = std::chrono::steady_clock::now();
  if (op == 0) {
    auto pkg = ofd::read_package(file);
    run.refused = !pkg.has_value();
    if (run.refused) state.SetLabel(pkg.error().message);
  } else if (op == 6) {
    // What the metadata command runs, without the command frame.
    auto form = ofd::meta::meta_read_file(input);
    run.refused = !form.has_value();
    if (run.refused) state.SetLabel(form.error());
  } else if (op >= 4) {
    constexpr const char* kCommands[] = {"preview_render", "ofda_check_file"};
    ofd::app::CommandContext context;
    context.state = std::make_shared<ofd::app::AppState>();
    context.jobs = services;
    const ofd::app::Dispatcher commands(ofd::app::default_command_table(), context);
    nlohmann::json args{{"path", input}};
    if (op == 4) args["page"] = 0u;
    const ofd::app::Answer answer = commands.dispatch({kCommands[op - 4], args});
    run.refused = !answer.ok;
    if (run.refused) state.SetLabel(answer.json);
  } else {
    constexpr ofd::app::JobMode kModes[] = {ofd::app::JobMode::Ofd2Pdf, ofd::app::JobMode::Ofda,
                                            ofd::app::JobMode::Meta};
    constexpr const char* kNames[] = {"ofd2pdf", "ofda", "meta"};
    ofd::app::JobConfig job;
    job.mode = kNames[op - 1];
    job.files = {input};
    job.out_dir = dir.string();
    job.overwrite = true;
    if (op == 1) job.pages = pages;
    if (op == 3) job.meta_patch = nlohmann::json{{"title", "many pages"}};
    const std::string output = (dir / (op == 1 ? "out.pdf" : "out.ofd")).string();
    const ofd::app::JobResult r = ofd::app::process_file(input, output, job, kModes[op - 1], nullptr, *services);
    run.refused = std::holds_alternative<ofd::app::Early>(r);
    if (run.refused) state.SetLabel(std::get<ofd::app::Early>(r).error);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.heap_peak = bench::heap_peak() - base;
  return run;
}

void BM_ManyPages(benchmark::State& state) {
  namespace fs = std::filesystem;
  const Bytes file = many_pages_package(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const fs::path dir = fs::temp_directory_path() / ("ofd-many-pages-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "pages.ofd").string();
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  AppRun last;
  std::size_t peak = 0;
  for (auto _ : state) {
    last = run_as_application(state, input, file, state.range(2), dir, "");
    peak = std::max(peak, last.heap_peak);
  }
  state.counters["archive_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["refused"] = last.refused ? 1 : 0;
  state.counters["seconds"] = last.seconds;
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ManyPages)
    ->ArgsProduct({{8'000'000, 1'000'000, 200'000, 100'000}, {1}, {0, 1, 2, 3, 4}})
    ->ArgsProduct({{1'000}, {1'500}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The case files of packages whose pages share one resource file, from
// the corpus folder (OFD_CORPUS_DIR): 2,000 entries naming one page file
// whose PageRes is 305 KB (first Arg 0), 1,000 entries of one whose
// PageRes is 1.2 MB (1), and 2,000 page files naming one PageRes of
// 305 KB (2). Each is taken as run_as_application takes it (second Arg),
// OFD to PDF of page 1 only.
void BM_SharedPageResources(benchmark::State& state) {
  namespace fs = std::filesystem;
  constexpr const char* kFiles[] = {"pageres-2000-entries.ofd", "pageres-1000-entries-large.ofd",
                                    "pageres-shared-by-2000-pages.ofd"};
  const auto corpus = testsupport::corpus_dir();
  const fs::path in = corpus ? *corpus / "cases" / kFiles[state.range(0)] : fs::path();
  if (!corpus || !fs::exists(in)) {
    state.SkipWithError("case file not found (OFD_CORPUS_DIR)");
    return;
  }
  std::ifstream stream(in, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const fs::path dir = fs::temp_directory_path() / ("ofd-shared-pageres-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  AppRun last;
  std::size_t peak = 0;
  for (auto _ : state) {
    last = run_as_application(state, in.string(), file, state.range(1), dir, "1");
    peak = std::max(peak, last.heap_peak);
  }
  state.counters["refused"] = last.refused ? 1 : 0;
  state.counters["seconds"] = last.seconds;
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_SharedPageResources)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
