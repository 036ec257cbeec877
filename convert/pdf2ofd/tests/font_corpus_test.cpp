// Every font of every page of the sample PDFs through font preparation:
// the fonts of each page's resources, of its annotations' normal
// appearances and of the forms and tiling cells they draw (by reference,
// at most kMaxFormDepth levels) are prepared as text would prepare them, and what comes out is tallied against pdffonts' view of
// the same fonts (its type and whether the program is embedded). A font
// we keep as an embedded program must be one pdffonts calls embedded.
// pdffonts costs a process start of its own per file, about as much as
// preparing the file's fonts, so it sees every eighth file; set
// OFD_PDF2OFD_FONT_TALLY to compare every file and print every font. No
// content runs and no image decodes, so the pass stays cheap; a fallback font (DejaVu Sans,
// when installed) stands in for the application's, as it would configure
// one, and WINDIR is unset as on Linux. Under the sanitizers the files at
// every kSampleStep-th place are taken (testsupport/corpus_sample.h), all
// with OFD_TEST_PLAIN=1; pdffonts then sees every eighth of those.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "convert/pdf2ofd/tests/font_bench.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/object/pattern.h"
#include "pdf/object/xobject.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"

namespace ofd::pdf2ofd::font_corpus_test {
namespace {

// As deep as the conversion nests forms (some samples chain dozens).
constexpr int kMaxFormDepth = 100;

std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(p));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

struct PdffontsFont {
  std::string type;
  bool embedded = false;
};

// pdffonts' fonts by object number, or none without the tool. Its
// complaints about the file are dropped before they reach the pipe, where
// they would stand in front of the header. Its columns
// are fixed from the right: emb, sub, uni and the object number and
// generation take 21 characters, and before them the type (17) and the
// encoding (16) end the name part.
std::optional<std::map<std::uint64_t, PdffontsFont>> pdffonts(const std::filesystem::path& path,
                                                              std::uint32_t pages) {
  const auto run = testsupport::run_program(
      {"pdffonts", "-l", std::to_string(std::max<std::uint32_t>(pages, 1)), path.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  std::map<std::uint64_t, PdffontsFont> fonts;
  std::istringstream lines(run->output);
  std::string line, dashes;
  std::getline(lines, line);
  std::getline(lines, dashes);
  // A name longer than its column moves the rest of its row to the right.
  constexpr std::size_t kType = 37, kTypeWidth = 17, kEmb = 72;
  while (std::getline(lines, line)) {
    // Inline fonts have no object number ("[none]").
    if (line.ends_with("[none]")) continue;
    if (line.size() < dashes.size() || dashes.size() < kEmb + 3) continue;
    const std::size_t shift = line.size() - dashes.size();
    std::string type = line.substr(kType + shift, kTypeWidth);
    while (!type.empty() && type.back() == ' ') type.pop_back();
    std::istringstream r(line.substr(kEmb + shift));
    std::string emb, sub, uni;
    std::uint64_t id = 0;
    r >> emb >> sub >> uni >> id;
    fonts[id] = PdffontsFont{type, emb == "yes"};
  }
  return fonts;
}

struct Prepared {
  std::string outcome;  // "embedded", "substituted system", ...
};

class FontWalk {
 public:
  FontWalk(ResourceRegistry& registry, ConversionReport& report, const Pdf2OfdOptions& options,
           pdf::ObjectResolver& resolver)
      : ctx_(resolver, registry, report, options, services_), resolver_(resolver) {}

  void page(const pdf::Page& page, std::uint64_t number) {
    ctx_.page_number = number;
    // The page's own resources, else the nearest ancestor's, as the
    // conversion takes them.
    if (auto inherited = pdf::inherited_resources(page); inherited && *inherited) resources(***inherited, 0);
    // Annotations draw their normal appearance, in every state it has.
    const auto annots = pdf::load_lazy_annots(page.annots, resolver_);
    if (!annots) return;
    for (const auto& annot : **annots) {
      if (annot->appearance_streams) appearance((*annot->appearance_streams)->normal.shared().get(), 0);
    }
  }

  std::map<std::uint64_t, Prepared> by_object;
  std::size_t inline_fonts = 0;
  std::size_t load_failures = 0;

 private:
  void resources(const pdf::Resources& res, int depth) {
    for (const auto& [name, lazy] : res.fonts) {
      const auto font = pdf::load_lazy_font(lazy, resolver_);
      const SharedFontInfo info = prepare_resource_font(ctx_, name, &res);
      if (!font || !info) {
        ++load_failures;
        continue;
      }
      std::string outcome = info->font_text_mode == FontTextMode::SkipText ? "skipped"
                            : info->substituted                           ? "substituted"
                            : info->font_id                               ? "embedded"
                                                                          : "outlined";
      if (const pdf::PlainRef* ref = font->ref()) {
        by_object.try_emplace(ref->id, Prepared{outcome});
      } else {
        ++inline_fonts;
      }
    }
    if (depth >= kMaxFormDepth) return;
    for (const auto& [name, ref] : res.xobjects) {
      if (!forms_seen_.insert(ref.id.id).second) continue;
      const auto xobject = resolver_.resolve<pdf::XObject>(ref.id);
      if (!xobject) continue;
      const auto* form = std::get_if<pdf::FormXObject>(&xobject->value->value);
      if (form && form->stream.info.resources) resources(**form->stream.info.resources, depth + 1);
    }
    // A tiling cell draws with resources of its own.
    for (const auto& [name, ref] : res.pattern) {
      if (!forms_seen_.insert(ref.id.id).second) continue;
      const auto pattern = resolver_.resolve<pdf::Pattern>(ref.id);
      if (!pattern) continue;
      const auto* tiling = std::get_if<pdf::Pattern::Tiling>(&pattern->value->value);
      if (tiling == nullptr || !tiling->stream.info.resources) continue;
      if (auto cell = pdf::read_resources(*tiling->stream.info.resources, resolver_)) resources(*cell, depth + 1);
    }
  }

  void appearance(const pdf::AppearanceStreamEntry* entry, int depth) {
    if (entry == nullptr || depth > 1) return;
    if (const auto* states = entry->states()) {
      for (const auto& [state, inner] : *states) appearance(&inner, depth + 1);
    } else if (const auto* form = entry->single()) {
      if (form->ref() && !forms_seen_.insert(form->ref()->id).second) return;
      if ((*form)->stream.info.resources) resources(**(*form)->stream.info.resources, 1);
    }
  }

  PageServices services_;
  PageContext ctx_;
  pdf::ObjectResolver& resolver_;
  std::set<std::uint64_t> forms_seen_;
};

constexpr std::size_t kSampleStep = 2;

TEST(FontCorpus, EveryFontOfEveryPageIsPrepared) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  ASSERT_FALSE(files.empty());
  font_bench::ScopedEnv no_windir("WINDIR", std::nullopt);
  const bool tally = std::getenv("OFD_PDF2OFD_FONT_TALLY") != nullptr;
  const bool have_pdffonts = testsupport::program_on_path("pdffonts");
  const std::optional<fixtures::Buf> fallback = fixtures::read_file(fixtures::kDejaVuSans);
  // (pdffonts type, embedded) -> our outcome -> fonts.
  std::map<std::string, std::map<std::string, std::size_t>> table;
  std::size_t prepared = 0, inline_fonts = 0, failures = 0, unopened = 0, compared = 0;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& path = files[index];
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    const auto bytes = read_all(path);
    auto opened = pdf::open_pdf_with_repair(bytes, {}, pdf::ReaderOptions{true, false, true, true});
    if (!opened) {
      ++unopened;
      continue;
    }
    pdf::DocumentResolver resolver(*opened->storage);
    Pdf2OfdOptions options;
    ResourceRegistry registry;
    if (fallback) {
      registry.fallback_font_bytes = base::share_bytes(*fallback);
      registry.fallback_face = owned_face_from_bytes(*fallback);
    }
    ConversionReport report;
    FontWalk walk(registry, report, options, resolver);
    std::uint32_t pages = 0;
    std::set<pdf::PlainRef> seen;
    // Pages until four in a row do not read, as the conversion walks them.
    for (std::uint32_t i = 0, misses = 0; i < 2000 && misses < 4; ++i) {
      auto page = pdf::get_page(*opened, i);
      if (!page || !seen.insert(page->ref).second) {
        ++misses;
        continue;
      }
      misses = 0;
      pages = i + 1;
      walk.page(**page, i + 1);
    }
    prepared += walk.by_object.size();
    inline_fonts += walk.inline_fonts;
    failures += walk.load_failures;
    EXPECT_EQ(report.fonts.size(), walk.by_object.size() + walk.inline_fonts) << "one outcome per font key";
    std::optional<std::map<std::uint64_t, PdffontsFont>> theirs;
    if (have_pdffonts && (tally || compared++ % 8 == 0)) theirs = pdffonts(path, pages);
    for (const auto& [id, ours] : walk.by_object) {
      std::string row = theirs ? "not listed by pdffonts" : "not compared";
      if (theirs) {
        if (const auto it = theirs->find(id); it != theirs->end()) {
          row = fmt::format("{:<17} {}", it->second.type, it->second.embedded ? "emb" : "not emb");
          if (ours.outcome == "embedded") {
            EXPECT_TRUE(it->second.embedded) << "object " << id;
          }
        }
      }
      ++table[row][ours.outcome];
      if (tally) {
        std::printf("%s\t%llu\t%s\t%s\n", file.c_str(), static_cast<unsigned long long>(id), row.c_str(),
                    ours.outcome.c_str());
      }
    }
    if (theirs) {
      for (const auto& [id, font] : *theirs) {
        if (walk.by_object.count(id)) continue;
        const std::string row = fmt::format("{:<17} {}", font.type, font.embedded ? "emb" : "not emb");
        ++table[row]["not prepared"];
        if (tally) {
          std::printf("%s\t%llu\t%s\tnot prepared\n", file.c_str(), static_cast<unsigned long long>(id),
                      row.c_str());
        }
      }
    }
  }
  EXPECT_GT(prepared, 0u);
  std::printf("fonts prepared %zu (+%zu inline), unreadable %zu, files unopened %zu\n", prepared,
              inline_fonts, failures, unopened);
  for (const auto& [row, outcomes] : table) {
    std::string line = row + ":";
    for (const auto& [outcome, n] : outcomes) line += fmt::format(" {} {}", outcome, n);
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::font_corpus_test
