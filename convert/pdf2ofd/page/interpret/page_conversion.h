// convert_pdf_page: one PDF page to one OFD page.
//
// The document driver calls it once per selected page, in page order, and
// appends the result to the new document. It always gives a page: whatever
// goes wrong inside the content is skipped or degraded object by object.
//
// In order:
//   1. the page box, rotation, base matrix and page size (page_box.h);
//   2. ids from the registry's counter: the page's, recorded as page number
//      -> page id, then its layer's; objects take theirs as they are
//      emitted, so they follow the page and the layer;
//   3. the context: the page's resources (its own /Resources, else the
//      nearest ancestor's) typed for the content, and its named ExtGState,
//      ColorSpace and Shading maps (named_resources.h);
//   4. the optional-content sets (optional_content.h);
//   5. the content: the operations of every /Contents stream in order,
//      run at depth 0 (a page without /Contents runs nothing). A stream that
//      does not decode or parse gives nothing, the others still count, and
//      the page records "页面有 {} 个内容流无法解码，已跳过" (SkippedObject),
//      so damaged content is never taken for a blank page;
//   6. a blend group still open is closed, then a pending soft mask applied;
//   7. the annotations, when the options ask for them (AnnotationPort);
//   8. the OfdPage: ID, BaseLoc "Pages/Page_{n}/Content.xml" with the
//      1-based PDF page number (skipped pages leave gaps), an Area with only
//      the PhysicalBox (0, 0, width, height), and exactly one layer holding
//      every emitted object in painting order; no templates, no page
//      resources;
//   9. the report's page count raised by one.
// Raster keys continue from page to page through the registry.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/page_services.h"
#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/records/pdf2ofd_options.h"
#include "convert/pdf2ofd/resources/resource_registry.h"
#include "core/model/page.h"
#include "pdf/core/primitive.h"
#include "pdf/object/page/page.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// `page` is the page record with its own reference; `root_ref` the
// catalog's reference of the opened file; `build_budget` what the page's
// objects may cost (page_build.h), lowered only by tests.
OfdPage convert_pdf_page(const pdf::PageRc& page, pdf::ObjectResolver& resolver,
                         ResourceRegistry& registry, ConversionReport& report,
                         const Pdf2OfdOptions& options, std::uint64_t page_number,
                         std::optional<pdf::PlainRef> root_ref, const PageServices& services,
                         std::uint64_t build_budget = kPageBuildBudget);

}  // namespace ofd::pdf2ofd
