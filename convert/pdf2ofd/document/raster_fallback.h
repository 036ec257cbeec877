// RasterFallback: offscreen drawing of page objects (RasterPort) for one
// conversion, through a one-page OFD package drawn by the page renderer.
//
// In this build no blend group or soft mask is ever flattened, so nothing
// asks for a raster; the frame gives none, which every caller takes as
// the absence of a raster.
#pragma once

#include "convert/pdf2ofd/page/raster_port.h"

namespace ofd::pdf2ofd {

class RasterFallback final : public RasterPort {
 public:
  std::optional<RgbaImage> rasterize_via_ofd(std::vector<PageObject>& objects, double width_mm,
                                             double height_mm, float scale, bool transparent,
                                             const std::optional<RasterResources>& resources) override;
};

}  // namespace ofd::pdf2ofd
