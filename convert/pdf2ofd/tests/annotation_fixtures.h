// What the annotation appearance tests share: a page context over objects
// written as PDF text, and annotations read from dictionary text.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/tests/fake_resolver.h"

namespace annotation_fixtures {

// A page numbered `page_number` whose base matrix is the identity, so
// positions are PDF units; real_frame() puts it on a 200 x 100 point page
// with y flipped into millimetres.
struct AnnotPage {
  ofd::pdf::testing::FakeResolver resolver;
  ofd::pdf2ofd::ResourceRegistry registry;
  ofd::pdf2ofd::ConversionReport report;
  ofd::pdf2ofd::Pdf2OfdOptions options;
  pdf2ofd_fixtures::RecordingServices recording;
  ofd::pdf2ofd::PageServices services = recording.view();
  ofd::pdf2ofd::PageContext ctx{resolver, registry, report, options, services};

  explicit AnnotPage(std::string objects = {}, std::uint64_t page_number = 1)
      : resolver(std::move(objects)) {
    ctx.page_number = page_number;
    ctx.base_ctm = ofd::CtMatrix{};
  }
  AnnotPage(const AnnotPage&) = delete;
  AnnotPage& operator=(const AnnotPage&) = delete;

  void real_frame() {
    const ofd::pdf2ofd::PageFrame frame = ofd::pdf2ofd::page_frame(ofd::pdf::Rectangle{0, 0, 200, 100}, 0);
    ctx.base_ctm = frame.base_ctm;
    ctx.page_width = frame.width;
    ctx.page_height = frame.height;
  }
  // The annotation of a dictionary written as PDF text.
  ofd::pdf::Annot annot(std::string_view dict) {
    auto a = ofd::pdf::read_annot(ofd::pdf::testing::pdf_value(dict), resolver);
    EXPECT_TRUE(a.has_value()) << dict;
    return a ? std::move(*a) : ofd::pdf::Annot{};
  }
};

// An annotation's /Rect as stored.
inline ofd::pdf2ofd::AnnotRect rect_of(const ofd::pdf::Annot& a) {
  if (!a.rect) return {};
  return ofd::pdf2ofd::AnnotRect{a.rect->left, a.rect->bottom, a.rect->right, a.rect->top};
}

}  // namespace annotation_fixtures
