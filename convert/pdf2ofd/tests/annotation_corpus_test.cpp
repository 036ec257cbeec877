// The substitute appearances and the list-box highlight over every
// annotation of the sample PDFs (the first pages of each file): real
// entries in all their damaged variety never break a drawing, every object
// drawn has a finite Boundary and an id of its own, and field texts either
// draw or warn. Set OFD_ANNOT_TALLY to print what each subtype gave.
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/read_file.h"
#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/document/annotations/field_appearance.h"
#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/file/object_store.h"
#include "pdf/file/open_pdf.h"
#include "testsupport/corpus.h"

namespace ofd::pdf2ofd {
namespace annotation_corpus_test {
namespace {

// Pages looked at per file: annotations sit mostly on the first pages of
// the samples, and the whole corpus stays within seconds under the
// sanitizers.
constexpr std::uint32_t kPagesPerFile = 12;

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Tally {
  std::size_t annotations = 0;
  std::size_t drawn = 0;      // a non-empty list of groups
  std::size_t texts = 0;      // with a field-text group
  std::size_t highlights = 0;
};

TEST(AnnotationCorpus, EveryAnnotationDrawsOrLeavesNothing) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("pdf", ".pdf");
  ASSERT_FALSE(files.empty());
  SharedFace fallback;
  base::SharedBuffer fallback_bytes;
  if (auto bytes = base::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    fallback_bytes = base::share_bytes(std::move(*bytes));
    fallback = owned_face_from_bytes(*fallback_bytes);
  }
  std::map<std::string, Tally> tally;
  std::size_t warnings = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> source = read_bytes(path);
    auto opened = pdf::open_pdf_with_repair(source, {}, {});
    if (!opened) continue;
    pdf::DocumentResolver resolver(*opened->storage);
    ResourceRegistry registry;
    registry.fallback_face = fallback;
    registry.fallback_font_bytes = fallback_bytes;
    ConversionReport report;
    Pdf2OfdOptions options;
    pdf2ofd_fixtures::RecordingServices recording;
    const PageServices services = recording.view();
    for (std::uint32_t n = 0; n < kPagesPerFile; ++n) {
      auto page = pdf::get_page(*opened, n);
      if (!page) break;
      auto annots = pdf::load_lazy_annots((*page)->annots, resolver);
      if (!annots) continue;
      PageContext ctx(resolver, registry, report, options, services);
      const PageFrame frame = page_frame(effective_page_box(**page), (*page)->rotate);
      ctx.page_number = n + 1;
      ctx.base_ctm = frame.base_ctm;
      ctx.root_ref = opened->trailer.root.ref;
      for (const pdf::MaybeRef<pdf::Annot>& entry : **annots) {
        const pdf::Annot& annot = *entry;
        if (!annot.rect) continue;
        const AnnotRect rect{annot.rect->left, annot.rect->bottom, annot.rect->right, annot.rect->top};
        Tally& t = tally[std::string(annot.subtype.text())];
        ++t.annotations;
        std::uint64_t last_id = registry.max_unit_id;
        const auto check = [&](const PageObjectGroup& group) {
          for (const PageObject& object : group) {
            const GraphicProps* props = nullptr;
            if (const auto* p = std::get_if<PathObject>(&object.variant())) props = &p->props;
            if (const auto* x = std::get_if<TextObject>(&object.variant())) props = &x->props;
            ASSERT_NE(props, nullptr);
            ASSERT_TRUE(props->boundary && props->id);
            EXPECT_TRUE(std::isfinite(props->boundary->x) && std::isfinite(props->boundary->y) &&
                        std::isfinite(props->boundary->w) && std::isfinite(props->boundary->h));
            EXPECT_GT(*props->id, last_id);
            last_id = *props->id;
          }
        };
        const std::vector<PageObjectGroup> groups =
            convert_annotation(ctx, annot, annot.subtype.text(), rect);
        if (!groups.empty()) ++t.drawn;
        if (groups.size() > 1) ++t.texts;
        for (const PageObjectGroup& group : groups) check(group);
        if (annot.subtype.text() == "Widget") {
          if (auto rows = highlight_list_selection(ctx, annot, rect)) {
            ++t.highlights;
            check(*rows);
          }
        }
      }
    }
    warnings += report.warnings.size();
    for (const ConversionWarning& w : report.warnings)
      EXPECT_TRUE(w.message.starts_with("表单域矩形非有限")) << w.message;
  }
  if (std::getenv("OFD_ANNOT_TALLY") != nullptr) {
    for (const auto& [subtype, t] : tally)
      fmt::print("{:<16} {:>6} annotations, {:>6} drawn, {:>5} with text, {:>4} highlights\n", subtype,
                 t.annotations, t.drawn, t.texts, t.highlights);
    fmt::print("{} warnings\n", warnings);
  }
}

}  // namespace
}  // namespace annotation_corpus_test
}  // namespace ofd::pdf2ofd
