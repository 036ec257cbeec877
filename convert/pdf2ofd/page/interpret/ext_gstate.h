// The gs operator: a named ExtGState resource applied to the graphics
// state, and the transfer functions (/TR) it may carry.
//
// Honoured: LW, LC, LJ, ML, D, CA, ca, BM, SMask, TR and Font (font and
// size, as Tf sets them). RI, OP, op, OPM, AIS, TK and the keys the reader does not read (FL, SM, SA, BG, BG2,
// UCR, UCR2, TR2, HT) have no effect. apply_ext_gstate, in this order:
//   1. a name the resources do not have changes nothing, silently;
//   2. BM: a name, or the first known name of an array; anything else
//      (a reference included) is unknown and counts as Normal, with
//      "未知混合模式名，已降级为 Normal（source-over）" (BlendApprox) once per
//      page;
//   3. the line and alpha entries that are present; D only with at least
//      two elements: element 0, when an array, gives the dash list by the
//      lenient number rule (else an empty list), element 1 must be a number
//      and gives the phase, or D is ignored as a whole;
//   4. TR from the raw dictionary of the same name (parse_transfer_functions);
//      without TR the transfer functions stay;
//   5. a change of blend mode closes the pending blend group (when the old
//      mode was not Normal) and opens one for a new mode other than Normal;
//      inside a pattern cell or soft-mask content no group opens and
//      "混合模式位于图案/软掩码组内，按普通透明度合成" is recorded once per page;
//   6. SMask (only when present): /None removes the soft mask; a value that
//      does not resolve to a dictionary gives "ExtGState /SMask 解析失败，
//      按无掩码处理" (SkippedObject, every time) and no soft mask; a mask
//      dictionary whose /G is no reference gives no soft mask, silently;
//      one whose group form carries /BM gives no soft mask and, once per
//      page, "软掩码组带混合模式，按无掩码基线渲染" (BlendApprox): its
//      content shows unmasked (a group that is not isolated is a mask like
//      any other: it is composited over the mask's backdrop); otherwise the
//      soft mask is set and a capture begins (a capture in force is
//      finished first).
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/color.h"
#include "pdf/core/name.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

void apply_ext_gstate(PageContext& ctx, const pdf::Name& name, const pdf::Resources* resources);

// A Name through parse_blend_mode; an array gives its first Name that is a
// known mode; every other kind, and an unknown name, gives none.
std::optional<render::BlendMode> blend_mode_from_primitive(const pdf::Primitive& value);

// /TR: an array gives one optional function per element (a direct
// /Identity or a function that does not read is the identity for its
// component), none when every element is the identity; a name (/Identity,
// /Default, any) gives none; anything else one function for all
// components, none when it does not read. None means the identity.
std::shared_ptr<const TransferFunctions> parse_transfer_functions(const pdf::Primitive& value,
                                                                  pdf::ObjectResolver& resolver);

// A function object (a reference resolved first), none when it does not
// read; the error is dropped.
std::shared_ptr<const pdf::Function> read_transfer_function(pdf::ObjectResolver& resolver,
                                                            const pdf::Primitive& value);

// A colour through the graphics state's transfer functions, as Rgb (Gray
// spread to three channels, Cmyk by the truncating byte formula, each
// result rounded and clamped to 0..255); unchanged without transfer
// functions, and for an Sc colour.
ColorValue transfer_color_value(const PageContext& ctx, const ColorValue& color);

// Straight RGBA pixels through transfer functions in place; pixels of alpha
// 0 and the alpha bytes are left alone. Nothing without functions.
void apply_transfer_to_rgba(const std::shared_ptr<const TransferFunctions>& transfer,
                            std::span<std::uint8_t> pixels);

}  // namespace ofd::pdf2ofd
