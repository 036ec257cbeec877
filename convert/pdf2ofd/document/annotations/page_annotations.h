// PageAnnotations: the annotation side of the page conversion
// (AnnotationPort) for one conversion.
//
// Every annotation of a page that is shown (no Hidden or NoView flag, its
// optional content visible, a /Rect of finite numbers) takes an id and,
// when its subtype maps to an OFD annotation type, becomes one OfdAnnot
// record in the registry (annotation_pages) for the page id the caller
// gives. Nothing is drawn into the page's layers:
//   - a link's target (its /A GoTo or URI action, else its /Dest) and
//     border are queued as a LinkAnnotation, which the driver turns into
//     the part; the link's own appearance is never drawn. The border is
//     drawn as viewers draw it: 1 point when /Border is absent, black
//     without /C, none for an empty /C, dashed or underlined by /BS /S; a
//     link without a target keeps its border alone (and warns), one
//     without either keeps the record alone. A URI is kept as text, never
//     opened.
//   - every other annotation draws its normal appearance (/AP /N, the
//     state /AS names or "Off") through the page interpreter, the stream's
//     /BBox scaled onto the /Rect, apart from the page's objects and state
//     (fresh graphics state, no page clips, no marked content left open by
//     the page, only the stream's own resources with the form's default
//     fonts added). The stream is the look: one without a painting
//     operator (empty, or clipping and marking content only), or whose
//     objects all lie outside its box, shows nothing, and no warning is
//     given. The converter's substitute appearance (convert_annotation)
//     stands in only where the stream gives no look: no usable stream, one
//     that does not decode, or one that paints and yet emits nothing (a
//     painting operator's font, image or form did not load); but not where
//     /N is a state dictionary without the state (an unchecked box given
//     only its "on" look): nothing is drawn then, as a viewer shows
//     nothing. When the form asks for new appearances (/AcroForm
//     /NeedAppearances true), a viewer builds them itself, and so does the
//     converter: the substitute in place of the stream for a text or
//     choice field (the stream may show an older value), and in place of
//     nothing for a button whose state has no look or whose stream shows
//     nothing. A widget whose run painted no filled path gets its
//     list-box selection highlighted. The drawing becomes the part
//     "Doc_0/Annots/Annot_{id}/Annot.xml".
// Appearance streams run as forms do, so a stream that draws itself ends
// at the form nesting limit or at the page's operation budget.
//
// Warnings (AnnotDropped, the page's number):
//   "注释类型 {} 无法映射，已忽略"                     subtype not mapped (case-sensitive)
//   "链接注释目标无法解析（无 /A 动作或 /Dest 目标），仅保留注释记录"
//   "{} 注释外观生成失败，仅保留记录"                  no look and no substitute drawn
//                                                    (not for Widget, nor for one
//                                                    whose /CA is 0)
// The subtype in a message is made valid UTF-8 (a PDF name holds any
// bytes). Everything else is silent: a list that does not load, entries of the
// wrong kind (treated as absent), appearance streams that do not decode.
//
// OFD_DEBUG_ANNOT (present, any value) writes "[annot-debug] ..." lines
// to standard error.
#pragma once

#include <optional>
#include <string_view>

#include "convert/pdf2ofd/page/state/annotation_port.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/annotation.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf2ofd {

class PageAnnotations final : public AnnotationPort {
 public:
  void convert_page_annotations(PageContext& ctx, const pdf::PageRc& page,
                                std::uint64_t page_id) override;
};

// The OFD type of a PDF annotation subtype, compared byte for byte; none
// for a subtype that is not converted (Popup, Sound, Screen, ...).
std::optional<AnnotType> annotation_type_for_subtype(std::string_view subtype);

// The page of the named destination `name`, through the document's named
// destinations, which the first call collects into the registry
// (named_dests) for the rest of the conversion: the catalog's /Names
// /Dests tree, then its older /Dests dictionary for names the tree lacks.
std::optional<pdf::PlainRef> lookup_named_destination(PageContext& ctx, std::string_view name);

// The page a link destination names: a reference is resolved first; an
// array gives its first entry when that is a reference; a name or string
// the named destination's page; anything else none.
std::optional<pdf::PlainRef> resolve_dest_target(PageContext& ctx, const pdf::Primitive& dest);

}  // namespace ofd::pdf2ofd
