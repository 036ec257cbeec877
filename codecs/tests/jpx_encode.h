// Test fixtures: JPEG 2000 images made in memory with OpenJPEG's encoder.
//
// Every image is coded losslessly (reversible 5/3 wavelet, one layer, no
// colour transform), so the decoder must give back the exact samples and the
// expected RGBA follows from the samples alone. The JP2 writer records the
// image's colour space in its colr box and writes a channel definition box
// for components flagged as alpha.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <openjpeg.h>

namespace jpxtest {

struct Component {
  std::vector<std::int32_t> samples;  // w * h, rows top first
  std::uint32_t prec = 8;
  bool sgnd = false;
  std::uint32_t dx = 1;  // sub-sampling; samples then cover the reduced size
  std::uint32_t dy = 1;
  std::uint16_t alpha = 0;
};

struct Picture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<Component> comps;
  OPJ_COLOR_SPACE color_space = OPJ_CLRSPC_UNSPECIFIED;
  OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K;
  std::uint32_t tile_width = 0;  // 0: the whole image is one tile
  std::uint32_t tile_height = 0;
};

namespace detail {

struct Sink {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

inline OPJ_SIZE_T sink_write(void* buffer, OPJ_SIZE_T n, void* user) {
  Sink& s = *static_cast<Sink*>(user);
  if (s.bytes.size() < s.position + n) s.bytes.resize(s.position + n);
  std::memcpy(s.bytes.data() + s.position, buffer, n);
  s.position += n;
  return n;
}

inline OPJ_OFF_T sink_skip(OPJ_OFF_T n, void* user) {
  Sink& s = *static_cast<Sink*>(user);
  s.position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s.position) + n);
  if (s.bytes.size() < s.position) s.bytes.resize(s.position);
  return n;
}

inline OPJ_BOOL sink_seek(OPJ_OFF_T offset, void* user) {
  Sink& s = *static_cast<Sink*>(user);
  s.position = static_cast<std::size_t>(offset);
  if (s.bytes.size() < s.position) s.bytes.resize(s.position);
  return OPJ_TRUE;
}

inline void quiet(const char*, void*) {}

// Wavelet levels the encoder accepts for a side of `side` samples.
inline int resolutions_for(std::uint32_t side) {
  int r = 1;
  while (r < 6 && (side >> r) > 0) ++r;
  return r;
}

}  // namespace detail

// The encoded image, or an empty vector when OpenJPEG refuses the input.
inline std::vector<std::uint8_t> encode(const Picture& pic) {
  std::vector<opj_image_cmptparm_t> params(pic.comps.size());
  std::uint32_t smallest = std::min(pic.width, pic.height);
  for (std::size_t k = 0; k < pic.comps.size(); ++k) {
    const Component& c = pic.comps[k];
    std::memset(&params[k], 0, sizeof params[k]);
    params[k].dx = c.dx;
    params[k].dy = c.dy;
    params[k].w = (pic.width + c.dx - 1) / c.dx;
    params[k].h = (pic.height + c.dy - 1) / c.dy;
    params[k].prec = c.prec;
    params[k].sgnd = c.sgnd ? 1 : 0;
    smallest = std::min({smallest, params[k].w, params[k].h});
  }
  opj_image_t* image =
      opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), pic.color_space);
  if (image == nullptr) return {};
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = pic.width;
  image->y1 = pic.height;
  for (std::size_t k = 0; k < pic.comps.size(); ++k) {
    const std::vector<std::int32_t>& s = pic.comps[k].samples;
    const std::size_t n = std::size_t{params[k].w} * params[k].h;
    for (std::size_t i = 0; i < n; ++i) image->comps[k].data[i] = i < s.size() ? s[i] : 0;
    image->comps[k].alpha = pic.comps[k].alpha;
  }

  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;  // lossless
  cp.cp_disto_alloc = 1;
  cp.irreversible = 0;
  cp.tcp_mct = 0;
  std::uint32_t tile_side = smallest;
  if (pic.tile_width != 0) {
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tdx = static_cast<int>(pic.tile_width);
    cp.cp_tdy = static_cast<int>(pic.tile_height);
    tile_side = std::min({tile_side, pic.tile_width, pic.tile_height});
  }
  cp.numresolution = detail::resolutions_for(tile_side);

  std::vector<std::uint8_t> out;
  opj_codec_t* codec = opj_create_compress(pic.format);
  opj_set_error_handler(codec, detail::quiet, nullptr);
  opj_set_warning_handler(codec, detail::quiet, nullptr);
  opj_set_info_handler(codec, detail::quiet, nullptr);
  detail::Sink sink;
  opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, detail::sink_write);
  opj_stream_set_skip_function(stream, detail::sink_skip);
  opj_stream_set_seek_function(stream, detail::sink_seek);
  if (opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
      opj_encode(codec, stream) && opj_end_compress(codec, stream)) {
    out = std::move(sink.bytes);
  }
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return out;
}

// A component of w * h samples given by f(x, y).
template <typename F>
Component component(std::uint32_t w, std::uint32_t h, F f, std::uint32_t prec = 8,
                    bool sgnd = false) {
  Component c;
  c.prec = prec;
  c.sgnd = sgnd;
  c.samples.reserve(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) c.samples.push_back(f(x, y));
  }
  return c;
}

// Every sample the same value.
inline Component flat(std::uint32_t w, std::uint32_t h, std::int32_t v, std::uint32_t prec = 8,
                      bool sgnd = false) {
  return component(
      w, h, [v](std::uint32_t, std::uint32_t) { return v; }, prec, sgnd);
}

}  // namespace jpxtest
