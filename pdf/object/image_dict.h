// Image XObjects (ISO 32000-1 8.9.5): the ImageDict record, the image
// XObject as a typed stream, and the image's sample data in two depths.
//
//   raw_image_data     every leading transport filter (ASCIIHex, ASCII85,
//                      RunLength) applied through the stream cache, the
//                      last image filter (Flate, LZW, DCT, JPX, CCITT,
//                      JBIG2) kept for the caller, the same for an image
//                      held in memory (inline images) as for one in the
//                      file, so an inline CCITT image reaches the CCITT
//                      step like any other;
//   decode_image_data  the same with the kept filter applied too, and the
//                      one Decode inversion below.
// Two or more image filters after the split, or a tail of Crypt alone,
// fail with "??? filters=" and the tail's debug form.
//
// Predictors: a Flate or LZW filter's Predictor is undone by the filter
// decoder itself (pdf/filters), exactly once; nothing here or above undoes
// it again.
//
// Decode [1 0] on 1-bit images: decode_image_data inverts the data (every
// byte complemented) when the image has BitsPerComponent 1 and Decode is
// exactly [1 0], on every path, kept filter or not. This is the only place
// on the way from a PDF image to an OFD image that applies it: whoever
// takes decode_image_data's bytes never inverts them again, and whoever
// decodes raw_image_data's bytes itself (which raw_image_data never
// inverts) applies it once itself. An image mask without BitsPerComponent
// is left alone: its Decode chooses the stencil's polarity, which the
// image conversion interprets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/filters/decoder_hooks.h"
#include "pdf/object/color_space.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct ImageDict;

// The image dictionary, the stream keys taken out. No value is
// range-checked.
struct ImageDict {
  std::uint32_t width = 0;                          // Width, required
  std::uint32_t height = 0;                         // Height, required
  std::optional<ColorSpace> color_space;            // ColorSpace
  std::optional<std::int32_t> bits_per_component;   // BitsPerComponent
  std::optional<RenderingIntent> intent;            // Intent
  bool image_mask = false;                          // ImageMask
  std::optional<Primitive> mask;                    // Mask, as found
  std::optional<std::vector<float>> decode;         // Decode
  bool interpolate = false;                         // Interpolate
  std::optional<std::int32_t> struct_parent;        // StructParent
  std::optional<PdfString> id;                      // ID
  std::optional<Ref<Stream<ImageDict>>> smask;      // SMask, not resolved
  Dictionary other_entries;  // the rest, Type and Subtype included
};

using ImageXObject = Stream<ImageDict>;

// /Type XObject when present, /Subtype Image required, then the fields.
PdfResult<ImageDict> read_image_dict(Primitive value, ObjectResolver& resolver);
// A stream (a reference chain followed) read as a typed image stream.
PdfResult<ImageXObject> read_image_xobject(Primitive value, ObjectResolver& resolver);

// The bytes and, when one is left, the image filter still to apply (an
// element of the image's own filter list).
struct RawImageData {
  SharedBytes data;
  const DecodeFilter* kept_filter = nullptr;
};

PdfResult<RawImageData> raw_image_data(const ImageXObject& image, ObjectResolver& resolver);

// The decoders of the two image filters the reader does not decode itself.
struct ImageDecoders {
  const DecoderHook* jbig2 = nullptr;
  const DecoderHook* jpx = nullptr;
};
// The decoders installed in the process-wide slots.
ImageDecoders installed_image_decoders();

// With a CCITT filter: the image's Width must equal Columns ("image width
// mismatch {} != {}"), the result is the fax decoder's packed rows of one
// bit a pixel (1 white), and with Rows 0 it is cut to Height rows. JPX without a decoder: "jp2k decoder not set"; JBIG2 without one:
// "jbig2 decoder not set".
PdfResult<SharedBytes> decode_image_data(const ImageXObject& image, ObjectResolver& resolver,
                                         const ImageDecoders& decoders);
PdfResult<SharedBytes> decode_image_data(const ImageXObject& image, ObjectResolver& resolver);

template <>
struct CachedType<ImageXObject> {
  static constexpr std::string_view type_name = "pdf::object::stream::Stream<ImageDict>";
  static PdfResult<ImageXObject> read(Primitive value, ObjectResolver& resolver) {
    return read_image_xobject(std::move(value), resolver);
  }
  static std::size_t heap_size(const ImageXObject& s);
};

}  // namespace ofd::pdf
