// Conversion of decoded JPEG 2000 components to 8-bit RGBA.
//
// Choices made here where the formats leave them open:
// - CMYK to RGB is the plain multiplicative model without a colour profile:
//   R = (255 - C) * (255 - K) / 255, likewise G from M and B from Y, rounded
//   to nearest. It is what most viewers show for uncalibrated CMYK, and it
//   keeps full K black and no ink white.
// - A four-component image that is not CMYK takes its alpha from the first
//   component OpenJPEG flags as alpha (a JP2 channel definition box sets the
//   flag); without any flag the fourth component is alpha, the RGBA order
//   that writers of such images use.
// - The YCbCr to RGB matrix is the full-range ITU-R BT.601 one that sYCC
//   specifies, in 16.16 fixed point with a flooring shift.
#include "codecs/jpx/detail/jpx_color.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <exception>
#include <span>

namespace ofd::codecs {

namespace {

// Precisions up to this many bits use a lookup table of 2^prec bytes.
constexpr std::uint32_t kTablePrecisionMax = 16;

std::uint8_t clamp_byte(std::int32_t v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

void fill_grey(const opj_image_t& image, std::span<std::uint8_t> rgba) {
  const opj_image_comp_t& c = image.comps[0];
  const SampleScaler scale(c.prec, c.sgnd != 0);
  for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
    const std::uint8_t v = scale(c.data[i]);
    rgba[4 * i] = v;
    rgba[4 * i + 1] = v;
    rgba[4 * i + 2] = v;
  }
}

// Copies the scaled samples of `image.comps[index]` into byte `channel` of
// every pixel.
void fill_channel(const opj_image_t& image, std::uint32_t index, std::size_t channel,
                  std::span<std::uint8_t> rgba) {
  const opj_image_comp_t& c = image.comps[index];
  const SampleScaler scale(c.prec, c.sgnd != 0);
  for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) rgba[4 * i + channel] = scale(c.data[i]);
}

void fill_ycc(const opj_image_t& image, std::span<std::uint8_t> rgba) {
  const opj_image_comp_t* c = image.comps;
  const SampleScaler scale_y(c[0].prec, c[0].sgnd != 0);
  const SampleScaler scale_cb(c[1].prec, c[1].sgnd != 0);
  const SampleScaler scale_cr(c[2].prec, c[2].sgnd != 0);
  for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
    const std::int32_t y = scale_y(c[0].data[i]);
    const std::int32_t cb = std::int32_t{scale_cb(c[1].data[i])} - 128;
    const std::int32_t cr = std::int32_t{scale_cr(c[2].data[i])} - 128;
    rgba[4 * i] = clamp_byte(y + ((cr * 92195) >> 16));
    rgba[4 * i + 1] = clamp_byte(y - ((cb * 22544 + cr * 46793) >> 16));
    rgba[4 * i + 2] = clamp_byte(y + ((cb * 116129) >> 16));
  }
}

void fill_rgb(const opj_image_t& image, std::span<std::uint8_t> rgba) {
  for (std::uint32_t k = 0; k < 3; ++k) fill_channel(image, k, k, rgba);
}

void fill_cmyk(const opj_image_t& image, std::span<std::uint8_t> rgba) {
  const opj_image_comp_t* c = image.comps;
  const SampleScaler scale_k(c[3].prec, c[3].sgnd != 0);
  for (std::uint32_t ink = 0; ink < 3; ++ink) {
    const SampleScaler scale(c[ink].prec, c[ink].sgnd != 0);
    for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
      const std::uint32_t keep = 255u - scale(c[ink].data[i]);
      const std::uint32_t keep_k = 255u - scale_k(c[3].data[i]);
      rgba[4 * i + ink] = static_cast<std::uint8_t>((keep * keep_k + 127) / 255);
    }
  }
}

void fill_rgb_alpha(const opj_image_t& image, std::span<std::uint8_t> rgba) {
  std::uint32_t alpha = 3;  // no component flagged: RGBA order
  for (std::uint32_t k = 0; k < 4; ++k) {
    if (image.comps[k].alpha != 0) {
      alpha = k;
      break;
    }
  }
  std::size_t channel = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    if (k != alpha) fill_channel(image, k, channel++, rgba);
  }
  fill_channel(image, alpha, 3, rgba);
}

}  // namespace

std::uint8_t scale_sample(std::int32_t sample, std::uint32_t prec, bool sgnd) {
  assert(prec >= kJpxMinPrecision && prec <= kJpxMaxPrecision);
  const std::int64_t max = (std::int64_t{1} << prec) - 1;
  std::int64_t v = sample;
  if (sgnd) v += std::int64_t{1} << (prec - 1);
  v = std::clamp<std::int64_t>(v, 0, max);
  // v * 255 / max to nearest: (2 * v * 255 + max) / (2 * max); at most
  // 2^31 * 510, well inside 64 bits.
  const std::int64_t scaled = (v * 510 + max) / (2 * max);
  return static_cast<std::uint8_t>(std::min<std::int64_t>(scaled, 255));
}

SampleScaler::SampleScaler(std::uint32_t prec, bool sgnd)
    : prec_(prec), sgnd_(sgnd), offset_(sgnd ? std::int64_t{1} << (prec - 1) : 0) {
  assert(prec >= kJpxMinPrecision && prec <= kJpxMaxPrecision);
  if (prec > kTablePrecisionMax) return;
  // The table is indexed by the shifted sample, so it is built from the
  // unsigned form of every value.
  table_.resize(std::size_t{1} << prec);
  for (std::size_t v = 0; v < table_.size(); ++v) {
    table_[v] = scale_sample(static_cast<std::int32_t>(v), prec, false);
  }
}

std::uint8_t SampleScaler::operator()(std::int32_t sample) const {
  if (table_.empty()) return scale_sample(sample, prec_, sgnd_);
  const std::int64_t last = static_cast<std::int64_t>(table_.size()) - 1;
  return table_[static_cast<std::size_t>(std::clamp<std::int64_t>(sample + offset_, 0, last))];
}

std::optional<std::vector<std::uint8_t>> rgba_from_components(const opj_image_t& image,
                                                              std::uint32_t width,
                                                              std::uint32_t height) {
  using Fill = void (*)(const opj_image_t&, std::span<std::uint8_t>);
  Fill fill = nullptr;
  switch (image.numcomps) {
    case 1:
      fill = fill_grey;
      break;
    case 3:
      fill = image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC
                 ? fill_ycc
                 : fill_rgb;
      break;
    case 4:
      fill = image.color_space == OPJ_CLRSPC_CMYK ? fill_cmyk : fill_rgb_alpha;
      break;
    default:  // 2 (grey with alpha) and more than 4 are not converted
      return std::nullopt;
  }
  std::vector<std::uint8_t> rgba;
  try {
    // Up to 1 GiB at the size limit: one allocation, and its failure is an
    // absent result rather than an exception leaving the library.
    rgba.assign(std::size_t{width} * height * 4, 0xFF);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  fill(image, rgba);
  return rgba;
}

}  // namespace ofd::codecs
