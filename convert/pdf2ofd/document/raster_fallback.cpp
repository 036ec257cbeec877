#include "convert/pdf2ofd/document/raster_fallback.h"

namespace ofd::pdf2ofd {

std::optional<RgbaImage> RasterFallback::rasterize_via_ofd(
    std::vector<PageObject>& /*objects*/, double /*width_mm*/, double /*height_mm*/,
    float /*scale*/, bool /*transparent*/, const std::optional<RasterResources>& /*resources*/) {
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
