// PageServices: the parts of the conversion the page interpreter calls
// back into, as one bundle the driver hands to every page.
//
// The interpreter stands below font preparation and below the document
// driver's image, raster and annotation conversions, so it reaches them
// only through these interfaces (one header each): fonts and text
// decoding (font_port.h), image placement (image_port.h), offscreen
// rasters (raster_port.h) and page annotations (annotation_port.h). Every
// pointer is set; the driver owns the implementations for the whole
// conversion.
#pragma once

#include "convert/pdf2ofd/page/state/annotation_port.h"
#include "convert/pdf2ofd/page/state/font_port.h"
#include "convert/pdf2ofd/page/state/image_port.h"
#include "convert/pdf2ofd/page/state/raster_port.h"

namespace ofd::pdf2ofd {

struct PageServices {
  FontPort* fonts = nullptr;
  ImagePort* images = nullptr;
  RasterPort* rasters = nullptr;
  AnnotationPort* annotations = nullptr;
};

}  // namespace ofd::pdf2ofd
