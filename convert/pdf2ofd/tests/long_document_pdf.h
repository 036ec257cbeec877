// A long PDF written in code, for the conversion's speed, size and memory
// figures and for the test that such a document converts whole: A4 pages of
// running text in one embedded TrueType subset (DejaVu Sans cut down to the
// printable ASCII characters, simple font, WinAnsi codes), a few paths (a
// frame, a rule, a filled curve) and one image XObject placed on every
// page. Every page's resources refer to the same font and image objects,
// as producers write them; the content streams are deflated.
//
// The text is words of a fixed list picked by a seeded generator, so pages
// differ and compress like prose rather than like one repeated line.
//
// With Options::fonts above 1 the document embeds that many fonts (each its
// own subset program: printable ASCII and one more character of its own,
// so no two programs are alike) and every page shows its lines in
// Options::fonts_per_page of them, a different choice on each page; this is
// the document whose conversion must hold each font once, not once per
// page that uses it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fonts/subset/truetype_subset.h"
#include "fonts/tests/font_fixtures.h"
#include "testsupport/test_pdf_builder.h"

namespace long_document_pdf {

inline constexpr int kLinesPerPage = 40;
inline constexpr int kImageSide = 64;

// What the generated document holds beyond its page count.
struct Options {
  int fonts = 1;           // embedded fonts in the document
  int fonts_per_page = 1;  // of them, shown on each page (at most `fonts`)
};

// The generated file and what it holds.
struct LongPdf {
  std::vector<std::uint8_t> bytes;
  int pages = 0;
  std::size_t font_program_bytes = 0;  // the embedded subsets, all together
  std::size_t characters = 0;          // shown on all pages
};

inline std::string printable_ascii() {
  std::string s;
  for (char c = 0x20; c < 0x7f; ++c) s += c;
  return s;
}

// One line of words, about 80 characters, from the generator `state`.
inline std::string text_line(std::uint32_t& state) {
  static const char* const kWords[] = {
      "the",      "document", "format",   "page",     "of",      "and",      "layout",  "fixed",
      "text",     "image",    "with",     "reader",   "print",   "archive",  "in",      "a",
      "signature", "font",    "glyph",    "width",    "record",  "(note)",   "office",  "to",
      "converted", "vector",  "path",     "colour",   "number",  "42",       "2026,",   "is",
      "section",  "table",    "report",   "value",    "shared",  "resource", "each",    "file."};
  std::string line;
  while (line.size() < 80) {
    state = state * 1664525u + 1013904223u;
    if (!line.empty()) line += ' ';
    line += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  return line;
}

// A PDF literal string of `s`: parentheses and backslashes escaped.
inline std::string pdf_literal(const std::string& s) {
  std::string out = "(";
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// The resource name of the `k`-th font a page shows (from 0): F1, F2, ...
inline std::string page_font_name(int k) {
  return fmt::format("F{}", k + 1);
}

// The content of page `n` (from 0), its lines in `page_fonts` fonts (line i
// in font i mod page_fonts; the heading in the first).
inline std::string page_content(int n, std::uint32_t& state, std::size_t& characters,
                                int page_fonts = 1) {
  std::string c;
  // The frame, a rule under the heading and a filled curve in the margin.
  c += "q 0.5 w 0 0 0.5 RG 36 36 523 770 re S 0.2 0.2 0.2 rg 56 760 483 1.5 re f ";
  c += "0.9 0.3 0.1 rg 520 60 m 540 90 560 60 570 80 c 570 40 l h f Q\n";
  // The shared image at the top right.
  c += "q 96 0 0 48 443 780 cm /Im0 Do Q\n";
  // The heading and the lines of running text.
  const std::string heading = fmt::format("Section {} of the generated report", n + 1);
  characters += heading.size();
  c += "BT /F1 14 Tf 56 770 Td " + pdf_literal(heading) + " Tj ET\n";
  c += "BT /F1 10 Tf 12 TL 56 740 Td\n";
  for (int i = 0; i < kLinesPerPage; ++i) {
    const std::string line = text_line(state);
    characters += line.size();
    if (page_fonts > 1) c += fmt::format("/{} 10 Tf ", page_font_name(i % page_fonts));
    c += pdf_literal(line) + (i == 0 ? " Tj\n" : " '\n");
  }
  c += "ET\n";
  return c;
}

// The widths of the printable ASCII codes in the subset, in text space
// units of 1/1000 em.
inline std::string widths_array(const ofd::fonts::TrueTypeSubset& subset) {
  // hmtx of the subset: one full metric per glyph.
  const auto& f = subset.data;
  std::uint32_t hmtx = 0, head = 0;
  const unsigned tables = fixtures::be16(f, 4);
  for (unsigned t = 0; t < tables; ++t) {
    const std::size_t rec = 12 + 16 * t;
    const std::string tag(f.begin() + static_cast<long>(rec), f.begin() + static_cast<long>(rec) + 4);
    if (tag == "hmtx") hmtx = fixtures::be32(f, rec + 8);
    if (tag == "head") head = fixtures::be32(f, rec + 8);
  }
  const double units = fixtures::be16(f, head + 18);
  std::string w = "[";
  for (char c = 0x20; c < 0x7f; ++c) {
    const auto it = subset.char_to_glyph.find(static_cast<unsigned char>(c));
    const unsigned gid = it == subset.char_to_glyph.end() ? 0 : it->second;
    w += fmt::format("{} ", static_cast<int>(fixtures::be16(f, hmtx + 4 * gid) * 1000 / units + 0.5));
  }
  return w + "]";
}

// A 64 x 64 RGB gradient with a diagonal band, deflated.
inline std::string image_samples() {
  std::string s;
  for (int y = 0; y < kImageSide; ++y) {
    for (int x = 0; x < kImageSide; ++x) {
      const bool band = (x + y) / 8 % 4 == 0;
      s += static_cast<char>(band ? 250 : x * 4);
      s += static_cast<char>(band ? 250 : y * 4);
      s += static_cast<char>(band ? 40 : 160);
    }
  }
  return s;
}

// The character font `k` (from 0) holds beyond printable ASCII, so that
// its subset program differs from every other font's: a Latin-1 letter
// (from U+00C0), as UTF-8. Font 0 holds none.
inline std::string extra_character(int k) {
  if (k == 0) return {};
  const unsigned cp = 0xBF + static_cast<unsigned>(k);  // U+00C0 onwards; two UTF-8 bytes below U+0800
  return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// The document of `pages` pages, or nothing when the system's DejaVu Sans
// (the source of the subsets) is missing.
inline std::optional<LongPdf> make(int pages, const Options& options = {}) {
  const auto face = fixtures::read_file(fixtures::kDejaVuSans);
  if (!face) return std::nullopt;
  const int fonts = std::max(1, options.fonts);
  const int per_page = std::clamp(options.fonts_per_page, 1, fonts);

  LongPdf out;
  out.pages = pages;
  testsupport::TestPdfBuilder b;
  // 1 catalog, 2 page tree, 3 font, 4 descriptor, 5 program, 6 image, then
  // page n (from 0) is 7 + 2n with its content 8 + 2n; font k > 0 follows
  // the pages with its descriptor and program.
  const int after_pages = 7 + 2 * pages;
  auto font_object = [&](int k) { return k == 0 ? 3 : after_pages + 3 * (k - 1); };
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 0; n < pages; ++n) kids += fmt::format("{} 0 R ", 7 + 2 * n);
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 595 842] >>", kids, pages));
  for (int k = 0; k < fonts; ++k) {
    auto subset = ofd::fonts::subset_truetype(*face, 0, printable_ascii() + extra_character(k));
    if (!subset) return std::nullopt;
    out.font_program_bytes += subset->data.size();
    const int font = font_object(k);
    const std::string base_font = k == 0 ? "ABCDEF+DejaVuSans" : fmt::format("F{:05}+DejaVuSans", k);
    b.object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + base_font +
                       " /FirstChar 32 /LastChar 126 /Widths " + widths_array(*subset) +
                       fmt::format(" /Encoding /WinAnsiEncoding /FontDescriptor {} 0 R >>", font + 1));
    b.object(font + 1, "<< /Type /FontDescriptor /FontName /" + base_font +
                           " /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 " +
                           fmt::format("/Descent -236 /CapHeight 729 /StemV 80 /FontFile2 {} 0 R >>", font + 2));
    const std::string program(subset->data.begin(), subset->data.end());
    b.stream(font + 2, fmt::format("/Length1 {}", program.size()), program, testsupport::Compress::Flate);
  }
  b.stream(6,
           fmt::format("/Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8",
                       kImageSide),
           image_samples(), testsupport::Compress::Flate);
  std::uint32_t state = 71;
  for (int n = 0; n < pages; ++n) {
    // Page n shows fonts n*7, n*7+1, ... (mod the font count): every font
    // is used on many pages, with different neighbours.
    std::string font_dict;
    for (int j = 0; j < per_page; ++j) {
      font_dict += fmt::format("/{} {} 0 R ", page_font_name(j), font_object((n * 7 + j) % fonts));
    }
    b.object(7 + 2 * n, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Resources << /Font << {}"
                                    ">> /XObject << /Im0 6 0 R >> /ProcSet [/PDF /Text /ImageC] >> >>",
                                    8 + 2 * n, font_dict));
    b.stream(8 + 2 * n, "", page_content(n, state, out.characters, per_page), testsupport::Compress::Flate);
  }
  b.xref_table("/Root 1 0 R");
  out.bytes = b.bytes();
  return out;
}

}  // namespace long_document_pdf
