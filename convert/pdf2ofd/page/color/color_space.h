// cs and CS: the colour space of one paint side, chosen by name among the
// device families and the current resources' ColorSpace entries.
//
// OFD objects get plain Gray or RGB values, so a space is kept only for
// what the colour operators need of it: a pattern space, a Separation or
// DeviceN space as a TintSpace (its alternate family and tint transform),
// the parameters of a CalRGB or CalGray space, and a copy of an Indexed
// space. Every other space (DeviceGray/RGB/CMYK, ICCBased, Lab, CalCMYK, a
// name the resources do not have, a Separation whose alternate is not a
// device or tint family) leaves device colours, read by operand count.
//
// set_color_space, in this order:
//   1. a Separation or DeviceN resource whose tint transform has a
//      malformed Domain (no numbers, an odd count, a non-number, a
//      non-finite value or lo >= hi in a pair) refuses the side: no space,
//      no CIE parameters, no Indexed copy, no converted colour or pattern,
//      the colour black, and sc/scn paint black until the next cs;
//   2. the special space: "Pattern" (no lookup), a resource that is a
//      pattern space, or a usable Separation/DeviceN resource; the device
//      names G, RGB, CMYK, DeviceGray, DeviceRGB, DeviceCMYK give none;
//   3. CIE parameters of a CalRGB or CalGray resource;
//   4. a copy of an Indexed resource (its lookup shared);
//   5. the results stored, the side's converted colour and pattern cleared,
//      the refusal lifted;
//   6. the space's initial colour set as an sc with its operands would set
//      it: 0 in every component of a device or CIE-based space (K 1 in
//      CMYK, so black), index 0 of an Indexed space, 1.0 in every
//      component of a Separation or DeviceN space (black when the tint
//      transform or the lookup gives no colour). A pattern space, and a
//      name the resources do not have, keep the side's colour.
// All of it lives in the graphics state, so Q restores it.
#pragma once

#include <optional>
#include <string_view>

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/state/paint_side.h"
#include "pdf/core/primitive.h"
#include "pdf/function/function.h"
#include "pdf/object/color_space.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// `name` is the operand without its "/".
void set_color_space(PageContext& ctx, std::string_view name, const pdf::Resources* resources,
                     PaintSide side);

// A Separation or DeviceN space's alternate and tint transform in usable
// form: a DeviceGray/RGB/CMYK or CalGray/RGB/CMYK alternate gives its
// device family (no CIE conversion on this path), a Separation or DeviceN
// alternate Nested (1, or its number of names and at least 1); Indexed,
// ICCBased, Pattern and every other alternate give none. Alternates nested
// past kMaxColorSpaceNesting give none.
std::optional<TintSpace> clone_color_space(const pdf::ColorSpace& alternate,
                                           const pdf::Function& function);

// The parameters of a CalRGB (is_gray false) or CalGray dictionary: Gamma
// one number for all or, for an array, exactly 1 or 3 numbers; Matrix
// exactly 9 numbers; WhitePoint exactly 3 numbers with Y above 0, divided
// by Y. Anything else keeps the default (gammas 1, identity, 0.9505 1
// 1.089). Range and BlackPoint are not read.
CieParams parse_cie_params(const pdf::Dictionary& dict, bool is_gray);

// The malformed-Domain test of step 1 on a colour-space object as written
// (references resolved through `resolver`; anything that fails to resolve,
// or is no Separation/DeviceN array of four elements with a dictionary or
// stream tint transform carrying a Domain array, is not malformed).
bool tint_domain_malformed(pdf::ObjectResolver& resolver, const pdf::Primitive& space);

}  // namespace ofd::pdf2ofd
