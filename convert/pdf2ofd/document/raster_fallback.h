// RasterFallback: offscreen drawing of page objects (RasterPort) for one
// conversion, through a one-page OFD package drawn by the page renderer.
//
// The package: one document, one page of the given size (PhysicalBox only,
// no templates, no PageRes) at "Pages/Page_1/Content.xml", one body layer
// holding a copy of the objects; with resources, the registry's PublicRes
// and DocumentRes and its package files (fonts, images; shared, not
// copied). The page and the layer take ids above every id of the registry
// and of the objects, so they never clash with what was copied in.
//
// The package goes through the writer and the reader as a finished output
// would, so the raster shows what an OFD reader of this system draws, but
// not through the archive: the written parts are read straight back
// (write_package_parts, read_package_parts), so fonts and images are not
// compressed again on every call; the parts are the same, so is the
// raster. The page is drawn with the renderer at the given scale, the
// annotations on, white or transparent, and taken as straight RGBA: the
// same pixels its PNG would decode to.
//
// Every failure (writing, reading, the renderer's refusals: a scale or a
// page side not above 0, a canvas past its limits) gives no raster; the
// objects come back unchanged either way.
#pragma once

#include "convert/pdf2ofd/page/state/raster_port.h"
#include "core/model/ofd_package.h"

namespace ofd::pdf2ofd {

class RasterFallback final : public RasterPort {
 public:
  std::optional<RgbaImage> rasterize_via_ofd(std::vector<PageObject>& objects, double width_mm,
                                             double height_mm, float scale, bool transparent,
                                             const std::optional<RasterResources>& resources) override;
};

// The one-page package of `objects` (see above), as built before writing.
OfdPackage one_page_package(const std::vector<PageObject>& objects, double width_mm,
                            double height_mm, const std::optional<RasterResources>& resources);

}  // namespace ofd::pdf2ofd
