// Seal pictures as they come out of a signature value: the white paper
// around a scanned or exported seal made transparent, and the picture cut
// down to the seal itself.
//
// A raster seal (PNG, JPEG, ...) is usually a red seal on opaque white; laid
// on a page as it is, the white box would hide the text under the seal.
// `knock_out_white` fades near-white pixels out by their luminance, and
// `crop_to_content` drops the empty margin so that the seal, not its canvas,
// fills the stamp's box. An OFD seal is drawn on a transparent canvas and
// skips the knock-out; it is still cropped.
#pragma once

#include "render/image/image_data.h"

namespace ofd::render {

// The image (8-bit RGBA, straight alpha) with near-white pixels made
// transparent. Per pixel, with L = 19595 R + 38469 G + 7472 B (65536 is
// full white in this 16-bit fixed point): L at least 250 * 65536 gives
// a candidate alpha of 0; L at least 236 * 65536 gives (250 - (L >> 16)) *
// 17 (238 down to 17); any darker pixel keeps its alpha. The pixel's alpha
// becomes the smaller of its own and the candidate; colour is unchanged.
// Trailing bytes that make no whole pixel are copied as they are.
ImageData knock_out_white(const ImageData& image);

// The smallest rectangle holding every content pixel (alpha at least 8 and
// one of R, G, B below 246), as a new image without memo. An image of zero
// width or height, one whose buffer is not width * height * 4 bytes, or one
// without content comes back as an unchanged copy.
ImageData crop_to_content(const ImageData& image);

}  // namespace ofd::render
