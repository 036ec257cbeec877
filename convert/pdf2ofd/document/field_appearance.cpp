/*
 * Gives an empty answer to each form-field query and appearance request: nullopt where the return
 * type is optional, an empty string from distinct_chars. No parameter is read, so resolver, page
 * context and annotation stay untouched and the calls depend on no order. Callers must take the
 * empty result as a normal outcome.
 */
#include "convert/pdf2ofd/document/field_appearance.h"

namespace ofd::pdf2ofd {

// Placeholders until form-field appearances are built.

std::optional<pdf::Primitive> inherited_field_entry(pdf::ObjectResolver&, const pdf::Annot&,
                                                    std::string_view) {
  return std::nullopt;
}

std::optional<pdf::Resources> acroform_default_resources(pdf::ObjectResolver&) {
  return std::nullopt;
}

std::optional<OwnedFace> resource_font_face(std::string_view, pdf::ObjectResolver&,
                                            const pdf::Resources&) {
  return std::nullopt;
}

// Without an optional in the return type, callers cannot tell this from the result for an empty
// text.
std::string distinct_chars(std::string_view) { return {}; }

std::optional<PageObjectGroup> synthesize_field_appearance(PageContext&, const pdf::Annot&,
                                                           std::string_view,
                                                           std::optional<std::string_view>,
                                                           double, const std::optional<ColorValue>&,
                                                           std::int64_t, const AnnotRect&) {
  return std::nullopt;
}

std::optional<PageObjectGroup> highlight_list_selection(PageContext&, const pdf::Annot&,
                                                        const AnnotRect&) {
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
