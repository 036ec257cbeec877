// Every annotation of the sample PDFs' annotated pages is accounted for by
// the conversion: it becomes an annotation of the written package (whose
// page part is there), or it is dropped with the unmapped-type
// warning, or it is one the conversion skips without a word (Hidden or
// NoView, optional content switched off, no usable /Rect). The per-page
// counts of the reader's annotation lists are set beside qpdf's (the table
// of pdf/tests/data/pdf_corpus_annots.txt); where they differ the reader
// dropped entries, which the reader's own corpus test lists with causes.
//
// Sampled to stay short: of each file the first kPagesPerFile pages that
// have annotations, converted alone through a page range; under the
// sanitizers, of the files at every kSampleStep-th place of the list
// (testsupport/corpus_sample.h), all with OFD_TEST_PLAIN=1. Set
// OFD_ANNOT_TALLY to print every file's line.
//
// A dozen form and annotation pages, converted and drawn by our renderer,
// look like pdftoppm's picture of the source, and closer to it with their
// annotations than without where the annotations show. Set
// OFD_PDF2OFD_PAGE_DUMP to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "core/package/part_map.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/annotation/annotation.h"
#include "pdf/object/page/page_tree.h"
#include "pdf/tests/corpus_reference.h"
#include "testsupport/annotation_records.h"
#include "testsupport/bound_table.h"
#include "testsupport/corpus.h"
#include "testsupport/corpus_sample.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::page_annotations_corpus_test {
namespace {

constexpr std::size_t kPagesPerFile = 3;
constexpr std::size_t kSampleStep = 2;

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The per-page counts of a table line "name counts fields"; empty when
// qpdf gave none.
std::vector<std::size_t> qpdf_page_counts(const std::string& line) {
  std::istringstream words(line);
  std::string name, counts;
  words >> name >> counts;
  std::vector<std::size_t> out;
  if (counts == "-" || counts == "none") return out;
  std::istringstream items(counts);
  for (std::string item; std::getline(items, item, ',');) out.push_back(std::stoul(item));
  return out;
}

// What our reader finds on one page: the loaded list, and how many of its
// entries the conversion skips silently.
struct PageList {
  std::size_t loaded = 0;
  std::size_t skipped = 0;
};

struct Tally {
  std::size_t qpdf = 0, loaded = 0, records = 0, with_part = 0, unmapped = 0, skipped = 0;
  std::size_t link_no_target = 0, no_appearance = 0;
  Tally& operator+=(const Tally& t) {
    qpdf += t.qpdf;
    loaded += t.loaded;
    records += t.records;
    with_part += t.with_part;
    unmapped += t.unmapped;
    skipped += t.skipped;
    link_no_target += t.link_no_target;
    no_appearance += t.no_appearance;
    return *this;
  }
  std::string text() const {
    return fmt::format("qpdf {} read {}: {} records ({} with a part) + {} unmapped + {} skipped; "
                       "warned: {} links without target, {} without appearance",
                       qpdf, loaded, records, with_part, unmapped, skipped, link_no_target,
                       no_appearance);
  }
};

bool rect_usable(const pdf::Annot& a) {
  return a.rect && std::isfinite(a.rect->left) && std::isfinite(a.rect->bottom) &&
         std::isfinite(a.rect->right) && std::isfinite(a.rect->top);
}

TEST(Pdf2OfdAnnotationCorpus, EveryAnnotationIsConvertedOrDroppedWithAWarningOrHidden) {
  OFD_REQUIRE_CORPUS();
  pdf::testing::CorpusReference reference("pdf/tests/data/pdf_corpus_annots.txt",
                                          {"python3", "scripts/pdf_corpus_annots.py"}, {"qpdf"});
  ASSERT_TRUE(reference.table_read());
  install_pdf_image_decoders();
  const bool print = std::getenv("OFD_ANNOT_TALLY") != nullptr;
  Tally total;
  std::size_t files = 0, pages_done = 0;
  const std::size_t step = testsupport::corpus_sample_step(kSampleStep);
  const std::vector<std::filesystem::path> corpus = testsupport::corpus_files("pdf", ".pdf");
  for (std::size_t index = 0; index < corpus.size(); ++index) {
    if (!testsupport::in_corpus_sample(index, step)) continue;
    const std::filesystem::path& path = corpus[index];
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const auto line = reference.line_of(path);
    if (!line) continue;
    const std::vector<std::size_t> theirs = qpdf_page_counts(*line);
    std::vector<std::uint64_t> chosen;  // 1-based
    for (std::size_t i = 0; i < theirs.size() && chosen.size() < kPagesPerFile; ++i)
      if (theirs[i] > 0) chosen.push_back(i + 1);
    if (chosen.empty()) continue;

    // Our reader's lists, as the conversion opens the file.
    const std::vector<std::uint8_t> bytes = read_file(path);
    auto file = pdf::open_pdf_with_repair(bytes, {}, pdf::ReaderOptions{true, false, true, true});
    if (!file) continue;  // the conversion fails too; the whole-file corpus test covers it
    pdf::DocumentResolver resolver(*file->storage);
    ResourceRegistry registry;
    ConversionReport report;
    Pdf2OfdOptions options;
    pdf2ofd_fixtures::RecordingServices recording;
    const PageServices services = recording.view();
    std::map<std::uint64_t, PageList> lists;
    for (std::uint64_t n : chosen) {
      auto page = pdf::get_page(*file, static_cast<std::uint32_t>(n - 1));
      if (!page) continue;
      auto list = pdf::load_lazy_annots((*page)->annots, resolver);
      if (!list) continue;
      PageContext ctx(resolver, registry, report, options, services);
      ctx.root_ref = file->trailer.root.ref;
      build_off_groups(ctx, page->ref);
      PageList& pl = lists[n];
      pl.loaded = (*list)->size();
      for (const pdf::MaybeRef<pdf::Annot>& annot : **list) {
        const pdf::Primitive* oc = pdf::dictionary_get(annot->other, "OC");
        if ((oc && !oc_visible(ctx, *oc)) || (annot->annot_flags & 0x22) != 0 || !rect_usable(*annot))
          ++pl.skipped;
      }
    }

    std::string ranges;
    for (std::uint64_t n : chosen) ranges += fmt::format("{}{}", ranges.empty() ? "" : ",", n);
    options.page_ranges = convert::parse_page_ranges(ranges);
    auto converted = pdf2ofd_fixtures::convert_with(bytes, options);
    if (!converted.output) continue;
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    if (package.documents.empty()) continue;
    const OfdDocument& doc = package.documents[0];
    std::map<std::uint64_t, std::uint64_t> page_of_id;  // OFD page id -> page number
    for (const OfdPage& p : doc.root.pages) {
      std::uint64_t n = 0;
      if (p.id && p.base_loc && std::sscanf(p.base_loc->c_str(), "Pages/Page_%" SCNu64 "/", &n) == 1)
        page_of_id[*p.id] = n;
    }
    std::map<std::uint64_t, Tally> per_page;
    for (const testsupport::AnnotationRecord& r : testsupport::annotation_records(package, doc)) {
      const auto it = page_of_id.find(r.annot.page_ref.value_or(0));
      ASSERT_NE(it, page_of_id.end()) << "a record on no converted page";
      Tally& t = per_page[it->second];
      ++t.records;
      EXPECT_TRUE(r.part_found) << r.annot.file.value_or("");
      const bool drawn = std::ranges::any_of(r.groups, [](const AnnotObjectGroup& g) { return !g.empty(); });
      if (drawn) ++t.with_part;
    }
    for (const ConversionWarning& w : converted.output->report.warnings) {
      if (w.kind != WarningKind::AnnotDropped) continue;
      Tally& t = per_page[w.page.value_or(0)];
      if (w.message.starts_with("注释类型 ")) ++t.unmapped;
      else if (w.message.starts_with("链接注释目标无法解析")) ++t.link_no_target;
      else ++t.no_appearance;
    }
    Tally file_tally;
    for (const auto& [n, pl] : lists) {
      if (!page_of_id.empty() && std::ranges::none_of(page_of_id, [&](const auto& e) { return e.second == n; }))
        continue;  // a page the conversion could not reach
      Tally t = per_page[n];
      t.qpdf = theirs[n - 1];
      t.loaded = pl.loaded;
      t.skipped = pl.skipped;
      EXPECT_EQ(t.records + t.unmapped + t.skipped, t.loaded) << "page " << n << ": " << t.text();
      file_tally += t;
      ++pages_done;
    }
    ++files;
    total += file_tally;
    if (print) std::printf("%s: %s\n", name.c_str(), file_tally.text().c_str());
  }
  std::printf("%zu files, %zu pages: %s\n", files, pages_done, total.text().c_str());
  reference.print_summary();
  if (reference.skipped_any()) GTEST_SKIP() << reference.skipped_text();
}

struct AnnotatedPage {
  const char* file;
  std::uint32_t page;
  double floor;
  bool annotations_show;  // the page looks more like the source with them
  const char* why;
};

// Floors generated by scripts/gen_corpus_bounds.sh: the figure measured at
// 2 px/mm (poppler 22) less kPageFigureMargin.
const AnnotatedPage kAnnotatedPages[] = {
    {"annotation-border-styles.pdf", 1, 0.88, false,
     "links without /C have no border here; pdftoppm strokes them black, dashed and underlined"},
    {"annotation-button-widget.pdf", 1, 0.79, false,
     "buttons whose state has no stream get the substitute box or circle; pdftoppm draws its own, grey"},
    {"annotation-choice-widget.pdf", 1, 0.89, true, "list and combo boxes"},
    {"annotation-text-widget.pdf", 1, 0.87, true, "text fields"},
    {"annotation-square-circle-without-appearance.pdf", 1, 0.94, true, "substitute shapes"},
    {"annotation-polyline-polygon.pdf", 1, 0.94, true, "appearance streams"},
    {"annotation-highlight-without-appearance.pdf", 1, 0.80, false,
     "the substitute highlight lies over the words; pdftoppm multiplies it under them"},
    {"stamps.pdf", 1, 0.94, true, "stamp images, the page has nothing else"},
    {"inks.pdf", 1, 0.93, true, "ink strokes"},
    {"comments.pdf", 1, 0.73, true,
     "highlights blended with Multiply are half transparent fills: paler bars, greyer words"},
    {"prefilled_f1040.pdf", 1, 0.82, false, "its fields have no appearance; neither side shows them"},
    {"rotated_freetexts.pdf", 1, 0.89, false,
     "free texts without appearance: the substitute draws borders, pdftoppm the rotated text"},
    {"form_two_pages.pdf", 1, 0.88, true, "form fields"},
    {"160F-2019.pdf", 1, 0.72, true,
     "form fields; the page's hairlines, which pdftoppm widens"},
};

constexpr float kScale = 2.0f;  // pixels per millimetre

TEST(Pdf2OfdAnnotationCorpus, AnnotatedPagesLookLikePdftoppmOfTheSource) {
  OFD_REQUIRE_CORPUS();
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  install_pdf_image_decoders();
  const char* dump = std::getenv("OFD_PDF2OFD_PAGE_DUMP");
  const std::filesystem::path folder = *testsupport::corpus_dir() / "pdf";
  for (const AnnotatedPage& chosen : kAnnotatedPages) {
    SCOPED_TRACE(fmt::format("{} page {}", chosen.file, chosen.page));
    const std::filesystem::path path = folder / chosen.file;
    ASSERT_TRUE(std::filesystem::exists(path)) << "a chosen page's file is missing from the corpus";
    Pdf2OfdOptions options;
    options.page_ranges = convert::PageRanges{{chosen.page, chosen.page}};
    const auto converted = pdf2ofd_fixtures::convert_with(read_file(path), options);
    ASSERT_TRUE(converted.output) << convert::display_convert_error(converted.output.error());
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    ASSERT_EQ(package.documents.size(), 1u);
    ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
    auto ours = testsupport::render_page_grey(package, 0, 0, kScale);
    ASSERT_TRUE(ours) << ours.error();
    render::RenderOptions bare;
    bare.draw_annotations = false;
    auto without = testsupport::render_page_grey(package, 0, 0, kScale, bare);
    ASSERT_TRUE(without) << without.error();
    auto theirs = testsupport::pdftoppm_page(path, chosen.page, kScale);
    ASSERT_TRUE(theirs) << "pdftoppm gave no picture";
    const double figure = testsupport::page_similarity(*ours, *theirs);
    const double figure_without = testsupport::page_similarity(*without, *theirs);
    EXPECT_GE(figure, chosen.floor) << chosen.why;
    testsupport::note_outgrown_bound(fmt::format("{} page {}", chosen.file, chosen.page), figure, chosen.floor,
                                     testsupport::kPageFigureMargin);
    if (chosen.annotations_show) {
      EXPECT_GT(figure, figure_without) << chosen.why;
    }
    std::printf("%s page %u: %.3f (without annotations %.3f)\n", chosen.file, chosen.page, figure,
                figure_without);
    if (dump != nullptr) {
      const std::string stem = fmt::format("{}/{}-{}", dump, path.stem().string(), chosen.page);
      testsupport::write_pgm(stem + ".ours.pgm", *ours);
      testsupport::write_pgm(stem + ".pdftoppm.pgm", *theirs);
    }
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_annotations_corpus_test
