// Every PDF of the sample corpus opens, or is refused with the error this
// table names for it; every object of an opened file resolves or fails
// with an error value (no crash, no hang). Damaged files give the objects
// other readers give.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pdf/file/open_pdf.h"
#include "pdf/object/debug_fmt.h"
#include "pdf/object/typed_stream.h"
#include "pdf/tests/pdf_file_bytes.h"
#include "testsupport/corpus.h"

namespace ofd::pdf::file_corpus_test {
namespace {

struct Refusal {
  const char* file;
  const char* error;  // a part of the error text that says why
};

// The corpus files that cannot be opened, and why.
const Refusal kRefused[] = {
    // Empty files.
    {"22060_A1_01_Plans.pdf", "repair: no objects found"},
    {"issue12841_reduced.pdf", "repair: no objects found"},
    {"issue3188.pdf", "repair: no objects found"},
    {"issue8795_reduced.pdf", "repair: no objects found"},
    {"issue9262_reduced.pdf", "repair: no objects found"},
    // No cross-reference data, and a header "2147483647 0 obj".
    {"bug1980958.pdf", "repair: object number out of range"},
    // No startxref; the only trailer names a Root object 8 that is not there.
    {"REDHAT-1531897-0.pdf", "Tried to dereference non-existing object nr 8."},
    // No startxref; object 1, the catalog, is cut off at the end of the file.
    {"bug1020226.pdf", "Can't parse field root of struct RcRef < Catalog >"},
    // Encrypted with a user password (the empty one does not fit).
    {"bug1782186.pdf", "Invalid password"},
    {"issue6010_2.pdf", "Invalid password"},
    {"saslprep-r6.pdf", "Invalid password"},
    // Two revisions, the second encrypted: its trailer, the last with /Root,
    // is the one a repair takes, and the empty password does not fit it.
    {"issue15893_reduced.pdf", "Invalid password"},
};

TEST(PdfFileCorpus, EveryFileOpensOrIsRefusedAsListed) {
  OFD_REQUIRE_CORPUS();
  std::map<std::string, std::string> refused;
  for (const Refusal& r : kRefused) {
    if (*r.file != '\0') refused[r.file] = r.error;
  }
  int regular = 0, repaired = 0, failed = 0;
  for (const auto& path : testsupport::pdf_corpus_files()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto bytes = testing::read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    const auto it = refused.find(name);
    if (!file) {
      ++failed;
      const std::string text = fmt_pdf_read_error(file.error());
      if (it == refused.end()) {
        ADD_FAILURE() << "refused: " << text;
      } else {
        EXPECT_NE(text.find(it->second), std::string::npos) << text;
      }
      continue;
    }
    EXPECT_EQ(it, refused.end()) << "listed as refused but opened";
    (file->repaired ? repaired : regular) += 1;
    DocumentResolver resolver(*file->storage);
    const std::size_t n = file->storage->xref_table.size();
    for (std::size_t id = 1; id < n; ++id) {
      (void)resolver.resolve_object(PlainRef{id, 0}, ParseFlags::ANY);
    }
  }
  std::printf("opened %d on the regular route, %d through repair; refused %d\n", regular, repaired,
              failed);
}

// Objects of damaged files as qpdf and MuPDF read them: rows that lead to
// another object's header, to offset 0 or past the end, a /Prev chain
// that comes back to itself, an unfiltered object stream behind a broken
// startxref, subsections numbered one too high and sound ones whose row
// leads to the stale body of the object below. `shows` is a part of the object's debug form or, for a
// stream, of its decoded data; none: the object is not in the file.
const struct {
  const char* file;  // under the corpus folder
  std::uint64_t id;
  const char* shows;
} kDamaged[] = {
    {"cases/row_swapped_content.pdf", 4, "(page one)"},
    {"cases/row_swapped_content.pdf", 6, "(page two)"},
    {"cases/row_offset_zero.pdf", 5, "O5 plain object"},
    {"cases/hybrid_prev_loop.pdf", 5, "T5 table"},
    {"cases/hybrid_prev_loop.pdf", 6, "S6 stream"},
    {"cases/objstm_broken_startxref.pdf", 5, "Array([Reference(PlainRef { id: 6"},
    {"cases/objstm_broken_startxref.pdf", 6, "only in the object stream"},
    // The row leads to the linearization dictionary; 2004 is the last
    // cross-reference stream.
    {"pdf/prefilled_f1040.pdf", 2004, "/Index: [2004, 1]"},
    // Rows at offset 0 for numbers no header in the file has.
    {"pdf/bug1771477.pdf", 10, nullptr},
    {"pdf/issue19360.pdf", 1841, nullptr},
    // A row at another object's header.
    {"pdf/issue20453.pdf", 370, nullptr},
    // Subsections numbered one too high: each row one object below its own.
    {"cases/table_subsection_off_by_one.pdf", 1, "(page one)"},
    {"cases/xref_shift.pdf", 1, "0 0 1 rg 50 50 100 100 re f"},
    {"cases/xref_late_subsection_shift.pdf", 4, "/Producer: \"x\""},
    {"cases/xref_late_subsection_shift.pdf", 5, "0 0 1 rg 50 50 100 100 re f"},
    {"cases/xref_late_subsection_shift.pdf", 6, "1 0 0 rg 0 0 20 20 re f"},
    // An update frees the annotation the page still lists: it stays absent.
    {"cases/xref_shift_update_frees_annot.pdf", 1, "(page one)"},
    {"cases/xref_shift_update_frees_annot.pdf", 5, nullptr},
    {"cases/valid_update_frees_annot.pdf", 5, nullptr},
    {"cases/row_zero_update_frees_listed.pdf", 1, "(page one)"},
    {"cases/row_zero_update_frees_listed.pdf", 5, nullptr},
    // Compressed rows whose indices name each other's member, or none.
    {"cases/objstm_fonts_index_swapped.pdf", 5, "/Courier"},
    {"cases/objstm_fonts_index_swapped.pdf", 6, "/Times-Bold"},
    {"cases/objstm_fonts_index_out_of_range.pdf", 5, "/Courier"},
    {"cases/objstm_fonts_index_out_of_range.pdf", 6, "/Times-Bold"},
    // Sound tables whose row of 6 leads to the stale header of the freed 5.
    {"cases/sound_table_row_at_header_below.pdf", 5, nullptr},
    {"cases/sound_table_row_at_header_below.pdf", 6, "O6 an annotation-like extra"},
    {"cases/sound_table_row_at_header_below.pdf", 7, "(page seven)"},
    {"cases/sound_row_at_header_below.pdf", 5, nullptr},
    {"cases/sound_row_at_header_below.pdf", 6, "String(\"O6\")"},
    {"cases/sound_row_at_header_below.pdf", 7, "String(\"O7\")"},
};

TEST(PdfFileCorpus, DamagedFilesGiveTheObjectsOtherReadersRead) {
  OFD_REQUIRE_CORPUS();
  for (const auto& c : kDamaged) {
    SCOPED_TRACE(fmt::format("{} object {}", c.file, c.id));
    const auto path = *testsupport::corpus_dir() / c.file;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "not in the corpus";
      continue;
    }
    const auto bytes = testing::read_bytes(path);
    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    ASSERT_TRUE(file) << fmt_pdf_read_error(file.error());
    DocumentResolver resolver(*file->storage);
    auto object = resolver.resolve_object(PlainRef{c.id, 0}, ParseFlags::ANY);
    if (c.shows == nullptr) {
      EXPECT_FALSE(object) << "another object: " << fmt_debug_primitive(*object);
      continue;
    }
    if (!object) {
      ADD_FAILURE() << fmt_pdf_read_error(object.error());
      continue;
    }
    std::string shown = fmt_debug_primitive(*object);
    if (object->get_if<PdfStream>() != nullptr) {
      auto stream = resolver.resolve<PlainStream>(PlainRef{c.id, 0});
      ASSERT_TRUE(stream) << fmt_pdf_read_error(stream.error());
      auto data = decode_stream_plain(**stream, resolver);
      ASSERT_TRUE(data) << fmt_pdf_read_error(data.error());
      shown.append((*data)->begin(), (*data)->end());
    }
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
  }
}

// Every object of a damaged file, read through the table alone and the
// page's content first, is what the opened file gives with its catalog
// read first: how a table is numbered is settled when it is read, not by
// the object asked for first.
TEST(PdfFileCorpus, ContentReadBeforeTheCatalogGivesTheSameObjects) {
  OFD_REQUIRE_CORPUS();
  const struct {
    const char* file;  // under cases/
    std::uint64_t content;
  } cases[] = {
      {"table_subsection_off_by_one.pdf", 1},     {"xref_shift.pdf", 1},
      {"xref_late_subsection_shift.pdf", 5},      {"xref_shift_update_frees_annot.pdf", 1},
      {"valid_update_frees_annot.pdf", 1},        {"row_zero_update_frees_listed.pdf", 1},
      {"objstm_fonts_index_swapped.pdf", 4},      {"objstm_fonts_index_out_of_range.pdf", 4},
      {"sound_table_row_at_header_below.pdf", 7}, {"sound_row_at_header_below.pdf", 4},
  };
  const auto shown = [](DocumentResolver& resolver, std::uint64_t id) {
    auto object = resolver.resolve_object(PlainRef{id, 0}, ParseFlags::ANY);
    return object ? fmt_debug_primitive(*object) : "absent";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = *testsupport::corpus_dir() / "cases" / c.file;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "not in the corpus";
      continue;
    }
    const auto bytes = testing::read_bytes(path);
    Storage storage;
    storage.source = bytes;
    storage.options = testing::conversion_options();
    DocumentResolver reading(storage);
    auto chain = read_xref_and_trailer(bytes, find_pdf_header(bytes), reading);
    ASSERT_TRUE(chain) << fmt_pdf_read_error(chain.error());
    storage.xref_table = std::move(chain->table);
    DocumentResolver content_first(storage);
    std::map<std::uint64_t, std::string> first;
    first[c.content] = shown(content_first, c.content);
    for (std::uint64_t id = 1; id < storage.xref_table.size(); ++id) {
      first[id] = shown(content_first, id);
    }
    EXPECT_NE(first[c.content], "absent");

    auto file = open_pdf_with_repair(bytes, {}, testing::conversion_options());
    ASSERT_TRUE(file) << fmt_pdf_read_error(file.error());
    EXPECT_FALSE(file->repaired);
    DocumentResolver opened(*file->storage);
    std::map<std::uint64_t, std::string> catalog_first;
    for (std::uint64_t id = 1; id < file->storage->xref_table.size(); ++id) {
      catalog_first[id] = shown(opened, id);
    }
    EXPECT_EQ(first, catalog_first);
  }
}

}  // namespace
}  // namespace ofd::pdf::file_corpus_test
