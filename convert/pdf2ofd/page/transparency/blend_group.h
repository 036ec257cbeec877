// Blend groups: content painted under a blend mode other than Normal is
// collected as a pending group (opened by gs and Q, content_loop.h and
// ext_gstate.h) and flattened when the mode changes again or the page
// ends: the page's objects so far (the backdrop, on white) and the group
// (on transparent) are drawn offscreen at kOffscreenScale, the group is
// composited over the backdrop under its mode (render/blend), and the
// group's objects are replaced by one PNG image of the blended pixels over
// their bounding box, with the clips of the state the group began in. The
// backdrop objects stay as they are beneath it.
//
// Each object of a group blends over everything below it, the group's
// earlier objects included. The group is drawn in layers: runs of objects
// whose boundaries lie at least a raster pixel apart, which blend drawn
// whole exactly as one after another; the layers blend in turn. At most
// kMaxBlendLayers layers, and no more rasters than the pixel budget leaves:
// past them the rest blends as one picture.
//
// A group opened inside an isolated transparency group (a form with /Group
// << /S /Transparency /I true >>) blends with what that form painted before
// it, drawn on transparent, not with the page: the image then holds the
// form's own result, which lies over the page with plain alpha (exact where
// the form's earlier objects are opaque or absent; they stay beneath the
// image too, keeping their text). When the form painted nothing before the
// group, the group starts from its first layer, and a group of one layer
// is that result and stays as painted. The form's end closes a group
// opened inside it.
//
// Budgets per page, tested in this order; each exhausted one leaves the
// group's objects as painted (plain alpha) with the page's one blend
// warning (BlendApprox, shared with the other blend warnings):
//   24 flattenings     "单页混合模式扁平化次数超限，其余按普通透明度合成"
//   384 objects drawn for one flattening (backdrop and group: the page's,
//   or the isolated form's), 4096 for the page (saturating)
//                      "混合模式扁平化需重算的内容过多，按普通透明度合成"
//   the offscreen pixel budget (offscreen_raster.h), for two rasters;
//   each raster drawn is charged
//                      "单页离屏栅格化像素超预算，按普通透明度合成"
// and, with the same flag:
//   "混合模式位于图案/软掩码组内，按普通透明度合成"  the group was painted
//                      inside a pattern cell or mask group, or under a
//                      pending soft mask: never flattened
//   "混合模式扁平化栅格化失败，按普通透明度合成"      a raster not made
//   "混合模式合成失败，按普通透明度合成"              compositing failed
// A group that painted nothing, whose objects have no finite boundary, or
// whose rasters differ in size, crop or encode badly stays as painted
// without a message.
#pragma once

#include <cstddef>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/page_context.h"

namespace ofd::pdf2ofd {

void flatten_blend_group(PageContext& ctx);

}  // namespace ofd::pdf2ofd
