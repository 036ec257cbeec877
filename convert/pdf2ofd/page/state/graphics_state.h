// GraphicsState: the PDF graphics state of the page interpreter, one value
// per q level, and the colour, clip, mask and transfer records it holds.
//
// q pushes a full copy of the current state (save_graphics_state); Q and
// the end of a form, tiling cell or soft-mask group give the copy back
// (restore_graphics_state, content_loop.h). A copy shares the immutable
// members by reference count (clip entries, special colour spaces, the
// soft mask, transfer functions, the Indexed lookup) and copies the small
// values (the dash array, the list of clip entries, colours).
//
// What q saves is the whole graphics state of ISO 32000-1 8.4, the text
// state parameters among them (Tc, Tw, Tz, TL, Tf, Tr, Ts: `text`), and
// the interpreter's own per-side colour-space memory: the Indexed copy and
// the refusal of a malformed tint space. The text and line matrices are
// not part of the graphics state (BT resets them) and live in the page
// context.
//
// Coordinates: `ctm` maps user space to PDF default space (points, y up);
// clip entries are in PDF default space. The page's base matrix to
// millimetres is applied only when an object is emitted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/color.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "pdf/core/name.h"
#include "pdf/core/primitive.h"
#include "pdf/function/function.h"
#include "pdf/object/color_space.h"
#include "render/blend/blend_rgba.h"

namespace ofd::pdf2ofd {

// A colour as the colour operators gave it (after CIE conversion and
// transfer functions). None marks operands that do not read as a colour.
struct DeviceColor {
  enum class Kind : std::uint8_t { Gray, Rgb, Cmyk, None };
  Kind kind = Kind::Gray;
  // Gray uses the first, Rgb three, Cmyk all four (c, m, y, k); not clamped.
  std::array<double, 4> components{0, 0, 0, 0};
  friend bool operator==(const DeviceColor&, const DeviceColor&) = default;
};

// A pattern chosen by scn or SCN under a pattern space.
struct PatternPaint {
  std::string name;                 // the pattern's resource name, without "/"
  std::vector<double> components;   // the colour of an uncoloured pattern; may be empty
  friend bool operator==(const PatternPaint&, const PatternPaint&) = default;
};

// The parameters of a CalRGB or CalGray space (Range and BlackPoint are not
// read).
struct CieParams {
  std::array<double, 3> gamma{1, 1, 1};                         // CalGray uses the first
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};      // XA YA ZA XB YB ZB XC YC ZC
  std::array<double, 3> white_point{0.9505, 1, 1.089};          // divided by its own Y
  bool is_gray = false;
  friend bool operator==(const CieParams&, const CieParams&) = default;
};

// A Separation or DeviceN space in usable form: its alternate family and
// its tint transform, which gives 1 output for Gray, 3 for Rgb, 4 for Cmyk
// and `components` for a Nested alternate. The transform is prepared once
// for the space (its calculator programs compiled): images convert every
// sample through it.
struct TintSpace {
  struct Gray {};
  struct Rgb {};
  struct Cmyk {};
  struct Nested {
    std::uint32_t components = 1;
    std::shared_ptr<const TintSpace> space;
  };
  std::variant<Gray, Rgb, Cmyk, Nested> alternate;
  std::shared_ptr<const pdf::PreparedFunction> function;
};

// A side's colour space when it is a pattern space (its underlying space
// is not kept) or a usable Separation/DeviceN space.
struct SpecialColorSpace {
  struct Pattern {};
  std::variant<Pattern, TintSpace> value;
};

// One clipping path in PDF default space (the user-space path mapped by the
// CTM in force when the clip was made). Clips have no winding rule: W* is
// taken like W.
struct ClipEntry {
  std::vector<PathCmd> cmds;
};

// The ExtGState /TR: one function for every component, or one optional
// function per component (absent: the identity for that component).
struct TransferFunctions {
  std::variant<std::shared_ptr<const pdf::Function>,
               std::vector<std::shared_ptr<const pdf::Function>>>
      value;
};

// An ExtGState /SMask with a mask group.
struct SoftMask {
  std::vector<std::shared_ptr<const pdf::Function>> transfer;  // /TR; empty for none or /Identity
  std::optional<std::vector<double>> backdrop;                  // /BC
  pdf::PlainRef group;                                          // /G, the mask group form
  bool alpha = false;  // /S /Alpha (true) or /Luminosity (false)
};

// The text state parameters (ISO 32000-1 9.3), saved and restored with the
// rest of the graphics state.
struct TextState {
  std::optional<pdf::Name> font_name;  // Tf resource name
  double font_size = 0;                // Tf size
  double char_spacing = 0;             // Tc
  double word_spacing = 0;             // Tw
  double horizontal_scaling = 100;     // Tz, percent
  double leading = 0;                  // TL
  double text_rise = 0;                // Ts
  std::uint8_t render_mode = 0;        // Tr, 0..7
  bool vertical = false;               // the Tf font writes vertically (TJ numbers move down)
};

struct GraphicsState {
  DeviceColor stroke_color;
  DeviceColor fill_color;
  std::vector<double> dash_array;  // user space
  std::vector<std::shared_ptr<const ClipEntry>> clips;  // intersected, in order
  std::optional<PatternPaint> fill_pattern;
  std::optional<PatternPaint> stroke_pattern;
  std::shared_ptr<const SoftMask> soft_mask;
  // A colour already converted (Indexed lookup, tint transform); when
  // absent the side's DeviceColor counts.
  std::optional<ColorValue> fill_value;
  std::optional<ColorValue> stroke_value;
  std::optional<CieParams> fill_cie;
  std::optional<CieParams> stroke_cie;
  CtMatrix ctm;
  // The ctm when the current content stream (page, form, cell) began: the
  // default space of patterns.
  CtMatrix pattern_matrix_base;
  std::shared_ptr<const SpecialColorSpace> fill_space;
  std::shared_ptr<const SpecialColorSpace> stroke_space;
  double line_width = 1.0;
  double dash_phase = 0;
  double miter_limit = 10.0;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  // The product of the fill alphas of the enclosing transparency-group
  // forms.
  double group_alpha = 1.0;
  std::shared_ptr<const TransferFunctions> transfer;
  std::uint8_t line_cap = 0;   // J, 0..2
  std::uint8_t line_join = 0;  // j, 0..2
  // Normal means that no blend group is open.
  render::BlendMode blend_mode = render::BlendMode::Normal;
  TextState text;
  // The Indexed space chosen by cs (fill) or CS (stroke).
  std::optional<pdf::ColorSpace::Indexed> fill_indexed;
  std::optional<pdf::ColorSpace::Indexed> stroke_indexed;
  // The last cs (CS) named a Separation or DeviceN space whose tint
  // transform has a malformed Domain.
  bool fill_space_refused = false;
  bool stroke_space_refused = false;
};

}  // namespace ofd::pdf2ofd
