// One PDF to OFD conversion in a process of its own, the way the desktop's
// conversion job runs it (process_file with the production services: the
// system fallback font, outlines and attachments kept), then the written
// package read back whole by our reader. For measuring one file's time and
// memory under /usr/bin/time -v and a `ulimit -v`, and for comparing two
// builds file by file.
//
//   pdf2ofd_once [--peak-rss-file FILE] IN.pdf OUT.ofd
//
// Prints the job's outcome ("ok, N pages" or its message), each warning
// line, and the reader's verdict on the package ("reader: ok, N pages" or
// its error). A fault inside the job is caught as the desktop's job thread
// catches it, and printed in its words. --peak-rss-file writes the
// process's peak resident set in KiB to FILE.
//
// Exit status 0 when the package was written and reads back, 1 when the
// job failed or the package does not read, 3 after a fault, 2 on a usage
// error.
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "app/job/process_file.h"
#include "base/read_file.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "core/error/ofd_error.h"

namespace {

void write_peak_rss(const char* path) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) std::ofstream(path) << std::stol(line.substr(6)) << "\n";
}

int read_back(const std::string& path) {
  const auto bytes = ofd::base::read_file(path);
  if (!bytes) {
    std::printf("reader: cannot read %s: %s\n", path.c_str(), bytes.error().c_str());
    return 1;
  }
  const auto package = ofd::read_package(*bytes);
  if (!package) {
    std::printf("reader: %s\n", ofd::display_ofd_error(package.error()).c_str());
    return 1;
  }
  std::size_t pages = 0;
  for (const auto& document : package->documents) pages += document.root.pages.size();
  std::printf("reader: ok, %zu pages\n", pages);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const char* peak_file = nullptr;
  if (arg + 1 < argc && std::string_view(argv[arg]) == "--peak-rss-file") {
    peak_file = argv[arg + 1];
    arg += 2;
  }
  if (argc - arg != 2) {
    std::fputs("usage: pdf2ofd_once [--peak-rss-file FILE] IN.pdf OUT.ofd\n", stderr);
    return 2;
  }
  ofd::pdf2ofd::install_pdf_image_decoders();
  ofd::app::JobConfig job;
  job.mode = "pdf2ofd";
  job.overwrite = true;
  int status = 0;
  try {
    const ofd::app::JobResult result =
        ofd::app::process_file(argv[arg], argv[arg + 1], job, ofd::app::JobMode::Pdf2Ofd, nullptr,
                               *ofd::app::production_job_services());
    if (const auto* done = std::get_if<ofd::app::Produced>(&result)) {
      std::printf("ok, %llu pages\n", static_cast<unsigned long long>(done->pages));
      for (const std::string& warning : done->warnings) std::printf("%s\n", warning.c_str());
      status = read_back(argv[arg + 1]);
    } else {
      const auto& early = std::get<ofd::app::Early>(result);
      std::printf("%s: %s\n", early.status.c_str(), early.error.c_str());
      status = 1;
    }
  } catch (const std::exception& e) {
    std::printf("处理线程异常（已容错）：%s\n", e.what());
    status = 3;
  }
  if (peak_file) write_peak_rss(peak_file);
  return status;
}
