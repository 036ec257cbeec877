// Image conversion (see the header for the routes and the once-only rules).
#include "convert/pdf2ofd/document/images/image_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "base/overloaded.h"
#include "codecs/jbig2/jbig2.h"
#include "codecs/jpx/jpx.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/color/color_space.h"
#include "convert/pdf2ofd/records/conversion_report.h"
#include "pdf/filters/decoder_hooks.h"
#include "pdf/object/typed_stream.h"
#include "render/image/image_decode.h"
#include "render/image/png_encode.h"
#include "render/limits.h"

namespace ofd::pdf2ofd {

namespace {

using Filter = pdf::DecodeFilter;

constexpr std::uint32_t kPlaceholderMaxSide = 4096;
constexpr std::uint32_t kFourComponentJpegMaxSide = 16384;
constexpr std::int32_t kMaxImageBits = 16;

std::optional<ConvertedImage> png_of(const std::vector<std::uint8_t>& rgba, std::uint32_t w,
                                     std::uint32_t h) {
  auto png = render::encode_rgba_png(rgba, w, h, render::PngRowFilter::Adaptive);
  if (!png) return std::nullopt;
  return ConvertedImage{std::move(*png), "png"};
}

bool fits_decoding_cap(std::uint64_t w, std::uint64_t h) {
  return w * h * 4 <= render::kMaxDecodedImageBytes;
}

// The image is refused for its size: nothing, and the page's one warning.
void warn_oversized(PageContext& ctx, std::uint64_t w, std::uint64_t h) {
  if (ctx.image_warned) return;
  ctx.image_warned = true;
  push_warning(ctx.report, WarningKind::ImageUnsupported, ctx.page_number,
               fmt::format("图像尺寸 {}×{} 超出上限，已跳过", w, h));
}

bool decode_is_one_zero(const pdf::ImageDict& info) {
  return info.decode && info.decode->size() == 2 && (*info.decode)[0] == 1.0f &&
         (*info.decode)[1] == 0.0f;
}

// ---- stencils and stencil masks ------------------------------------------

// The decoded samples of a 1-bit image taken as a stencil: by default its
// 0 samples paint (ISO 32000-1 8.9.6.2), Decode [1 0] its 1 samples.
std::optional<StencilRows> stencil_rows(const pdf::ImageXObject& image, const Filter* last,
                                        std::span<const std::uint8_t> data) {
  const pdf::ImageDict& info = image.info;
  const std::uint32_t w = info.width, h = info.height;
  if (w == 0 || h == 0) return std::nullopt;
  const bool is_ccitt = last != nullptr && last->get_if<Filter::CCITTFaxDecode>() != nullptr;
  const bool black_is_1 = is_ccitt && last->get_if<Filter::CCITTFaxDecode>()->params.black_is_1;
  // Decode [1 0] the reader has not applied: only a stencil without
  // BitsPerComponent (the reader complements 1-bit data that names it).
  bool pending_inv = decode_is_one_zero(info) && !info.bits_per_component.has_value();
  const std::uint64_t stride = (std::uint64_t{w} + 7) / 8;
  StencilRows out;
  out.width = w;
  out.height = h;
  out.rows.assign(stride * h, 0);
  if (is_ccitt) {
    // Packed rows (1 white) with BlackIs1 and the pending inversion
    // applied; the bits past the width stay 0, and so do rows the data
    // does not reach.
    const bool flip = pending_inv != black_is_1;
    const std::size_t have = std::min<std::uint64_t>(data.size(), stride * h);
    const auto pad = static_cast<std::uint8_t>(w % 8 == 0 ? 0xFF : 0xFF << (8 - w % 8));
    for (std::size_t i = 0; i < have; ++i) {
      std::uint8_t byte = flip ? static_cast<std::uint8_t>(~data[i]) : data[i];
      if (i % stride == stride - 1) byte &= pad;
      out.rows[i] = byte;
    }
    pending_inv = false;
  } else {
    const std::size_t have = std::min<std::uint64_t>(data.size(), stride * h);
    std::copy_n(data.begin(), have, out.rows.begin());
  }
  // JBIG2 bits are the coding's own, 1 black, and the sample is their
  // complement (ISO 32000-1 7.4.7), so their 1 bits paint by default.
  const bool jbig2 = last != nullptr && last->get_if<Filter::JBIG2Decode>() != nullptr;
  out.painted_bit = jbig2 ? !pending_inv : pending_inv;
  return out;
}

// An image's /Mask given as a stencil image stream (ISO 32000-1 8.9.6.3):
// where the stencil would not paint, the image is cut out (alpha 0). A
// mask stream without /ImageMask true (a 1-bit DeviceGray image, as some
// producers write it) is read as the grey picture it claims to be, as
// poppler and MuPDF read it: its 1 (white) samples show the image, its 0
// samples cut it out, the opposite of a stencil's default. The
// two need not have the same size; a stencil finer than the image (a sharp
// text mask over a coarse colour picture, as scans are made) gives the
// picture its size, the image's pixels repeated, so that its edges stay
// sharp; a coarser one is scaled to the image, by nearest neighbour. An
// SMask overrides the Mask; a Mask that is a colour-key array, or a stream
// that does not read, leaves the pixels as they are.
void apply_stencil_mask(pdf::ObjectResolver& resolver, const pdf::ImageXObject& image,
                        std::vector<std::uint8_t>& pixels, std::uint32_t& width,
                        std::uint32_t& height) {
  if (image.info.smask || !image.info.mask || width == 0 || height == 0) return;
  const auto* ref = image.info.mask->get_if<pdf::PlainRef>();
  if (ref == nullptr) return;
  auto mask = resolver.resolve<pdf::ImageXObject>(*ref);
  if (!mask) return;
  const pdf::ImageXObject& m = **mask;
  if (m.info.bits_per_component.value_or(1) != 1) return;
  if (pixels.size() < std::uint64_t{width} * height * 4) return;
  const std::uint32_t out_w = std::max(width, m.info.width);
  const std::uint32_t out_h = std::max(height, m.info.height);
  if (!fits_decoding_cap(out_w, out_h)) return;
  auto raw = pdf::raw_image_data(m, resolver);
  if (!raw) return;
  auto decoded = pdf::decode_image_data(m, resolver);
  if (!decoded) return;
  auto rows = stencil_rows(m, raw->kept_filter, **decoded);
  if (!rows) return;
  if (!m.info.image_mask) rows->painted_bit = !rows->painted_bit;
  if (out_w != width || out_h != height) {
    std::vector<std::uint8_t> larger(std::size_t{out_w} * out_h * 4);
    for (std::uint32_t y = 0; y < out_h; ++y) {
      const std::uint64_t sy = std::uint64_t{y} * height / out_h;
      for (std::uint32_t x = 0; x < out_w; ++x) {
        const std::uint64_t sx = std::uint64_t{x} * width / out_w;
        std::copy_n(pixels.data() + (sy * width + sx) * 4, 4,
                    larger.data() + (std::size_t{y} * out_w + x) * 4);
      }
    }
    pixels = std::move(larger);
    width = out_w;
    height = out_h;
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto my = static_cast<std::uint32_t>(std::uint64_t{y} * rows->height / height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto mx = static_cast<std::uint32_t>(std::uint64_t{x} * rows->width / width);
      if (!rows->painted(mx, my)) pixels[(std::size_t{y} * width + x) * 4 + 3] = 0;
    }
  }
}

}  // namespace

std::optional<StencilRows> decode_stencil_mask(PageContext& ctx, const pdf::ImageXObject& image) {
  if (!image.info.image_mask || !fits_decoding_cap(image.info.width, image.info.height)) return std::nullopt;
  auto raw = pdf::raw_image_data(image, ctx.resolver);
  if (!raw) return std::nullopt;
  auto decoded = pdf::decode_image_data(image, ctx.resolver);
  if (!decoded) return std::nullopt;
  return stencil_rows(image, raw->kept_filter, **decoded);
}

namespace {

// Whether the image has a /Mask that may be a stencil stream (a reference;
// a colour key is an array, mostly direct) and no SMask to override it.
bool may_have_stencil_mask(const pdf::ImageDict& info) {
  return !info.smask && info.mask && info.mask->get_if<pdf::PlainRef>() != nullptr;
}

// An opaque black and white picture (a scanned page, most often) stored as
// one-bit grey: row y is the bits at y x `stride` of `bits` (0 black, 1
// white, XORed with `flip`), bits past the end of `bits` read as 0. The same
// pixels as RGBA rows, without converting and deflating 32 bytes for every
// byte of bits: a 1200 dpi page in a twentieth of the time.
std::optional<ConvertedImage> grey_bits_png(std::span<const std::uint8_t> bits, std::size_t stride,
                                            std::uint32_t w, std::uint32_t h, std::uint8_t flip) {
  const std::size_t row_bytes = (std::size_t{w} + 7) / 8;
  auto png = render::encode_grey_bits_png_rows(w, h, [&](std::uint32_t y, std::span<std::uint8_t> row) {
    const std::size_t at = std::size_t{y} * stride;
    const std::size_t have = at < bits.size() ? std::min(row_bytes, bits.size() - at) : 0;
    std::copy_n(bits.data() + at, have, row.data());
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(have), row.end(), std::uint8_t{0});
    if (flip != 0)
      for (std::uint8_t& b : row) b ^= flip;
  });
  if (!png) return std::nullopt;
  return ConvertedImage{std::move(*png), "png"};
}

// ---- JPEG 2000 -------------------------------------------------------------

std::optional<ConvertedImage> jpx_placeholder(PageContext& ctx, const pdf::ImageDict& info) {
  if (!ctx.jpx_warned) {
    ctx.jpx_warned = true;
    push_warning(ctx.report, WarningKind::ImageUnsupported, ctx.page_number,
                 "JPX 图像解码失败，已用浅灰占位图替代");
  }
  const std::uint32_t w = std::clamp<std::uint32_t>(info.width, 1, kPlaceholderMaxSide);
  const std::uint32_t h = std::clamp<std::uint32_t>(info.height, 1, kPlaceholderMaxSide);
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const std::uint8_t v = border ? 0xA0 : 0xEB;
      std::uint8_t* o = px.data() + (std::size_t{y} * w + x) * 4;
      o[0] = o[1] = o[2] = v;
      o[3] = 255;
    }
  }
  return png_of(px, w, h);
}

std::optional<ConvertedImage> convert_jpx(PageContext& ctx, const pdf::ImageXObject& image,
                                          std::span<const std::uint8_t> data) {
  auto decoded = codecs::decode_jpx(data);
  if (!decoded) return jpx_placeholder(ctx, image.info);
  if (!apply_image_smask(ctx.resolver, image, decoded->rgba, decoded->width, decoded->height))
    return std::nullopt;
  apply_stencil_mask(ctx.resolver, image, decoded->rgba, decoded->width, decoded->height);
  return png_of(decoded->rgba, decoded->width, decoded->height);
}

// ---- JPEG ------------------------------------------------------------------

struct JpegHeader {
  std::optional<std::uint8_t> components;  // of the first start-of-frame marker
  std::optional<std::uint8_t> adobe_transform;
};

// Reads the markers before the first scan; the data is never changed.
JpegHeader scan_jpeg_header(std::span<const std::uint8_t> d) {
  JpegHeader out;
  if (d.size() < 6) return out;
  std::size_t pos = 2;
  while (pos + 4 <= d.size()) {
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const std::uint8_t m = d[pos + 1];
    if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xDA) break;
    const std::size_t len = (std::size_t{d[pos + 2]} << 8) | d[pos + 3];
    const bool sof = m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC3 || m == 0xC9 ||
                     m == 0xCA || m == 0xCB;
    if (sof && !out.components && pos + 9 < d.size()) out.components = d[pos + 9];
    if (m == 0xEE && pos + 15 < d.size() && d[pos + 4] == 'A' && d[pos + 5] == 'd' &&
        d[pos + 6] == 'o' && d[pos + 7] == 'b' && d[pos + 8] == 'e')
      out.adobe_transform = d[pos + 15];
    pos += 2 + len;
  }
  return out;
}

std::uint8_t clamp_trunc(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

// The stored samples of a CMYK or YCCK JPEG as opaque RGB, or none when the
// decoder refuses them.
std::optional<std::vector<std::uint8_t>> four_component_rgba(std::span<const std::uint8_t> data,
                                                             const JpegHeader& header,
                                                             std::uint32_t& w, std::uint32_t& h) {
  const bool ycck = header.adobe_transform == 2;
  auto raw = render::decode_jpeg_four_components(data, ycck, kFourComponentJpegMaxSide);
  if (!raw) return std::nullopt;
  const std::uint64_t n = std::uint64_t{raw->width} * raw->height;
  if (raw->samples.size() != n * 4) return std::nullopt;
  const bool inverted = header.adobe_transform.has_value();
  std::vector<std::uint8_t>& px = raw->samples;  // converted in place
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint8_t* p = px.data() + i * 4;
    if (ycck) {
      // Y, Cb, Cr hold 255 - C, 255 - M, 255 - Y and K the black ink as
      // stored, 0 for none (the light picture of
      // verapdf-6-2-4-3-t02-pass-a.pdf has K 0 to 11): 255 - min(255,
      // C + K) as for CMYK samples stored plain, which is how pdftoppm and
      // MuPDF show both.
      const float y = p[0], cb = p[1] - 128.0f, cr = p[2] - 128.0f;
      const unsigned k = p[3];
      const unsigned r = clamp_trunc(y + 1.402f * cr);
      const unsigned g = clamp_trunc(y - 0.344136f * cb - 0.714136f * cr);
      const unsigned b = clamp_trunc(y + 1.772f * cb);
      p[0] = static_cast<std::uint8_t>(r > k ? r - k : 0);
      p[1] = static_cast<std::uint8_t>(g > k ? g - k : 0);
      p[2] = static_cast<std::uint8_t>(b > k ? b - k : 0);
    } else {
      unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
      if (inverted) {
        c = 255 - c;
        m = 255 - m;
        yy = 255 - yy;
        k = 255 - k;
      }
      p[0] = static_cast<std::uint8_t>(255 - std::min(255u, c + k));
      p[1] = static_cast<std::uint8_t>(255 - std::min(255u, m + k));
      p[2] = static_cast<std::uint8_t>(255 - std::min(255u, yy + k));
    }
    p[3] = 255;
  }
  w = raw->width;
  h = raw->height;
  return std::move(raw->samples);
}

// Where the JPEG file starts: its SOI marker (FF D8 FF). Producers leave
// bytes before it (a stray line feed, "0a ff d8", is the common case);
// decoders that read from the first byte refuse such data, viewers skip
// it. None when there is no SOI at all.
std::optional<std::size_t> jpeg_start(std::span<const std::uint8_t> d) {
  for (std::size_t i = 0; i + 2 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0xD8 && d[i + 2] == 0xFF) return i;
  return std::nullopt;
}

std::optional<ConvertedImage> convert_jpeg(PageContext& ctx, const pdf::ImageXObject& image,
                                           std::span<const std::uint8_t> data) {
  // The package gets a JPEG that starts where a JPEG starts; data without
  // an SOI is no file a reader decodes and yields nothing.
  const auto start = jpeg_start(data);
  if (!start) return std::nullopt;
  data = data.subspan(*start);
  const JpegHeader header = scan_jpeg_header(data);
  if (header.components == 4) {
    std::uint32_t w = 0, h = 0;
    if (auto px = four_component_rgba(data, header, w, h)) {
      if (!apply_image_smask(ctx.resolver, image, *px, w, h)) return std::nullopt;
      apply_stencil_mask(ctx.resolver, image, *px, w, h);
      return png_of(*px, w, h);
    }
  }
  // Stored as it is unless a mask must be written into its pixels; a
  // header without a frame is decoded here first, so that what is stored
  // is known to decode.
  if (!image.info.smask && !may_have_stencil_mask(image.info) && header.components)
    return ConvertedImage{{data.begin(), data.end()}, "jpg"};
  auto decoded = render::decode_raster_image(data);
  if (!decoded) return std::nullopt;
  if (!apply_image_smask(ctx.resolver, image, decoded->pixels, decoded->width, decoded->height))
    return std::nullopt;
  apply_stencil_mask(ctx.resolver, image, decoded->pixels, decoded->width, decoded->height);
  if (!image.info.smask && !may_have_stencil_mask(image.info))
    return ConvertedImage{{data.begin(), data.end()}, "jpg"};
  return png_of(decoded->pixels, decoded->width, decoded->height);
}

// ---- JBIG2 -----------------------------------------------------------------

std::optional<ConvertedImage> convert_jbig2(PageContext& ctx, const pdf::ImageXObject& image,
                                            const Filter::JBIG2Decode& filter,
                                            std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> input;
  if (filter.params.globals) {
    if (auto stream = pdf::read_stream_plain(pdf::Primitive(*filter.params.globals), ctx.resolver)) {
      if (auto globals = pdf::decode_stream_plain(*stream, ctx.resolver))
        input.assign((*globals)->begin(), (*globals)->end());
    }
  }
  input.insert(input.end(), data.begin(), data.end());
  auto page = codecs::jbig2::decode_jbig2(input);
  if (!page) {
    input.insert(input.end(), pdf::kJbig2EndSegments.begin(), pdf::kJbig2EndSegments.end());
    page = codecs::jbig2::decode_jbig2(input);
  }
  if (!page || page->width == 0 || page->height == 0) return std::nullopt;
  const std::size_t stride = (std::size_t{page->width} + 7) / 8;
  if (page->stride < stride || page->data.size() < page->stride * page->height) return std::nullopt;
  if (!fits_decoding_cap(page->width, page->height)) {
    warn_oversized(ctx, page->width, page->height);
    return std::nullopt;
  }
  const bool inverted = decode_is_one_zero(image.info);
  if (image.info.image_mask) {
    // A stencil: its black (set) bits, the 0 samples, paint in the fill
    // colour, the rest stays clear; Decode [1 0] swaps them.
    std::vector<std::uint8_t> rows(stride * page->height);
    for (std::uint32_t y = 0; y < page->height; ++y)
      std::copy_n(page->data.data() + std::size_t{y} * page->stride, stride, rows.data() + y * stride);
    const Rgb24 rgb = stencil_fill_rgb(ctx);
    if (auto png = render::encode_stencil_png(rows, page->width, page->height,
                                              static_cast<std::uint8_t>(rgb & 0xFF),
                                              static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                                              static_cast<std::uint8_t>((rgb >> 16) & 0xFF), !inverted))
      return ConvertedImage{std::move(*png), "png"};
    return std::nullopt;
  }
  // Set bits are black; Decode [1 0] swaps them.
  if (!may_have_stencil_mask(image.info))
    return grey_bits_png(page->data, page->stride, page->width, page->height, inverted ? 0x00 : 0xFF);
  std::vector<std::uint8_t> px(std::size_t{page->width} * page->height * 4);
  std::uint8_t* o = px.data();
  for (std::uint32_t y = 0; y < page->height; ++y) {
    const std::uint8_t* row = page->data.data() + std::size_t{y} * page->stride;
    for (std::uint32_t x = 0; x < page->width; ++x, o += 4) {
      const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
      const std::uint8_t v = set != inverted ? 0 : 255;
      o[0] = o[1] = o[2] = v;
      o[3] = 255;
    }
  }
  std::uint32_t w = page->width, h = page->height;
  apply_stencil_mask(ctx.resolver, image, px, w, h);
  return png_of(px, w, h);
}

// ---- the sample path ------------------------------------------------------

struct ColorModel {
  enum class Kind { Gray, Rgb, Cmyk, Indexed, Tint };
  Kind kind = Kind::Rgb;
  std::uint32_t ncomp = 3;
  // Indexed
  pdf::SharedBytes lookup;
  std::uint32_t base = 3;
  std::uint8_t hival = 0;
  // Tint
  std::optional<TintSpace> tint;
};

ColorModel simple_model(ColorModel::Kind kind) {
  ColorModel m;
  m.kind = kind;
  m.ncomp = kind == ColorModel::Kind::Gray ? 1 : kind == ColorModel::Kind::Cmyk ? 4 : 3;
  return m;
}

// The components of one lookup entry as the sample path reads them: 1, 3
// or 4 (a DeviceN base is read as RGB there).
std::uint32_t image_lookup_components(const pdf::ColorSpace& base) {
  using CS = pdf::ColorSpace;
  if (base.get_if<CS::DeviceGray>() || base.get_if<CS::CalGray>() ||
      base.get_if<CS::Separation>())
    return 1;
  if (base.get_if<CS::DeviceCMYK>() || base.get_if<CS::CalCMYK>()) return 4;
  if (const auto* icc = base.get_if<CS::IccBased>()) {
    const std::uint32_t n = icc->stream.value ? icc->stream->info.components : 0;
    return n == 3 || n == 4 ? n : 1;
  }
  return 3;
}

ColorModel color_model(const pdf::ColorSpace& space) {
  using CS = pdf::ColorSpace;
  using K = ColorModel::Kind;
  return std::visit(
      base::Overloaded{
          [](const CS::DeviceGray&) { return simple_model(K::Gray); },
          [](const CS::CalGray&) { return simple_model(K::Gray); },
          [](const CS::DeviceRGB&) { return simple_model(K::Rgb); },
          [](const CS::CalRGB&) { return simple_model(K::Rgb); },
          [](const CS::DeviceCMYK&) { return simple_model(K::Cmyk); },
          [](const CS::CalCMYK&) { return simple_model(K::Cmyk); },
          [](const CS::IccBased& icc) {
            const std::uint32_t n = icc.stream.value ? icc.stream->info.components : 0;
            return simple_model(n == 4 ? K::Cmyk : n == 3 ? K::Rgb : K::Gray);
          },
          [](const CS::Indexed& indexed) {
            ColorModel m;
            m.kind = K::Indexed;
            m.ncomp = 1;
            m.lookup = indexed.lookup;
            m.base = indexed.base_space ? image_lookup_components(*indexed.base_space) : 3;
            m.hival = indexed.hival;
            return m;
          },
          [&](const CS::Separation&) {
            auto tint = tint_color_space(space);
            if (!tint) return simple_model(K::Gray);
            ColorModel m;
            m.kind = K::Tint;
            m.ncomp = 1;
            m.tint = std::move(tint);
            return m;
          },
          [&](const CS::DeviceN& n) {
            auto tint = tint_color_space(space);
            if (!tint) return simple_model(K::Rgb);
            ColorModel m;
            m.kind = K::Tint;
            m.ncomp = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(n.colorants.size()));
            m.tint = std::move(tint);
            return m;
          },
          [](const CS::Named& named) {
            // A family written as a bare name (a colour space needs its
            // dictionary, but producers write "/ColorSpace /CalGray") is
            // read as its family's device space.
            const std::string_view n = named.name.text();
            if (n == "CalGray" || n == "DeviceGray" || n == "G") return simple_model(K::Gray);
            if (n == "CalCMYK" || n == "DeviceCMYK" || n == "CMYK") return simple_model(K::Cmyk);
            return simple_model(K::Rgb);
          },
          [](const auto&) { return simple_model(K::Rgb); },
      },
      space.value);
}

// The image's colour space; a resource name (inline images name the page's
// ColorSpace entries) is looked up in the running content's resources.
std::optional<pdf::ColorSpace> image_color_space(PageContext& ctx, const pdf::ImageDict& info) {
  if (!info.color_space) return std::nullopt;
  const auto* named = info.color_space->get_if<pdf::ColorSpace::Named>();
  if (named == nullptr) return *info.color_space;
  const auto entry = ctx.color_spaces.find(std::string(named->name.text()));
  if (entry == ctx.color_spaces.end()) return *info.color_space;
  auto read = pdf::read_color_space(entry->second, ctx.resolver, pdf::kColorSpaceNesting);
  if (!read) return *info.color_space;
  return std::move(*read);
}

// The bpc-bit field at `bit`, most significant bit first; past the data 0.
std::uint32_t read_field(std::span<const std::uint8_t> d, std::uint64_t bit, std::uint32_t bpc) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < bpc; ++i, ++bit) {
    const std::uint64_t byte = bit / 8;
    const std::uint32_t b = byte < d.size() ? (d[byte] >> (7 - bit % 8)) & 1u : 0u;
    v = (v << 1) | b;
  }
  return v;
}

class SampleReader {
 public:
  SampleReader(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t ncomp,
               std::uint32_t bpc)
      : d_(data), width_(width), ncomp_(ncomp), bpc_(bpc),
        row_bits_(((std::uint64_t{width} * ncomp * bpc + 7) / 8) * 8) {}

  // The raw field of component c of pixel (x, y): a byte (8 bits), the whole
  // 16-bit value (16), the field (other depths).
  std::uint32_t raw(std::uint32_t x, std::uint32_t y, std::uint32_t c) const {
    const std::uint64_t s = (std::uint64_t{y} * width_ + x) * ncomp_ + c;
    if (bpc_ == 8) return s < d_.size() ? d_[s] : 0;
    if (bpc_ == 16) {
      const std::uint64_t i = s * 2;
      const std::uint32_t hi = i < d_.size() ? d_[i] : 0;
      const std::uint32_t lo = i + 1 < d_.size() ? d_[i + 1] : 0;
      return (hi << 8) | lo;
    }
    return read_field(d_, y * row_bits_ + (std::uint64_t{x} * ncomp_ + c) * bpc_, bpc_);
  }

  // The component as a byte value.
  std::uint8_t value(std::uint32_t raw) const {
    if (bpc_ == 8) return static_cast<std::uint8_t>(raw);
    if (bpc_ == 16) return static_cast<std::uint8_t>(raw >> 8);
    const double max = static_cast<double>((1u << bpc_) - 1);
    return static_cast<std::uint8_t>(std::clamp(std::round(raw / max * 255.0), 0.0, 255.0));
  }

 private:
  std::span<const std::uint8_t> d_;
  std::uint32_t width_, ncomp_, bpc_;
  std::uint64_t row_bits_;
};

std::uint8_t cmyk_channel(unsigned x, unsigned k) {
  const double v = 255.0 * (1.0 - x / 255.0) * (1.0 - k / 255.0);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// The colour key's (low, high) pair per component, or none.
std::optional<std::vector<std::pair<std::uint8_t, std::uint8_t>>> color_key(
    PageContext& ctx, const pdf::ImageDict& info, const ColorModel& model, std::uint32_t bpc) {
  if (!info.mask) return std::nullopt;
  pdf::Primitive mask = *info.mask;
  if (const auto* ref = mask.get_if<pdf::PlainRef>()) {
    auto resolved = ctx.resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    mask = std::move(*resolved);
  }
  const auto* array = mask.get_if<pdf::Array>();
  if (array == nullptr) return std::nullopt;
  const double scale =
      model.kind == ColorModel::Kind::Indexed ? 1.0 : 255.0 / static_cast<double>((1u << bpc) - 1);
  const std::vector<std::uint8_t> bytes = color_key_bytes(*array, scale);
  if (bytes.size() % 2 != 0) return std::nullopt;
  auto pairs = byte_pairs(bytes);
  if (pairs.size() != model.ncomp) return std::nullopt;
  for (auto& [lo, hi] : pairs)
    if (lo > hi) std::swap(lo, hi);
  return pairs;
}


// An image mask, one bit a pixel as the source has it: the painted samples
// opaque in the fill colour, the others transparent (an RGBA picture of a
// scanned page would be some ten times the bytes).
std::optional<ConvertedImage> convert_image_mask(PageContext& ctx, const pdf::ImageXObject& image,
                                                 const Filter* last, std::span<const std::uint8_t> data) {
  const std::uint32_t w = image.info.width, h = image.info.height;
  auto rows = stencil_rows(image, last, data);
  if (!rows) return std::nullopt;
  const Rgb24 rgb = stencil_fill_rgb(ctx);
  const auto r = static_cast<std::uint8_t>(rgb & 0xFF);
  const auto g = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
  const auto b = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
  if (auto png = render::encode_stencil_png(rows->rows, w, h, r, g, b, rows->painted_bit))
    return ConvertedImage{std::move(*png), "png"};
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      if (!rows->painted(x, y)) continue;
      std::uint8_t* o = px.data() + (std::size_t{y} * w + x) * 4;
      o[0] = r;
      o[1] = g;
      o[2] = b;
      o[3] = 255;
    }
  }
  return png_of(px, w, h);
}

// The colours a Separation or DeviceN image's samples convert to, kept by
// the sample's bytes: the tint transform is evaluated once per distinct
// sample, not once per pixel (a one-component image has at most 256
// samples; a scan of a few colours repeats them all over). A colour is
// the same whichever pixel asks first, so the picture is what evaluating
// every pixel gives.
class TintColors {
 public:
  explicit TintColors(const ColorModel& m) : m_(m), inputs_(m.ncomp) {}

  Rgb24 of(std::span<const std::uint8_t> comps) {
    if (comps.size() == 1) {
      if (!one_known_[comps[0]]) {
        one_[comps[0]] = computed(comps);
        one_known_[comps[0]] = true;
      }
      return one_[comps[0]];
    }
    if (comps.size() > 8) return computed(comps);
    std::uint64_t key = 0;
    for (std::uint8_t c : comps) key = (key << 8) | c;
    if (const auto it = many_.find(key); it != many_.end()) return it->second;
    const Rgb24 rgb = computed(comps);
    if (many_.size() < kMaxKeptTintColors) many_.emplace(key, rgb);
    return rgb;
  }

 private:
  Rgb24 computed(std::span<const std::uint8_t> comps) {
    for (std::size_t c = 0; c < comps.size() && c < inputs_.size(); ++c) inputs_[c] = comps[c] / 255.0;
    if (auto outs = eval_tint_transform(*m_.tint->function, inputs_, tint_output_count(*m_.tint))) {
      if (auto color = convert_color_components(*m_.tint, *outs)) return color_value_to_rgb24(*color);
    }
    return 0;
  }

  const ColorModel& m_;
  std::vector<double> inputs_;
  std::array<Rgb24, 256> one_{};
  std::array<bool, 256> one_known_{};
  std::unordered_map<std::uint64_t, Rgb24> many_;
};

// The RGB of one pixel's components (after the Decode inversions) into
// o[0..2]; `lookup` is the Indexed palette, `tints` the colours of a tint
// space's samples.
void put_pixel_rgb(const ColorModel& m, std::span<const std::uint8_t> comps, std::span<const std::uint8_t> lookup,
                   TintColors& tints, std::uint8_t* o) {
  switch (m.kind) {
    case ColorModel::Kind::Gray:
      o[0] = o[1] = o[2] = comps[0];
      break;
    case ColorModel::Kind::Rgb:
      o[0] = comps[0];
      o[1] = comps[1];
      o[2] = comps[2];
      break;
    case ColorModel::Kind::Cmyk:
      o[0] = cmyk_channel(comps[0], comps[3]);
      o[1] = cmyk_channel(comps[1], comps[3]);
      o[2] = cmyk_channel(comps[2], comps[3]);
      break;
    case ColorModel::Kind::Indexed: {
      const std::uint64_t entries = std::max<std::uint64_t>(lookup.size() / m.base, 1);
      const std::uint64_t max_index = std::min<std::uint64_t>(entries - 1, m.hival);
      const std::uint64_t at = std::min<std::uint64_t>(comps[0], max_index) * m.base;
      auto entry = [&](std::uint64_t i) -> unsigned {
        return at + i < lookup.size() ? lookup[at + i] : 0u;
      };
      if (m.base == 1) {
        o[0] = o[1] = o[2] = static_cast<std::uint8_t>(entry(0));
      } else if (m.base == 4) {
        o[0] = cmyk_channel(entry(0), entry(3));
        o[1] = cmyk_channel(entry(1), entry(3));
        o[2] = cmyk_channel(entry(2), entry(3));
      } else {
        o[0] = static_cast<std::uint8_t>(entry(0));
        o[1] = static_cast<std::uint8_t>(entry(1));
        o[2] = static_cast<std::uint8_t>(entry(2));
      }
      break;
    }
    case ColorModel::Kind::Tint: {
      const Rgb24 rgb = tints.of(comps.first(m.ncomp));
      o[0] = static_cast<std::uint8_t>(rgb & 0xFF);
      o[1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
      o[2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
      break;
    }
  }
}

std::optional<ConvertedImage> convert_samples(PageContext& ctx, const pdf::ImageXObject& image,
                                              const Filter* last) {
  const pdf::ImageDict& info = image.info;
  const std::uint32_t w = info.width, h = info.height;
  if (w == 0 || h == 0) return std::nullopt;
  const std::int32_t bpc_i = info.bits_per_component.value_or(info.image_mask ? 1 : 8);
  if (bpc_i < 1 || bpc_i > kMaxImageBits) return std::nullopt;
  const auto bpc = static_cast<std::uint32_t>(bpc_i);
  if (!fits_decoding_cap(w, h)) {
    warn_oversized(ctx, w, h);
    return std::nullopt;
  }
  std::optional<ColorModel> model;
  if (!info.image_mask) {
    const auto space = image_color_space(ctx, info);
    if (!space) return std::nullopt;
    model = color_model(*space);
  }

  auto decoded = pdf::decode_image_data(image, ctx.resolver);
  if (!decoded) return std::nullopt;
  std::span<const std::uint8_t> data(**decoded);

  const bool is_ccitt = last != nullptr && last->get_if<Filter::CCITTFaxDecode>() != nullptr;
  const bool decode_inv = decode_is_one_zero(info) && bpc == 1;

  if (info.image_mask) return convert_image_mask(ctx, image, last, data);

  // Fax data in a colour space: its bits as 1-bit grey samples.
  // Fax coding is bilevel, one component: a space of more components (a
  // name that resolves to nothing reads as RGB) would spread each pixel
  // over three samples of a mostly white scan.
  std::optional<StencilRows> fax;
  if (is_ccitt && model->ncomp != 1) model = simple_model(ColorModel::Kind::Gray);
  if (is_ccitt && bpc == 1) {
    fax = stencil_rows(image, last, data);
    if (!fax) return std::nullopt;
    data = fax->rows;
    // The stencil's bits are all that is read from here on: the decoder's
    // need not stay beside them.
    decoded->reset();
  }

  const ColorModel& m = *model;
  const auto key = color_key(ctx, info, m, bpc);
  const SampleReader reader(data, w, m.ncomp, bpc);
  // The Decode array's inversions beyond the one the reader applied.
  const bool decode_done = bpc == 1 && (is_ccitt || decode_inv);
  std::vector<bool> invert(m.ncomp, false);
  if (info.decode && !decode_done) {
    const auto& dec = *info.decode;
    for (std::uint32_t c = 0; c < m.ncomp; ++c)
      invert[c] = dec.size() >= 2 * c + 2 && dec[2 * c] > dec[2 * c + 1];
  }
  std::vector<std::uint8_t> comps(m.ncomp);
  TintColors tints(m);
  const std::span<const std::uint8_t> lookup =
      m.lookup ? std::span<const std::uint8_t>(*m.lookup) : std::span<const std::uint8_t>();

  // Row y of the picture, straight RGBA, into `row` (w x 4 bytes).
  const auto convert_row = [&](std::uint32_t y, std::span<std::uint8_t> row) {
    std::fill(row.begin(), row.end(), std::uint8_t{255});
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* o = row.data() + std::size_t{x} * 4;
      bool keyed = key.has_value();
      for (std::uint32_t c = 0; c < m.ncomp; ++c) {
        const std::uint32_t raw = reader.raw(x, y, c);
        if (m.kind == ColorModel::Kind::Indexed) {
          std::uint32_t index = std::min<std::uint32_t>(raw, 255);
          if (keyed) keyed = index >= (*key)[c].first && index <= (*key)[c].second;
          if (invert[c] && index <= m.hival) index = m.hival - index;
          comps[c] = static_cast<std::uint8_t>(index);
        } else {
          // The key compares the stored samples, before Decode.
          std::uint8_t v = reader.value(raw);
          if (keyed) keyed = v >= (*key)[c].first && v <= (*key)[c].second;
          if (invert[c]) v = static_cast<std::uint8_t>(255 - v);
          comps[c] = v;
        }
      }
      if (keyed) o[3] = 0;
      put_pixel_rgb(m, comps, lookup, tints, o);
    }
  };
  if (m.kind == ColorModel::Kind::Gray && bpc == 1 && !key && !info.smask && !may_have_stencil_mask(info)) {
    // Black and white only, opaque: the samples' rows are the picture's
    // rows, inverted where Decode says so; samples past the end of the data
    // read as 0, as the reader below reads them.
    return grey_bits_png(data, (std::size_t{w} + 7) / 8, w, h, invert[0] ? 0xFF : 0x00);
  }
  if (!info.smask && !may_have_stencil_mask(info)) {
    // Without a soft mask or a stencil mask the rows go to the encoder as
    // they are made: no picture of four bytes a pixel is held (a scanned
    // page of 9258 x 12259 held 450 MB of it), and the file is the one the
    // whole picture gives.
    auto png = render::encode_rgba_png_rows(w, h, convert_row, render::PngRowFilter::Adaptive);
    if (!png) return std::nullopt;
    return ConvertedImage{std::move(*png), "png"};
  }
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    convert_row(y, std::span<std::uint8_t>(px.data() + std::size_t{y} * w * 4, std::size_t{w} * 4));
  if (!apply_image_smask(ctx.resolver, image, px, w, h)) return std::nullopt;
  std::uint32_t out_w = w, out_h = h;
  apply_stencil_mask(ctx.resolver, image, px, out_w, out_h);
  return png_of(px, out_w, out_h);
}

}  // namespace

Rgb24 stencil_fill_rgb(const PageContext& ctx) {
  const DeviceColor& c = ctx.gstate.fill_color;
  if (!ctx.gstate.fill_value && c.kind == DeviceColor::Kind::None) return 0;
  return color_value_to_rgb24(fill_color_value(ctx.gstate));
}

std::optional<ConvertedImage> convert_image_xobject(PageContext& ctx,
                                                    const pdf::ImageXObject& image) {
  auto raw = pdf::raw_image_data(image, ctx.resolver);
  if (!raw) return std::nullopt;
  const Filter* last = raw->kept_filter;
  const std::span<const std::uint8_t> data(*raw->data);
  if (last != nullptr) {
    if (last->get_if<Filter::JPXDecode>()) return convert_jpx(ctx, image, data);
    if (last->get_if<Filter::DCTDecode>()) return convert_jpeg(ctx, image, data);
    if (const auto* jbig2 = last->get_if<Filter::JBIG2Decode>())
      return convert_jbig2(ctx, image, *jbig2, data);
  }
  return convert_samples(ctx, image, last);
}

void warn_image_dropped(PageContext& ctx, const pdf::ImageXObject& image) {
  if (ctx.image_warned) return;
  ctx.image_warned = true;
  // The coding named is the image's last filter that is not a transport
  // encoding (hex, ASCII85, run length): the one that decides the route.
  std::string_view coding = "未压缩";
  for (const Filter& f : image.filters) {
    if (f.get_if<Filter::JPXDecode>()) coding = "JPXDecode";
    else if (f.get_if<Filter::DCTDecode>()) coding = "DCTDecode";
    else if (f.get_if<Filter::JBIG2Decode>()) coding = "JBIG2Decode";
    else if (f.get_if<Filter::CCITTFaxDecode>()) coding = "CCITTFaxDecode";
    else if (f.get_if<Filter::FlateDecode>()) coding = "FlateDecode";
    else if (f.get_if<Filter::LZWDecode>()) coding = "LZWDecode";
  }
  push_warning(ctx.report, WarningKind::ImageUnsupported, ctx.page_number,
               fmt::format("图像无法转换，已跳过（{}，{}×{}）", coding, image.info.width,
                           image.info.height));
}

bool apply_image_smask(pdf::ObjectResolver& resolver, const pdf::ImageXObject& image,
                       std::vector<std::uint8_t>& pixels, std::uint32_t width,
                       std::uint32_t height) {
  if (!image.info.smask) return true;
  auto smask = resolver.resolve<pdf::ImageXObject>(image.info.smask->id);
  if (!smask) return false;
  const pdf::ImageDict& s = (*smask)->info;
  std::int32_t sbpc_i = s.bits_per_component.value_or(8);
  std::uint32_t sw = s.width, sh = s.height;
  // A JPEG 2000 soft mask (the common companion of a JPEG 2000 image) is
  // no data the plain stream filters decode: its grey samples come from
  // the JPEG 2000 decoder, 8 bits at the size it decodes to.
  pdf::SharedBytes samples;
  if (auto raw = pdf::raw_image_data(**smask, resolver);
      raw && raw->kept_filter != nullptr && raw->kept_filter->get_if<Filter::JPXDecode>()) {
    auto jpx = codecs::decode_jpx(*raw->data);
    if (!jpx) return false;
    std::vector<std::uint8_t> grey(std::size_t{jpx->width} * jpx->height);
    for (std::size_t i = 0; i < grey.size() && i * 4 < jpx->rgba.size(); ++i) grey[i] = jpx->rgba[i * 4];
    samples = std::make_shared<const std::vector<std::uint8_t>>(std::move(grey));
    sbpc_i = 8;
    sw = jpx->width;
    sh = jpx->height;
  } else {
    auto decoded = pdf::decode_stream(**smask, resolver);
    if (!decoded) return false;
    samples = std::move(*decoded);
  }
  if (sbpc_i < 1 || sbpc_i > kMaxImageBits) return false;
  const auto sbpc = static_cast<std::uint32_t>(sbpc_i);
  const bool inv = decode_is_one_zero(s);
  if (sw == 0 || sh == 0 || width == 0 || height == 0) return true;
  if (pixels.size() < std::uint64_t{width} * height * 4) return false;
  const std::span<const std::uint8_t> d(*samples);
  const std::uint64_t srow_bits = ((std::uint64_t{sw} * sbpc + 7) / 8) * 8;
  const double max = static_cast<double>((1u << sbpc) - 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint64_t sy = sh == height ? y : std::uint64_t{y} * sh / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t sx = sw == width ? x : std::uint64_t{x} * sw / width;
      const std::uint64_t i = sy * sw + sx;
      std::uint8_t a = 0;
      if (sbpc == 8) {
        a = i < d.size() ? d[i] : 0;
      } else if (sbpc == 16) {
        a = i * 2 < d.size() ? d[i * 2] : 0;
      } else {
        const std::uint32_t field = read_field(d, sy * srow_bits + sx * sbpc, sbpc);
        a = static_cast<std::uint8_t>(std::clamp(field / max * 255.0, 0.0, 255.0));
      }
      pixels[(std::size_t{y} * width + x) * 4 + 3] = inv ? static_cast<std::uint8_t>(255 - a) : a;
    }
  }
  return true;
}

std::vector<std::uint8_t> color_key_bytes(std::span<const pdf::Primitive> values, double scale) {
  std::vector<std::uint8_t> out;
  for (const pdf::Primitive& v : values) {
    double x = 0;
    if (const auto* i = v.get_if<std::int32_t>())
      x = *i;
    else if (const auto* f = v.get_if<float>())
      x = *f;
    else
      continue;
    const double r = std::round(x * scale);
    out.push_back(static_cast<std::uint8_t>(std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 255.0)));
  }
  return out;
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> byte_pairs(std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out.emplace_back(bytes[i], bytes[i + 1]);
  return out;
}

std::optional<TintSpace> tint_color_space(const pdf::ColorSpace& space) {
  if (const auto* s = space.get_if<pdf::ColorSpace::Separation>()) {
    if (s->alternate) return clone_color_space(*s->alternate, s->tint_transform);
  } else if (const auto* n = space.get_if<pdf::ColorSpace::DeviceN>()) {
    if (n->alternate) return clone_color_space(*n->alternate, n->tint_transform);
  }
  return std::nullopt;
}

}  // namespace ofd::pdf2ofd
