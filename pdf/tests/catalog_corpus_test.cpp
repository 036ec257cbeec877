// The catalog of every corpus PDF reads, and its outline, attachments and
// information agree with qpdf's and poppler's, but for the files listed
// with the cause of their difference.
//
// The reference is data/pdf_corpus_catalog.txt, made by
// scripts/pdf_corpus_catalog.py from qpdf --json (outline items at every
// level, the EmbeddedFiles keys), pdfdetach -list (its count) and pdfinfo
// (the information's texts): running the tools takes minutes. A file the
// table lacks gets its line from the script now, or is reported skipped
// (corpus_reference.h).
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/tests/corpus_reference.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace catalog_corpus_test {

using namespace ofd::pdf;

using ofd::pdf::testing::conversion_options;
using ofd::pdf::testing::read_bytes;

struct Reference {
  std::string outlines;  // "-" when qpdf refuses the file
  std::string keys;      // joined by "|"
  std::string detached;  // pdfdetach's count, "-" when it refuses
  std::map<std::string, std::string> info;  // pdfinfo's key -> text ("?": not ASCII)
};

// A line of the table: name, outlines, keys, pdfdetach's count, then the
// information's key=value cells, tab-separated.
std::optional<Reference> reference_of(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream s(line);
  for (std::string cell; std::getline(s, cell, '\t');) cells.push_back(cell);
  if (line.ends_with('\t')) cells.emplace_back();
  if (cells.size() < 4) return std::nullopt;
  Reference r{cells[1], cells[2], cells[3], {}};
  for (std::size_t i = 4; i < cells.size(); ++i) {
    const auto eq = cells[i].find('=');
    if (eq != std::string::npos) r.info[cells[i].substr(0, eq)] = cells[i].substr(eq + 1);
  }
  return r;
}

// As the script writes a key: printable ASCII kept, other bytes \xNN.
std::string escape(std::string_view utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    if (c > 32 && c < 127 && c != '|' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  return out;
}

// Outline items at every level, each counted once: a link that comes back
// to an item already counted ends that chain, as in qpdf.
struct OutlineCount {
  ObjectResolver& resolver;
  std::set<PlainRef> seen;
  std::vector<std::string> failures;

  void chain(std::optional<Ref<OutlineItem>> at, int depth) {
    while (at && depth < 64 && seen.insert(at->id).second) {
      auto item = resolver.resolve<OutlineItem>(at->id);
      if (!item) {
        failures.push_back("outline item: " + fmt_pdf_read_error(item.error()).substr(0, 160));
        seen.erase(at->id);
        return;
      }
      chain((*item)->first, depth + 1);
      at = (*item)->next;
    }
  }
};

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 32 || c >= 127) return false;
  }
  return true;
}

// Our side, as differences from the reference ("outlines 3/qpdf 4").
std::vector<std::string> compare(const PdfFile& file, const Reference& ref) {
  std::vector<std::string> diffs;
  DocumentResolver resolver(*file.storage);
  const Catalog& cat = *file.trailer.root;

  OutlineCount outline{resolver, {}, {}};
  if (cat.outlines) outline.chain(cat.outlines->first, 0);
  for (std::string& f : outline.failures) diffs.push_back(std::move(f));
  if (ref.outlines != "-" && std::to_string(outline.seen.size()) != ref.outlines) {
    diffs.push_back(fmt::format("outlines {}/qpdf {}", outline.seen.size(), ref.outlines));
  }

  std::string keys;
  std::size_t files = 0;
  if (cat.names && (*cat.names)->embedded_files) {
    auto walked = walk_name_tree_file_spec(
        *(*cat.names)->embedded_files, resolver, [&](const PdfString& key, const FileSpec&) {
          keys += (files++ == 0 ? "" : "|") + escape(pdf_string_to_text(key));
        });
    if (!walked) diffs.push_back("attachments: " + fmt_pdf_read_error(walked.error()));
  }
  if (ref.outlines != "-" && keys != ref.keys) {
    diffs.push_back(fmt::format("keys {}/qpdf {}", keys, ref.keys));
  }
  if (ref.detached != "-" && std::to_string(files) != ref.detached) {
    diffs.push_back(fmt::format("files {}/pdfdetach {}", files, ref.detached));
  }

  const auto& info = file.trailer.info_dict;
  const std::pair<const char*, std::optional<PdfString>> texts[] = {
      {"Title", info ? info->title : std::nullopt},       {"Author", info ? info->author : std::nullopt},
      {"Subject", info ? info->subject : std::nullopt},   {"Keywords", info ? info->keywords : std::nullopt},
      {"Creator", info ? info->creator : std::nullopt},   {"Producer", info ? info->producer : std::nullopt}};
  if (ref.detached == "-") return diffs;  // poppler refused the file: no information to compare
  for (const auto& [key, value] : texts) {
    const auto theirs = ref.info.find(key);
    // pdfinfo pads its columns, so the reference was trimmed; so is ours.
    std::string ours = value ? pdf_string_to_text(*value) : "";
    ours.erase(0, ours.find_first_not_of(' '));
    ours.erase(ours.find_last_not_of(' ') + 1);
    if (!value && theirs == ref.info.end()) continue;
    if (!value || theirs == ref.info.end()) {
      diffs.push_back(fmt::format("{} {}/pdfinfo {}", key, value ? "present" : "absent",
                                  theirs == ref.info.end() ? "absent" : "present"));
    } else if (theirs->second != "?" && plain_ascii(ours) && ours != theirs->second) {
      diffs.push_back(fmt::format("{} '{}'/pdfinfo '{}'", key, ours, theirs->second));
    }
  }
  return diffs;
}

struct Difference {
  const char* file;
  const char* diffs;  // the differences joined by "; "
  const char* cause;
};

const Difference kDifferences[] = {
    {"annotation-fileattachment.pdf", "files 0/pdfdetach 1",
     "the file is attached by a FileAttachment annotation, which pdfdetach lists too; the "
     "EmbeddedFiles tree is empty"},
    {"pymupdf__annotations-attachments.pdf", "files 1/pdfdetach 2",
     "one file in the EmbeddedFiles tree and one attached by a FileAttachment annotation, which "
     "pdfdetach lists too"},
    {"issue19484_2.pdf", "Creator present/pdfinfo absent; Producer present/pdfinfo absent",
     "poppler cannot inflate the file's streams (\"Unknown compression method\"), the "
     "information among them; ours decode"},
    {"bug1782186.pdf", "refused", "a password is needed (the encrypted cases of the file corpus test)"},
    {"issue15893_reduced.pdf", "refused",
     "a password is needed (the encrypted cases of the file corpus test)"},
};


TEST(PdfCatalogCorpus, OutlinesAttachmentsAndInfoAgreeWithQpdfAndPoppler) {
  OFD_REQUIRE_CORPUS();
  ofd::pdf::testing::CorpusReference reference("pdf/tests/data/pdf_corpus_catalog.txt",
                                               {"python3", "scripts/pdf_corpus_catalog.py"},
                                               {"qpdf", "pdfdetach", "pdfinfo"});
  ASSERT_TRUE(reference.table_read()) << "data/pdf_corpus_catalog.txt is missing";
  std::map<std::string, const Difference*> known;
  for (const Difference& d : kDifferences) {
    if (*d.file != '\0') known[d.file] = &d;
  }
  std::size_t compared = 0;
  for (const auto& path : testsupport::pdf_corpus_files()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto line = reference.line_of(path);
    const auto theirs = line ? reference_of(*line) : std::nullopt;
    if (!theirs) continue;  // skipped, and reported below
    const auto bytes = read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, conversion_options());
    std::string got;
    if (!file) {
      if (theirs->outlines != "-" || theirs->detached != "-") got = "refused";
    } else {
      ++compared;
      for (const std::string& d : compare(*file, *theirs)) got += (got.empty() ? "" : "; ") + d;
    }
    const auto k = known.find(name);
    const std::string expected = k == known.end() ? "" : k->second->diffs;
    EXPECT_EQ(got, expected) << (k == known.end() ? "an unlisted difference" : k->second->cause);
  }
  EXPECT_GT(compared, 400u);
  reference.print_summary();
  if (reference.skipped_any()) GTEST_SKIP() << reference.skipped_text();
}

}  // namespace catalog_corpus_test
