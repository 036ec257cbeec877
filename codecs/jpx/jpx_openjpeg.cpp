// The OpenJPEG run behind decode_jpx.
//
// The calls go: create the decompressor, set it up with all-zero parameters
// (full resolution, every quality layer, no flags), keep it to the calling
// thread, silence its messages, open the memory stream, read the header,
// test the shape, decode, end the decompression, test the shape again,
// convert. The codec, stream and image
// are held by unique_ptrs declared in that order, so they are released as
// image, stream, codec on every path, as OpenJPEG wants.
//
// The shape test runs on the header first: opj_read_header only parses the
// main header, and the tile buffers that a huge or odd image would need are
// allocated by opj_decode, which is never reached for such an image. The
// second test catches what only decoding reveals (components left without
// samples, or sizes OpenJPEG changed while decoding).
#include "codecs/jpx/detail/jpx_openjpeg.h"

#include <memory>
#include <utility>

#include "codecs/jpx/detail/jpx_color.h"
#include "codecs/jpx/detail/jpx_stream.h"
#include "codecs/limits.h"

namespace ofd::codecs {

namespace {

struct CodecRelease {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamRelease {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageRelease {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// OpenJPEG's error, warning and information messages all land here: the
// decoder reports failure only as an absent result, and a library must not
// write to the caller's standard streams.
void ignore_message(const char* /*message*/, void* /*client_data*/) {}

}  // namespace

bool jpx_image_fits(const opj_image_t& image, JpxShapeStage stage) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0) return false;
  const std::uint32_t width = image.x1 - image.x0;
  const std::uint32_t height = image.y1 - image.y0;
  if (width > kJpxMaxSide || height > kJpxMaxSide) return false;
  if (image.numcomps == 0 || image.numcomps > kJpxMaxComponents || image.comps == nullptr) {
    return false;
  }
  for (std::uint32_t k = 0; k < image.numcomps; ++k) {
    const opj_image_comp_t& c = image.comps[k];
    if (c.w != width || c.h != height || c.dx != 1 || c.dy != 1) return false;
    if (c.prec < kJpxMinPrecision || c.prec > kJpxMaxPrecision) return false;
    if (stage == JpxShapeStage::Decoded && c.data == nullptr) return false;
  }
  return true;
}

std::optional<JpxImage> openjpeg_decode(OPJ_CODEC_FORMAT format,
                                        std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<opj_codec_t, CodecRelease> codec(opj_create_decompress(format));
  if (!codec) return std::nullopt;
  opj_dparameters_t parameters{};
  if (!opj_setup_decoder(codec.get(), &parameters)) return std::nullopt;
  // Decoding runs on the caller's thread: without this OpenJPEG would start
  // worker threads whenever OPJ_NUM_THREADS is set in the environment.
  if (!opj_codec_set_threads(codec.get(), 0)) return std::nullopt;
  opj_set_error_handler(codec.get(), ignore_message, nullptr);
  opj_set_warning_handler(codec.get(), ignore_message, nullptr);
  opj_set_info_handler(codec.get(), ignore_message, nullptr);

  JpxMemorySource source{bytes.data(), bytes.size(), 0};
  const std::unique_ptr<opj_stream_t, StreamRelease> stream(jpx_stream_create(source));
  if (!stream) return std::nullopt;

  opj_image_t* header = nullptr;
  const bool header_read = opj_read_header(stream.get(), codec.get(), &header) != OPJ_FALSE;
  std::unique_ptr<opj_image_t, ImageRelease> image(header);
  if (!header_read || !image) return std::nullopt;
  if (!jpx_image_fits(*image, JpxShapeStage::Header)) return std::nullopt;

  if (!opj_decode(codec.get(), stream.get(), image.get())) return std::nullopt;
  if (!opj_end_decompress(codec.get(), stream.get())) return std::nullopt;
  if (!jpx_image_fits(*image, JpxShapeStage::Decoded)) return std::nullopt;

  JpxImage result;
  result.width = image->x1 - image->x0;
  result.height = image->y1 - image->y0;
  std::optional<std::vector<std::uint8_t>> rgba =
      rgba_from_components(*image, result.width, result.height);
  if (!rgba) return std::nullopt;
  result.rgba = std::move(*rgba);
  return result;
}

}  // namespace ofd::codecs
