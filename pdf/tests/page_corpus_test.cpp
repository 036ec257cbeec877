// Every page of every corpus PDF resolves with its resources and fonts, and
// the page and font counts agree with poppler's (pdfinfo, pdffonts), but for
// the files listed with the cause of their difference.
//
// The poppler counts are kept in data/pdf_corpus_counts.txt (file, pages,
// fonts; "-" where pdfinfo refuses the file), made by
// scripts/pdf_corpus_counts.sh: running the tools for every file takes
// minutes, far too long for a test. A file the table lacks gets its counts
// from the script now, or is reported skipped (corpus_reference.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/object/read_list.h"
#include "pdf/object/xobject.h"
#include "pdf/tests/corpus_reference.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace ofd::pdf::page_corpus_test {
namespace {

struct Counts {
  std::string pages;  // "-" when the file does not open
  std::string fonts;
};

// A line of the table: "file pages fonts".
std::optional<Counts> counts_of(const std::string& line) {
  std::istringstream words(line);
  std::string name;
  Counts c;
  if (!(words >> name >> c.pages >> c.fonts)) return std::nullopt;
  return c;
}

// The fonts poppler's font scan reaches from one page: its resources, and
// recursively those of its forms and tiling patterns, and the normal
// appearances of its annotations (poppler does not look into the
// resources of Type 3 glyphs). Annotations and patterns are walked raw, as
// poppler does: one bad annotation must not hide the fonts of the others,
// which the annotation list reader would.
struct FontWalk {
  ObjectResolver& resolver;
  std::set<PlainRef> fonts;
  std::size_t direct_fonts = 0;
  std::set<PlainRef> seen;  // forms and patterns already walked
  std::vector<std::string> failures;

  void resources(const Resources& r, unsigned depth) {
    for (const auto& [name, font] : r.fonts) {
      auto loaded = load_lazy_font(font, resolver);
      if (!loaded) {
        failures.push_back("font " + std::string(name.text()) + ": " +
                           fmt_pdf_read_error(loaded.error()));
        continue;
      }
      if (const PlainRef* ref = loaded->ref()) {
        fonts.insert(*ref);
      } else {
        ++direct_fonts;
      }
    }
    if (depth == 0) return;
    for (const auto& [name, xobject] : r.xobjects) {
      if (!seen.insert(xobject.id).second) continue;
      auto x = resolver.resolve<XObject>(xobject.id);
      if (!x) continue;  // images and PostScript are not this test's business
      const auto* form = std::get_if<FormXObject>(&(*x)->value);
      if (form != nullptr && form->stream.info.resources) {
        resources(**form->stream.info.resources, depth - 1);
      }
    }
    for (const auto& [name, pattern] : r.pattern) {
      if (!seen.insert(pattern.id).second) continue;
      auto p = resolver.resolve_object(pattern.id, ParseFlags::ANY);
      if (!p) continue;
      if (const auto* stream = p->get_if<PdfStream>()) {
        if (const Primitive* res = dictionary_get(stream->info, "Resources")) {
          raw_resources(*res, depth - 1);
        }
      }
    }
  }

  void raw_resources(const Primitive& value, unsigned depth) {
    auto r = read_resources(value, resolver);
    if (r) resources(*r, depth);
  }

  // The normal appearance: a form, or the form of the state /AS names.
  void annotations(const Primitive& annots, unsigned depth) {
    auto list = read_vec_primitive(annots, resolver);
    if (!list) return;
    for (const Primitive& annot : *list) {
      auto dict = read_dictionary(annot, resolver);
      if (!dict) continue;
      const Primitive* ap = dictionary_get(*dict, "AP");
      auto appearance = ap ? read_dictionary(*ap, resolver) : PdfResult<Dictionary>(Dictionary());
      const Primitive* found = appearance ? dictionary_get(*appearance, "N") : nullptr;
      if (found == nullptr) continue;
      Primitive normal = *found;  // a copy: the state dictionary below is a temporary
      if (auto states = read_dictionary(normal, resolver)) {
        const Primitive* as = dictionary_get(*dict, "AS");
        const auto* state = as ? as->get_if<Name>() : nullptr;
        const Primitive* chosen = state ? dictionary_get(*states, state->text()) : nullptr;
        if (chosen == nullptr) continue;
        normal = *chosen;
      }
      if (const auto* r = normal.get_if<PlainRef>(); r && seen.insert(*r).second) {
        auto form = resolver.resolve<FormXObject>(*r);
        if (form && (*form)->stream.info.resources) {
          resources(**(*form)->stream.info.resources, depth);
        }
      }
    }
  }
};

struct Difference {
  const char* file;
  const char* ours;  // "pages P fonts F" as this reader finds them
  const char* cause;
};

const char kNoLanguagePack[] =
    "poppler drops CID fonts whose CMap needs its language pack (poppler-data, not installed)";

// Files whose counts differ from poppler's, and why.
const Difference kDifferences[] = {
    {"Brotli-Prototype-FileA.pdf", "pages 0 fonts 0",
     "the page tree sits in a /BrotliDecode object stream, a filter no PDF standard has; pdfinfo refuses the file too"},
    {"issue15590.pdf", "pages 0 fonts 0",
     "the only page has no /Parent, which a page requires; pdfinfo refuses the file"},
    {"issue9418.pdf", "pages 0 fonts 0",
     "the catalog has no /Pages; pdfinfo refuses the file"},
    {"poppler-85140-0.pdf", "pages 0 fonts 0",
     "the page tree's kid, object 3, does not exist; pdfinfo refuses the file"},
    {"issue18986.pdf", "pages 1 fonts 0",
     "damaged cross-reference data: our repair finds the page, pdfinfo gives up"},
    {"poppler-67295-0.pdf", "pages 1 fonts 1",
     "damaged cross-reference data: our repair finds the page, pdfinfo gives up"},
    {"bug1782186.pdf", "pages - fonts -",
     "encrypted with a user password the empty one does not fit; refused at opening (see the file corpus test)"},
    {"issue15893_reduced.pdf", "pages - fonts -",
     "the encrypted second revision's trailer is the one repair takes; refused at opening, poppler reads the first revision"},
    {"Pages-tree-refs.pdf", "pages 1 fonts 1",
     "kids 3 -> 4 -> 5 -> 3 form a loop holding no page; the lookup skips the ancestor and finds one page, poppler reports the root's /Count 2"},
    {"PDFBOX-3148-2-fuzzed.pdf", "pages 1 fonts 0",
     "fuzzed: the repaired page's resources do not lead to font 8, which poppler's reconstruction reaches"},
    {"issue19484_2.pdf", "pages 1 fonts 2",
     "poppler cannot inflate its streams (\"Unknown compression method\") and lists no fonts; ours decode"},
    {"issue12823.pdf", "pages 1 fonts 2",
     "font FT19 is a Type0 font whose /DescendantFonts holds null: the font does not read; poppler lists it"},
    {"freetext_no_appearance.pdf", "pages 1 fonts 0",
     "poppler makes an appearance with Helvetica for an annotation that has none"},
    {"issue16021.pdf", "pages 1 fonts 0",
     "poppler makes an appearance with Helvetica for an annotation that has none"},
    {"bug1771477.pdf", "pages 1 fonts 8",
     kNoLanguagePack},
    {"issue11555.pdf", "pages 1 fonts 1",
     kNoLanguagePack},
    {"issue11768_reduced.pdf", "pages 1 fonts 1",
     kNoLanguagePack},
    {"issue16538.pdf", "pages 1 fonts 2",
     kNoLanguagePack},
    {"issue2128r.pdf", "pages 1 fonts 1",
     kNoLanguagePack},
    {"issue3521.pdf", "pages 1 fonts 4",
     kNoLanguagePack},
    {"issue8372.pdf", "pages 1 fonts 1",
     kNoLanguagePack},
    {"mixedfonts.pdf", "pages 1 fonts 5",
     kNoLanguagePack},
    {"noembed-eucjp.pdf", "pages 1 fonts 1",
     kNoLanguagePack},
};

// Crafted counts can claim billions of pages; the walk stops here.
constexpr std::uint32_t kMaxPagesWalked = 20000;

TEST(PdfPageCorpus, EveryPageResolvesAndCountsAgreeWithPoppler) {
  OFD_REQUIRE_CORPUS();
  testing::CorpusReference reference("pdf/tests/data/pdf_corpus_counts.txt",
                                     {"sh", "scripts/pdf_corpus_counts.sh"},
                                     {"pdfinfo", "pdffonts", "timeout"});
  ASSERT_TRUE(reference.table_read()) << "data/pdf_corpus_counts.txt is missing";
  std::map<std::string, const Difference*> known;
  for (const Difference& d : kDifferences) {
    if (*d.file != '\0') known[d.file] = &d;
  }
  std::size_t files = 0, pages_total = 0;
  for (const auto& path : testsupport::pdf_corpus_files()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto line = reference.line_of(path);
    const auto poppler = line ? counts_of(*line) : std::nullopt;
    if (!poppler) continue;  // skipped, and reported below
    const auto bytes = testing::read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    std::string ours = "pages - fonts -";
    std::vector<std::string> failures;
    if (file) {
      DocumentResolver resolver(*file->storage);
      FontWalk walk{resolver, {}, 0, {}, {}};
      std::uint32_t pages = 0;
      for (; pages < kMaxPagesWalked; ++pages) {
        auto page = get_page(*file, pages);
        if (!page) {
          const std::string text = fmt_pdf_read_error(page.error());
          if (!page.error().is<PdfReadError::PageOutOfBounds>() && text != "page out of bounds") {
            failures.push_back(fmt::format("page {}: {}", pages, text));
          }
          break;
        }
        auto resources = inherited_resources(**page);
        if (!resources) {
          failures.push_back(fmt::format("page {} resources: {}", pages,
                                         fmt_pdf_read_error(resources.error())));
        } else if (*resources) {
          walk.resources(***resources, 8);
        }
        walk.annotations((*page)->annots.raw(), 8);
      }
      for (std::string& f : walk.failures) failures.push_back(std::move(f));
      pages_total += pages;
      ours = fmt::format("pages {} fonts {}", pages, walk.fonts.size() + walk.direct_fonts);
    }
    ++files;
    const bool refused = poppler->pages == "-";
    const std::string theirs =
        fmt::format("pages {} fonts {}", poppler->pages, refused ? "-" : poppler->fonts);
    const auto k = known.find(name);
    if (ours != theirs || !failures.empty()) {
      std::string detail;
      for (const std::string& f : failures) detail += "\n    " + f.substr(0, 200);
      if (k == known.end()) {
        ADD_FAILURE() << "ours " << ours << ", poppler " << theirs << detail;
      } else {
        EXPECT_EQ(ours, k->second->ours) << "poppler " << theirs << detail;
      }
    } else {
      EXPECT_EQ(k, known.end()) << "listed as different but agrees";
    }
  }
  std::printf("%zu files, %zu pages\n", files, pages_total);
  reference.print_summary();
  if (reference.skipped_any()) GTEST_SKIP() << reference.skipped_text();
}

}  // namespace
}  // namespace ofd::pdf::page_corpus_test
