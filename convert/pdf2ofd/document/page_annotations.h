// PageAnnotations: the annotation side of the page conversion
// (AnnotationPort) for one conversion.
//
// Each annotation of a page is meant to become an OFD annotation part, its
// appearance drawn through the interpreter and links queued for the
// driver. In this build the conversion is a frame: a page whose annotation
// list holds entries records the step's warning ("注释尚未转换，已跳过",
// AnnotDropped, once per page); an annotation list that does not load is
// left alone, as the conversion will.
#pragma once

#include "convert/pdf2ofd/page/annotation_port.h"
#include "convert/pdf2ofd/page/page_context.h"

namespace ofd::pdf2ofd {

class PageAnnotations final : public AnnotationPort {
 public:
  void convert_page_annotations(PageContext& ctx, const pdf::PageRc& page,
                                std::uint64_t page_id) override;
};

}  // namespace ofd::pdf2ofd
