// sh: a named shading painted over the whole clip region, in the closest
// form OFD has:
//   axial          a path over the clip box filled with an OFD axial
//                  gradient; unextended ends are cut off by a band clip
//                  (axial_band.h) for that object only
//   radial whose start circle is a point (r0 at most 1e-9), under a ctm
//                  that keeps circles circles (keeps_circles)
//                  the same with an OFD radial gradient (end radius scaled
//                  by the ctm)
//   other radial   an RGBA raster over the clip box (shading_raster.h)
//   function-based an RGB raster of its Domain, laid over the mapped domain
//                  by the image object's CTM (image row 0 on the y0 edge)
//   mesh           convert_mesh_shading (mesh_paint.h)
// Gradient stops keep their positions; the start radius, the fifth and
// sixth axial numbers and radial extends do not carry over. Hidden content
// paints nothing.
//
// Every object takes the fill alpha times the group alpha in force, so a
// shading inside a translucent group is translucent too.
//
// Warnings (SkippedObject, this page; names written with "/"):
//   "渐变 {} 不存在或类型不支持，已跳过"                   not in the map
//   "函数型渐变的 Function 不支持（Type 4 计算器等），已跳过" no function
//   "渐变边界非有限（{}×{}），已跳过"                      clip box size
#pragma once

#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/core/name.h"

namespace ofd::pdf2ofd {

void convert_shading(PageContext& ctx, const pdf::Name& name);

}  // namespace ofd::pdf2ofd
