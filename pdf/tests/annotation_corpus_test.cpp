// Every page's annotation list and the interactive form of every corpus PDF
// read as the conversion reads them, and the counts agree with qpdf's (the
// /Annots entries of each page, the /Fields entries of /AcroForm), but for
// the files listed with the cause of their difference.
//
// The qpdf counts are kept in data/pdf_corpus_annots.txt, made by
// scripts/pdf_corpus_annots.py (running qpdf for every file takes minutes).
// A file the table lacks gets its counts from the script now, or is
// reported skipped (corpus_reference.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/form/interactive_form.h"
#include "pdf/tests/corpus_reference.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace ofd::pdf {
namespace annotation_corpus_test {

// "counts fields" as qpdf sees them, from a line "file counts fields".
std::optional<std::string> qpdf_counts(const std::string& line) {
  std::istringstream words(line);
  std::string name, counts, fields;
  if (!(words >> name >> counts >> fields)) return std::nullopt;
  return counts + " " + fields;
}

struct Difference {
  const char* file;
  const char* ours;  // "counts fields" as this reader finds them
  const char* cause;
};

// "E" stands for a list or form that fails to read.
const char kQpdfRefuses[] = "qpdf gives no JSON for the damaged file; our repair opens it";
const Difference kDifferences[] = {
    {"Brotli-Prototype-FileA.pdf", "none -",
     "qpdf refuses it; the page tree sits in a /BrotliDecode object stream, so no page is found"},
    {"PDFBOX-3148-2-fuzzed.pdf", "1 1", kQpdfRefuses},
    {"PDFBOX-4352-0.pdf", "0 -", kQpdfRefuses},
    {"Pages-tree-refs.pdf", "0 -", "qpdf refuses the /Kids loop; the page lookup skips it"},
    {"encrypted-attachment.pdf", "0 -", "qpdf gives no JSON; the empty user password opens it"},
    {"issue15893_reduced.pdf", "- -", "refused for its password, as the file corpus test lists"},
    {"issue18986.pdf", "0 -", kQpdfRefuses},
    {"issue19484_2.pdf", "0 0", "qpdf cannot inflate its streams; ours decode"},
    {"issue7446.pdf", "0 -",
     "its one annotation has no /Subtype, which an annotation requires: the entry drops itself "
     "(qpdf counts the raw entry)"},
    {"poppler-85140-0.pdf", "none -", "the tree's only kid does not exist; qpdf refuses the file"},
};

ReaderOptions conversion_options() {
  ReaderOptions o;
  o.tolerate_optional_errors = true;
  o.skip_bad_operators = true;
  o.tolerate_short_xref_stream = true;
  o.accept_missing_endobj = true;
  return o;
}

constexpr std::uint32_t kMaxPagesWalked = 20000;

// Every annotation's appearance of the state it shows, as the converter
// picks it: the entry, or the state /AS names in a state dictionary.
void touch_appearance(const Annot& annot) {
  if (!annot.appearance_streams) return;
  const AppearanceStreamEntry& normal = *(*annot.appearance_streams)->normal;
  if (const auto* states = normal.states(); states && annot.appearance_state) {
    (void)states->find(annot.appearance_state->text());
  }
}

TEST(PdfAnnotationCorpus, AnnotationsAndFormsReadAndCountsAgreeWithQpdf) {
  OFD_REQUIRE_CORPUS();
  testing::CorpusReference reference("pdf/tests/data/pdf_corpus_annots.txt",
                                     {"python3", "scripts/pdf_corpus_annots.py"}, {"qpdf"});
  ASSERT_TRUE(reference.table_read()) << "data/pdf_corpus_annots.txt is missing";
  std::map<std::string, const Difference*> known;
  for (const Difference& d : kDifferences) {
    if (*d.file != '\0') known[d.file] = &d;
  }
  std::size_t files = 0, annotations = 0, forms = 0;
  for (const auto& path : testsupport::pdf_corpus_files()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto line = reference.line_of(path);
    const auto theirs = line ? qpdf_counts(*line) : std::nullopt;
    if (!theirs) continue;  // skipped, and reported below
    const auto bytes = testing::read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, conversion_options());
    std::string ours = "- -";
    std::vector<std::string> failures;
    if (file) {
      DocumentResolver resolver(*file->storage);
      std::string counts;
      for (std::uint32_t n = 0; n < kMaxPagesWalked; ++n) {
        auto page = get_page(*file, n);
        if (!page) break;
        auto list = load_lazy_annots((*page)->annots, resolver);
        if (!counts.empty()) counts += ',';
        if (!list) {
          counts += 'E';
          failures.push_back(fmt::format("page {}: {}", n, fmt_pdf_read_error(list.error())));
          continue;
        }
        counts += std::to_string((*list)->size());
        annotations += (*list)->size();
        for (const MaybeRef<Annot>& annot : **list) touch_appearance(*annot);
      }
      std::string fields = "-";
      auto root = resolver.resolve_object(file->trailer.root.ref, ParseFlags::ANY);
      const Dictionary* catalog = root ? root->get_if<Dictionary>() : nullptr;
      if (const Primitive* acro = catalog ? dictionary_get(*catalog, "AcroForm") : nullptr) {
        auto form = read_interactive_form_dictionary(*acro, resolver);
        if (form) {
          fields = std::to_string(form->fields.size());
          ++forms;
        } else {
          fields = "E";
          failures.push_back("AcroForm: " + fmt_pdf_read_error(form.error()));
        }
      }
      ours = (counts.empty() ? "none" : counts) + " " + fields;
    }
    ++files;
    const auto k = known.find(name);
    if (ours != *theirs) {
      std::string detail;
      for (const std::string& f : failures) detail += "\n    " + f.substr(0, 300);
      if (k == known.end()) {
        ADD_FAILURE() << "ours " << ours << ", qpdf " << *theirs << detail;
      } else {
        EXPECT_EQ(ours, k->second->ours) << "qpdf " << *theirs << detail;
      }
    } else {
      EXPECT_EQ(k, known.end()) << "listed as different but agrees";
    }
  }
  std::printf("%zu files, %zu annotations, %zu forms\n", files, annotations, forms);
  reference.print_summary();
  if (reference.skipped_any()) GTEST_SKIP() << reference.skipped_text();
}

}  // namespace annotation_corpus_test
}  // namespace ofd::pdf
