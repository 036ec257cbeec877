// RasterPort: drawing page objects offscreen, for the raster fallbacks of
// blend groups and soft masks.
//
// The document driver builds a one-page OFD package of the objects and the
// registry's resources, reads it back and draws it with the page renderer;
// the interpreter only lends the objects and receives pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/resources/resource_registry.h"
#include "core/model/page_object.h"
#include "core/model/resource.h"

namespace ofd::pdf2ofd {

// Straight 8-bit RGBA, rows from the top, width x height x 4 bytes.
struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A borrowed view of the registry: what the one-page package needs to draw
// the objects' fonts and images.
struct RasterResources {
  const ResourceSet& public_res;
  const ResourceSet& document_res;
  const std::vector<std::pair<std::string, SharedBytes>>& package_files;
  base::SharedBuffer fallback_font_bytes;  // may be null
  // The registry's largest id so far: the one-page package takes its own
  // ids above it, so none meets an object or resource copied into it.
  std::uint64_t max_unit_id = 0;
};

// The view of a registry.
inline RasterResources raster_resources_of(const ResourceRegistry& registry) {
  return RasterResources{registry.public_res, registry.document_res, registry.package_files,
                         registry.fallback_font_bytes, registry.max_unit_id};
}

class RasterPort {
 public:
  virtual ~RasterPort() = default;

  // rasterize_via_ofd: the objects drawn on a page of width_mm x height_mm
  // at `scale` pixels per millimetre (each side round(mm × scale), at least
  // 1), pixel (0, 0) the page's top-left corner, on white (`transparent`
  // false) or transparent. The objects are lent: the list is the caller's
  // again, unchanged and in order, when the call returns. None when no
  // raster can be made.
  virtual std::optional<RgbaImage> rasterize_via_ofd(std::vector<PageObject>& objects,
                                                     double width_mm, double height_mm,
                                                     float scale, bool transparent,
                                                     const std::optional<RasterResources>& resources) = 0;
};

}  // namespace ofd::pdf2ofd
