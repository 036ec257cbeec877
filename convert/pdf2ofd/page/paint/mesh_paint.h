// A mesh shading (ShadingType 4 to 7) on the page: OFD has no mesh
// gradients, so the mesh is triangulated, drawn at 150 pixels per inch
// into a straight RGBA raster over the box its vertices cover (cut to the
// path's bounds when one is given) and placed as an image.
//
// Two callers: sh (the whole mesh, limited by the clips in force) with
// the shading's /Matrix, then the ctm, then the base matrix; and path
// painting with a mesh shading pattern, whose pattern matrix, pattern
// base and base matrix map shading space, with the painted path, which
// becomes the image's last clip.
//
// Warnings (SkippedObject, this page):
//   "mesh 渐变（Type {}）数据流解码失败，已跳过"            no triangle decoded
//   "mesh 渐变与路径交集坐标非有限（{},{},{},{}），已跳过"  x0, y0, x1, y1
//   "mesh 渐变像素测试超过 {} 次，其余三角形已跳过"          kMeshPixelTestBudget
// and the page's raster budget (shading_raster.h). A mesh beside the path,
// or a box without extent, draws nothing and says nothing.
#pragma once

#include <optional>
#include <vector>

#include "convert/pdf2ofd/page/shading/shading_parse.h"
#include "convert/pdf2ofd/page/state/page_context.h"

namespace ofd::pdf2ofd {

// `matrix` maps shading space to page millimetres; `path` is in PDF
// default space (the current path mapped by the ctm).
void convert_mesh_shading(PageContext& ctx, const MeshShading& mesh, const CtMatrix& matrix,
                          const std::vector<PathCmd>* path);

}  // namespace ofd::pdf2ofd
