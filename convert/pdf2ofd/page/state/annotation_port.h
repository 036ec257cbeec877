// AnnotationPort: the conversion of a page's annotations, which the page
// conversion calls at the end of each page when annotations are asked for.
#pragma once

#include <cstdint>

#include "pdf/object/page/page.h"

namespace ofd::pdf2ofd {

struct PageContext;

class AnnotationPort {
 public:
  virtual ~AnnotationPort() = default;

  // convert_page_annotations: the annotations of `page` become annotation
  // parts of the package (queued in the registry) for the page `page_id`.
  // Appearance streams run through interpret_content on the same context
  // at depth 9; an annotation whose /OC is not visible (oc_visible) is
  // dropped. The page's own object list is left as it was found. Never
  // fails: each problem is silent or a warning.
  virtual void convert_page_annotations(PageContext& ctx, const pdf::PageRc& page,
                                        std::uint64_t page_id) = 0;
};

}  // namespace ofd::pdf2ofd
