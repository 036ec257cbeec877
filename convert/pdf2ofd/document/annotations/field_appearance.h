// Form-field appearances: the text of a field value drawn by the converter,
// as selectable text in a subset of the fallback font when its face covers
// the value, else as glyph outlines; the field entries inherited from
// /Parent ancestors; the list-box selection highlight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// A copy of the entry `key` of the field itself or of its nearest ancestor
// (at most kMaxFieldAncestors of them) that has it.
std::optional<pdf::Primitive> inherited_field_entry(pdf::ObjectResolver& store,
                                                    const pdf::Annot& annot,
                                                    std::string_view key);

// The interactive form's default resources: /AcroForm /DR of the catalog
// `root_ref` (the page context's), each step a reference resolved; none
// when any step is absent or does not read.
std::optional<pdf::Resources> acroform_default_resources(pdf::ObjectResolver& store,
                                                         std::optional<pdf::PlainRef> root_ref);

// Whether the interactive form asks viewers to build its fields'
// appearances anew (/AcroForm /NeedAppearances true): their streams may no
// longer show the values. False when any step is absent, does not read or
// is no boolean.
bool acroform_needs_appearances(pdf::ObjectResolver& store, std::optional<pdf::PlainRef> root_ref);

// The face of the embedded program of the font a resource record lists
// under `font_name` (a bare CFF program wrapped first); null when there is
// none or it does not parse.
SharedFace resource_font_face(std::string_view font_name, pdf::ObjectResolver& store,
                              const pdf::Resources& resources);

// The characters of `text` without repeats, in order of first appearance,
// as UTF-8; a malformed sequence is no character and is left out. (The
// text of a font subset: field texts here, substitute fonts' texts in the
// font pass.)
std::string distinct_chars(std::string_view text);

// Where the first line of a field text sits: from the top (a free text, a
// multi-line field), or, for a single-line field, with its capitals
// centred between the field's top and bottom, as viewers draw such fields
// (a size near the field's height would otherwise put the line below it).
enum class FieldTextPlace { Top, Centred };

// The field text drawn into the rectangle, or none. Quadding: 0 left,
// 1 centred, 2 right. May register one font resource, takes object ids and
// may append one warning: a non-finite rectangle, or, the first time in a
// conversion that a field text is drawn as outlines, FontOutlineFallback
// "表单域文本无法以回退字体写为文字，已绘为矢量轮廓（文本不可检索）".
std::optional<PageObjectGroup> synthesize_field_appearance(
    PageContext& ctx, const pdf::Annot& annot, std::string_view text,
    std::optional<std::string_view> da_font_name, double da_size,
    const std::optional<ColorValue>& da_color, std::int64_t quadding, const AnnotRect& rect,
    FieldTextPlace place = FieldTextPlace::Top);

// The selected rows of a list-box widget as one filled light-grey path, or
// none (not a list box, no options, no selection).
std::optional<PageObjectGroup> highlight_list_selection(PageContext& ctx, const pdf::Annot& annot,
                                                        const AnnotRect& rect);

}  // namespace ofd::pdf2ofd
