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
// - ManyPages: one document of N Page entries (first Arg: 1,000,000,
//   200,000, or 100,000, the most a package may list) that all name one
//   small Content.xml (1.8 MB of archive for a million), taken as the
//   application takes a file (second Arg):
//   read as a package (0), converted to PDF (1), repaired to OFD/A (2) and
//   given a new title (3), each through the per-file job with this build's
//   services, and page 1 previewed (4: read, drawn at 288 dpi, PNG).
//   `refused` is 1 when the job or the read failed, `seconds` the call.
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
#include <string>
#include <vector>

#include "app/job/process_file.h"
#include "archive/ofda.h"
#include "bench/generated_package.h"
#include "bench/heap_meter.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "render/walk/render_page.h"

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

// The archive of the many-entry bomb: one raw deflate stream of `mib` MiB
// of zeros, named `entries` times (each entry its own copy of the bytes).
Bytes many_entry_bomb(int entries, int mib) {
  // Deflated a mebibyte at a time, so that making the input costs little
  // memory beside what reading it costs.
  const Bytes zeros(std::size_t{1} << 20, 0);
  Bytes deflated, chunk(compressBound(static_cast<uLong>(zeros.size())) + 64);
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::uint32_t crc = 0;
  for (int m = 0; m < mib; ++m) {
    zs.next_in = const_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(zeros.size());
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs, m + 1 == mib ? Z_FINISH : Z_NO_FLUSH);
      deflated.insert(deflated.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
    } while (zs.avail_out == 0);
    crc = static_cast<std::uint32_t>(crc32_z(crc, zeros.data(), zeros.size()));
  }
  deflateEnd(&zs);
  const std::uint64_t size = std::uint64_t(mib) << 20;

  Bytes zip, directory;
  for (int i = 0; i < entries; ++i) {
    const std::string name = "Doc_0/Res/zeros_" + std::to_string(i) + ".bin";
    const auto offset = static_cast<std::uint32_t>(zip.size());
    auto header = [&](Bytes& b, bool central) {
      put32(b, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(b, 20);
      put16(b, 20);
      put16(b, 0);
      put16(b, 8);
      put32(b, 0);
      put32(b, crc);
      put32(b, static_cast<std::uint32_t>(deflated.size()));
      put32(b, static_cast<std::uint32_t>(size));
      put16(b, static_cast<std::uint32_t>(name.size()));
      put16(b, 0);
      if (central) {
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        put32(b, offset);
      }
      b.insert(b.end(), name.begin(), name.end());
    };
    header(zip, false);
    zip.insert(zip.end(), deflated.begin(), deflated.end());
    header(directory, true);
  }
  const auto directory_at = static_cast<std::uint32_t>(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries));
  put16(zip, static_cast<std::uint32_t>(entries));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, directory_at);
  put16(zip, 0);
  return zip;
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

// `pages` Page entries, every one at Pages/Page_0/Content.xml.
Bytes many_pages_package(int pages) {
  const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::string list;
  list.reserve(static_cast<std::size_t>(pages) * 56);
  for (int p = 0; p < pages; ++p)
    list += "<ofd:Page ID=\"" + std::to_string(p + 10) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
  ofd::PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) { bench::put_text_part(parts, path, text); };
  put_entry_file(parts);
  put("Doc_0/Document.xml", "<ofd:Document" + ns +
                                "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>"
                                "0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>" +
                                list + "</ofd:Pages></ofd:Document>");
  put("Doc_0/Pages/Page_0/Content.xml",
      "<ofd:Page" + ns +
          "><ofd:Content><ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\" Boundary=\"10 10 50 50\" Fill=\"true\">"
          "<ofd:AbbreviatedData>M 0 0 L 50 0 L 50 50 C</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>"
          "</ofd:Content></ofd:Page>");
  auto zip = ofd::write_zip_parts(parts);
  return zip ? *zip : Bytes{};
}

void BM_ManyPages(benchmark::State& state) {
  namespace fs = std::filesystem;
  const Bytes file = many_pages_package(static_cast<int>(state.range(0)));
  const fs::path dir = fs::temp_directory_path() / ("ofd-many-pages-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "pages.ofd").string();
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
  const std::shared_ptr<const ofd::app::JobServices> services = ofd::app::production_job_services();
  bool refused = false;
  std::size_t peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t base = bench::heap_in_use();
    bench::reset_heap_peak();
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t op = state.range(1);
    if (op == 0) {
      refused = !ofd::read_package(file).has_value();
    } else if (op == 4) {
      auto pkg = ofd::read_package(file);
      ofd::render::RenderOptions options;
      options.scale = 11.338583f;  // the preview's 288 dpi
      refused = !pkg || !ofd::render::render_page_png(*pkg, 0, 0, options).has_value();
    } else {
      constexpr ofd::app::JobMode kModes[] = {ofd::app::JobMode::Ofd2Pdf, ofd::app::JobMode::Ofda,
                                              ofd::app::JobMode::Meta};
      constexpr const char* kNames[] = {"ofd2pdf", "ofda", "meta"};
      ofd::app::JobConfig job;
      job.mode = kNames[op - 1];
      job.files = {input};
      job.out_dir = dir.string();
      job.overwrite = true;
      if (op == 3) job.meta_patch = nlohmann::json{{"title", "many pages"}};
      const std::string output = (dir / (op == 1 ? "out.pdf" : "out.ofd")).string();
      const ofd::app::JobResult r = ofd::app::process_file(input, output, job, kModes[op - 1], nullptr, *services);
      refused = std::holds_alternative<ofd::app::Early>(r);
      if (refused) state.SetLabel(std::get<ofd::app::Early>(r).error);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = std::max(peak, bench::heap_peak() - base);
  }
  state.counters["archive_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["seconds"] = seconds;
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ManyPages)
    ->ArgsProduct({{1'000'000, 200'000, 100'000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
