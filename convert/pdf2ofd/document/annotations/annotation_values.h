// Small readers the annotation appearances share: number conversions that
// never fail, name texts, the 8-bit annotation colour rule, the options and
// selected rows of a list box, and the path objects the substitute
// appearances are made of.
//
// Everything reads leniently: an entry of the wrong kind counts as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/document/annotations/annotation_records.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "pdf/core/primitive.h"
#include "pdf/object/annotation/annotation.h"

namespace ofd::pdf2ofd {

// A PDF colour component v as a byte: clamped to [0, 1], times 255, clamped
// to [0, 255] and truncated toward zero (0.5 gives 127); NaN gives 0.
std::uint8_t annot_color_byte(double v);

// Truncation toward zero, saturating at the limits of 64 bits; NaN gives 0.
std::int64_t saturating_i64(double v);

// The text of a name without its leading "/" characters.
std::string_view bare_name_text(const pdf::Name& name);

// The value itself, or the object a reference names (one level); none when
// the reference does not resolve.
std::optional<pdf::Primitive> direct_value(pdf::ObjectResolver& store, const pdf::Primitive& value);

// An untyped entry of the annotation (its `other` dictionary), a reference
// resolved once.
std::optional<pdf::Primitive> annot_entry(pdf::ObjectResolver& store, const pdf::Annot& annot,
                                          std::string_view key);

// The numbers of a PDF array as unsigned indices in order: each value goes
// through single precision and is truncated toward zero; a negative value
// or NaN gives 0, one too large for 64 bits the largest value; entries that
// are not numbers are skipped.
std::vector<std::uint64_t> lenient_indices(std::span<const pdf::Primitive> values);

// The inherited /Ff as a signed integer (truncated, saturating, NaN 0); 0
// when absent or not a number.
std::int64_t inherited_field_flags(pdf::ObjectResolver& store, const pdf::Annot& annot);

// Bit value 131072 of /Ff: a combo box rather than a list box.
inline constexpr std::int64_t kComboFieldFlag = 131072;

// Bit values of a text field's /Ff: several lines (4096), a password,
// never shown (8192).
inline constexpr std::int64_t kMultilineFieldFlag = 4096;
inline constexpr std::int64_t kPasswordFieldFlag = 8192;

// Bit values of a button field's /Ff: a radio button (32768), a push button
// (65536).
inline constexpr std::int64_t kRadioFieldFlag = 32768;
inline constexpr std::int64_t kPushButtonFieldFlag = 65536;

// The selected rows of a list box with the options `options`: the inherited
// /I as indices when it gives any; otherwise every position whose display
// text (a string entry's text, or the second entry of an array entry when
// that is a string) equals the field value byte for byte, the value not
// being empty. Indices may repeat or lie past the options.
std::vector<std::uint64_t> selected_list_rows(pdf::ObjectResolver& store, const pdf::Annot& annot,
                                              const pdf::Array& options);

// How a selected row is drawn. Overlay (the substitute appearance): the
// row's four corners each mapped, MoveTo (x1, top), LineTo (x2, top),
// (x2, bottom), (x1, bottom), Close, the bottom left as it is. Highlight
// (over a run appearance stream): a row reaching below y1 is cut there, and
// the rectangle is spanned by the two mapped corners P = (x1, top) and
// Q = (x2, bottom): MoveTo P, LineTo (Qx, Py), Q, (Px, Qy), Close.
enum class ListRowForm { Overlay, Highlight };

// The first option a scrolled list box shows at its top: the inherited /TI
// as an index (as `lenient_indices` reads one), 0 when absent.
std::uint64_t list_top_index(pdf::ObjectResolver& store, const pdf::Annot& annot);

// One rectangle per selected row, rows of `row_height` laid out from the top
// of the rectangle, the list scrolled to `top_index`: option k is shown in
// place j = k - top_index, spanning y2 - (j + 1) * row_height to y2 -
// j * row_height, cut at y2. Options above the top, at or past `row_count`,
// starting at or above y2 or ending at or below y1 are skipped. Points in
// PDF units mapped through `t`.
void append_list_rows(std::vector<PathCmd>& path, const CtMatrix& t, const AnnotRect& rect,
                      double row_height, std::size_t row_count, std::uint64_t top_index,
                      std::span<const std::uint64_t> rows, ListRowForm form);

// A path object over `path` (page millimetres): its Boundary is the box of
// the finite points, the commands made relative to its origin, a new id
// from the registry. None, and no id spent, when the path has no command or
// no finite point. Fill and Stroke are set false; the caller sets the rest.
std::optional<PathObject> annot_path_object(PageContext& ctx, std::vector<PathCmd> path);

}  // namespace ofd::pdf2ofd
