/*
 * No function here looks at its arguments: the path helpers leave the caller's path as it was, and
 * convert_annotation gives an empty vector, so a caller that loops over the groups adds nothing to
 * the page. default_appearance alone returns content, a string literal whose view stays valid for
 * the whole run.
 */
#include "convert/pdf2ofd/document/annotation_records.h"

namespace ofd::pdf2ofd {

// Placeholders until the substitute appearances are built: every reader
// answers "absent" and nothing is drawn.

DefaultAppearance parse_default_appearance(std::string_view) { return {}; }

std::string_view default_appearance() { return "/Helv 12 Tf 0 g"; }

std::optional<ColorValue> color_array_to_color_value(const pdf::Color&) { return std::nullopt; }

std::string annotation_text_value(pdf::ObjectResolver&, const pdf::Annot&) { return {}; }

void append_rect_path(std::vector<PathCmd>&, const CtMatrix&, double, double, double, double) {}

void append_annot_rect_path(std::vector<PathCmd>&, const CtMatrix&, const AnnotRect&) {}

void append_ellipse_path(std::vector<PathCmd>&, const CtMatrix&, double, double, double,
                         double) {}

std::vector<PageObjectGroup> convert_annotation(PageContext&, const pdf::Annot&, std::string_view,
                                                const AnnotRect&) {
  return {};
}

}  // namespace ofd::pdf2ofd
