// Page comparisons for the converters' tests: a page as a grey picture,
// rasterised by pdftoppm from a PDF or drawn by our own renderer from an
// OFD package at the same resolution, and one similarity figure for two
// such pictures.
//
// The figure works on ink (255 − grey), each picture blurred over 3 × 3
// pixels so that an edge one pixel apart (two rasterisers round and
// anti-alias differently) costs little: 1 − Σ|ink a − ink b| / (Σ ink a +
// Σ ink b), over the area both pictures cover. 1 for equal pictures, 0
// when no ink of one lies on ink of the other; two blank pages count as
// equal. Tests bound it from below, and show what a wrong page scores by
// comparing against another page.
//
// Resolutions are pixels per millimetre, as the renderer takes them;
// pdftoppm gets the same as dots per inch (× 25.4).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/model/ofd_package.h"
#include "render/image/image_data.h"
#include "render/walk/render_options.h"
#include "render/walk/render_page.h"
#include "testsupport/run_program.h"

namespace testsupport {

// 8-bit grey, rows top to bottom, no padding.
struct GreyPicture {
  std::vector<std::uint8_t> v;
  std::uint32_t w = 0, h = 0;
};

// The binary PGM (P5, maxval 255) at the start of `b`, as pdftoppm -gray
// writes it, and the bytes it takes; an empty picture when it is not one.
inline std::pair<GreyPicture, std::size_t> parse_pgm_prefix(std::string_view b) {
  GreyPicture g;
  unsigned maxval = 0;
  int used = 0;
  const std::string head(b.substr(0, 64));
  if (std::sscanf(head.c_str(), "P5 %u %u %u%n", &g.w, &g.h, &maxval, &used) != 3 || maxval != 255) return {};
  const std::size_t start = static_cast<std::size_t>(used) + 1;
  if (b.size() < start + std::size_t{g.w} * g.h) return {};
  const std::size_t end = start + std::size_t{g.w} * g.h;
  g.v.assign(b.begin() + static_cast<std::ptrdiff_t>(start), b.begin() + static_cast<std::ptrdiff_t>(end));
  return {std::move(g), end};
}

// A binary PGM as a picture; empty when it is not one.
inline GreyPicture parse_pgm(std::string_view b) { return parse_pgm_prefix(b).first; }

inline void write_pgm(const std::filesystem::path& p, const GreyPicture& g) {
  std::ofstream out(p, std::ios::binary);
  out << "P5 " << g.w << " " << g.h << " 255\n";
  out.write(reinterpret_cast<const char*>(g.v.data()), static_cast<std::streamsize>(g.v.size()));
}

// The renderer's canvas (opaque, so premultiplied is straight) as grey.
inline GreyPicture grey_of(const ofd::render::Pixmap& p) {
  GreyPicture g{std::vector<std::uint8_t>(std::size_t{p.width} * p.height), p.width, p.height};
  for (std::size_t i = 0; i < g.v.size(); ++i) {
    const std::uint8_t* px = &p.rgba[i * 4];
    g.v[i] = static_cast<std::uint8_t>((px[0] * 299 + px[1] * 587 + px[2] * 114) / 1000);
  }
  return g;
}

inline double page_similarity(const GreyPicture& a, const GreyPicture& b) {
  const std::uint32_t w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  auto ink = [&](const GreyPicture& g, std::uint32_t x, std::uint32_t y) {
    double sum = 0;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const long xx = long{x} + dx, yy = long{y} + dy;
        if (xx < 0 || yy < 0 || xx >= long{w} || yy >= long{h}) continue;
        sum += 255 - g.v[static_cast<std::size_t>(yy) * g.w + static_cast<std::size_t>(xx)];
        ++n;
      }
    return sum / n;
  };
  double diff = 0, total = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const double ia = ink(a, x, y), ib = ink(b, x, y);
      diff += std::abs(ia - ib);
      total += ia + ib;
    }
  return total < 1 ? 1.0 : 1.0 - diff / total;
}

// Page `page` (1-based) of a PDF file rasterised by pdftoppm in grey at
// `scale` pixels per millimetre; none when pdftoppm is missing or fails.
inline std::optional<GreyPicture> pdftoppm_page(const std::filesystem::path& pdf, std::size_t page,
                                                float scale) {
  if (!program_on_path("pdftoppm")) return std::nullopt;
  const std::string n = std::to_string(page);
  const auto run = run_program({"pdftoppm", "-gray", "-r", fmt::format("{}", scale * 25.4f), "-f", n, "-l", n,
                                "-singlefile", pdf.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  GreyPicture g = parse_pgm(run->output);
  if (g.v.empty()) return std::nullopt;
  return g;
}

// Page `page` (1-based) of a PDF file rasterised by MuPDF's `mutool draw`
// in grey at `scale` pixels per millimetre; none when mutool is missing or
// fails. The second reference where pdftoppm departs from the PDF standard.
inline std::optional<GreyPicture> mutool_page(const std::filesystem::path& pdf, std::size_t page, float scale) {
  if (!program_on_path("mutool")) return std::nullopt;
  const auto run = run_program({"mutool", "draw", "-q", "-c", "gray", "-r", fmt::format("{}", scale * 25.4f), "-F",
                                "pgm", "-o", "-", pdf.string(), std::to_string(page)});
  if (!run || run->exit_code != 0) return std::nullopt;
  GreyPicture g = parse_pgm(run->output);
  if (g.v.empty()) return std::nullopt;
  return g;
}

// Pages first..last (1-based) of a PDF file rasterised by one pdftoppm run
// in grey at `scale` pixels per millimetre, in page order; none when
// pdftoppm is missing or fails, or gives another number of pages. `options`
// go to pdftoppm before the file (such as "-hide-annotations").
inline std::optional<std::vector<GreyPicture>> pdftoppm_pages(const std::filesystem::path& pdf,
                                                              std::size_t first, std::size_t last,
                                                              float scale,
                                                              const std::vector<std::string>& options = {}) {
  if (!program_on_path("pdftoppm") || last < first) return std::nullopt;
  std::vector<std::string> argv{"pdftoppm", "-gray", "-r", fmt::format("{}", scale * 25.4f),
                                "-f", std::to_string(first), "-l", std::to_string(last)};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(pdf.string());
  const auto run = run_program(argv);
  if (!run || run->exit_code != 0) return std::nullopt;
  std::vector<GreyPicture> pages;
  std::string_view rest(run->output);
  while (!rest.empty()) {
    auto [g, size] = parse_pgm_prefix(rest);
    if (g.v.empty()) return std::nullopt;
    pages.push_back(std::move(g));
    rest.remove_prefix(size);
  }
  if (pages.size() != last - first + 1) return std::nullopt;
  return pages;
}

// Page `page` (0-based) of document `doc` drawn by our renderer at `scale`
// pixels per millimetre on white; the renderer's message when it cannot.
inline std::expected<GreyPicture, std::string> render_page_grey(const ofd::OfdPackage& package,
                                                                std::size_t doc, std::size_t page,
                                                                float scale,
                                                                ofd::render::RenderOptions options = {}) {
  options.scale = scale;
  auto drawn = ofd::render::render_page_pixmap(package, doc, page, options);
  if (!drawn) return std::unexpected(drawn.error());
  return grey_of(drawn->canvas());
}

}  // namespace testsupport
