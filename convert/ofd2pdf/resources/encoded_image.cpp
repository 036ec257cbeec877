/*
 * Chooses how an image is stored in the PDF and writes the result as one or two stream objects.
 * encode_image_for_pdf scans the pixels once, asks jpeg_pass_through whether a supplied source
 * file can be kept as it is, and otherwise packs samples in the smallest form the scan allows.
 * write_image_xobject later relies on the grey and one_bit flags set then, so these must describe
 * the stored bytes exactly.
 */
#include "convert/ofd2pdf/resources/encoded_image.h"

#include <array>

#include "convert/ofd2pdf/writer/pdf_deflate.h"

namespace ofd::ofd2pdf {

namespace {

// Reads pixel i as RGBA; past the buffer's end, transparent black.
struct PixelReader {
  std::span<const std::uint8_t> pixels;
  std::array<std::uint8_t, 4> operator()(std::size_t i) const {
    // Dividing the size, rather than multiplying i, cannot overflow and ignores a partial last
    // group: 10 bytes hold 2 pixels.
    if (i >= pixels.size() / 4) return {0, 0, 0, 0};
    const std::uint8_t* p = pixels.data() + i * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

// The defaults describe an image without pixels, and scan_pixels only has to disprove them.
struct PixelScan {
  bool grey = true;
  bool alpha = false;
  bool bilevel = true;
};

PixelScan scan_pixels(const PixelReader& px, std::size_t count) {
  PixelScan scan;
  std::size_t mid_levels = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto [r, g, b, a] = px(i);
    if (a != 255) scan.alpha = true;
    if (r == g && g == b) {
      // Coloured pixels are not counted, so bilevel means something only together with grey.
      if (r != 0 && r != 255) ++mid_levels;
    } else {
      scan.grey = false;
    }
  }
  // One intermediate level is tolerated: a black and white image with a single pixel of 128 stays
  // bilevel, and that pixel is packed as white.
  scan.bilevel = mid_levels <= 1;
  return scan;
}

bool is_frame_header(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

JpegVerdict jpeg_pass_through(std::span<const std::uint8_t> bytes) {
  // The size test comes first so that the three reads, and the subtraction in the loop below, stay
  // within the buffer.
  if (bytes.size() <= 2 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
    return JpegVerdict::NotJpeg;
  std::size_t pos = 2;
  while (bytes.size() - pos >= 4) {
    if (bytes[pos] != 0xFF) return JpegVerdict::PassUnknown;
    std::uint8_t m = bytes[pos + 1];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
      pos += 2;
    } else if (is_frame_header(m)) {
      // The count follows the marker (2 bytes), length (2), precision (1), height (2) and width
      // (2), hence offset 9.
      if (pos + 9 >= bytes.size()) return JpegVerdict::PassUnknown;
      switch (bytes[pos + 9]) {
        case 1: return JpegVerdict::PassGrey;
        case 3: return JpegVerdict::PassRgb;
        default: return JpegVerdict::Reencode;
      }
    } else {
      // The big-endian length counts its own two bytes but not the marker: FF E0 00 10 advances by
      // 2 + 16 = 18.
      std::size_t length = (std::size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
      pos += 2 + length;
      // Leaving here keeps pos at or below the size; otherwise the unsigned subtraction in the
      // loop condition would wrap.
      if (pos > bytes.size()) break;
    }
  }
  return JpegVerdict::PassUnknown;
}

EncodedImage encode_image_for_pdf(std::string name, const render::ImageData& image,
                                  std::optional<std::span<const std::uint8_t>> source) {
  EncodedImage out;
  out.name = std::move(name);
  out.width = image.width;
  out.height = image.height;
  PixelReader px{image.pixels};
  std::size_t count = std::size_t{image.width} * image.height;
  PixelScan scan = scan_pixels(px, count);

  if (source) {
    JpegVerdict verdict = jpeg_pass_through(*source);
    if (verdict != JpegVerdict::NotJpeg && verdict != JpegVerdict::Reencode) {
      // When the file does not tell its component count, the decoded pixels decide the colour
      // space.
      out.grey = verdict == JpegVerdict::PassGrey ||
                 (verdict == JpegVerdict::PassUnknown && scan.grey);
      out.data = JpegImageData{std::vector<std::uint8_t>(source->begin(), source->end())};
      return out;
    }
  }

  if (scan.grey && !scan.alpha && scan.bilevel) {
    // A width of 10 takes 2 bytes, whose last 6 bits stay 0.
    std::size_t row_bytes = (std::size_t{image.width} + 7) / 8;
    std::vector<std::uint8_t> bits(row_bytes * image.height, 0);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      std::uint8_t* row = bits.data() + y * row_bytes;
      for (std::uint32_t x = 0; x < image.width; ++x) {
        // Red stands for the level, since all three channels are equal in a grey image.
        if (px(std::size_t{y} * image.width + x)[0] >= 128)
          row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.grey = true;
    out.one_bit = true;
    out.data = SampleImageData{deflate_zlib(bits), std::nullopt};
    return out;
  }

  // With one channel only red is copied, which equals green and blue here.
  std::size_t channels = scan.grey ? 1 : 3;
  std::vector<std::uint8_t> samples;
  samples.reserve(count * channels);
  std::vector<std::uint8_t> alpha;
  if (scan.alpha) alpha.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto p = px(i);
    samples.insert(samples.end(), p.begin(), p.begin() + static_cast<std::ptrdiff_t>(channels));
    if (scan.alpha) alpha.push_back(p[3]);
  }
  out.grey = scan.grey;
  SampleImageData data{deflate_zlib(samples), std::nullopt};
  if (scan.alpha) data.mask = deflate_zlib(alpha);
  out.data = std::move(data);
  return out;
}

std::int32_t write_image_xobject(PdfWriter& writer, ObjectNumbers& numbers,
                                 const EncodedImage& image) {
  std::int32_t number = numbers.take();
  auto head = [&](int bits, bool grey) {
    PdfDict d;
    d.set("Type", pdf_name("XObject"));
    d.set("Subtype", pdf_name("Image"));
    d.set("Width", PdfValue::integer(image.width));
    d.set("Height", PdfValue::integer(image.height));
    d.set("BitsPerComponent", PdfValue::integer(bits));
    d.set("ColorSpace", pdf_name(grey ? "DeviceGray" : "DeviceRGB"));
    return d;
  };
  if (const auto* jpeg = std::get_if<JpegImageData>(&image.data)) {
    PdfDict d = head(8, image.grey);
    d.set("Filter", pdf_name("DCTDecode"));
    writer.write_stream(number, d, jpeg->bytes);
    return number;
  }
  const auto& samples = std::get<SampleImageData>(image.data);
  PdfDict d = head(image.one_bit ? 1 : 8, image.grey);
  std::int32_t mask_number = 0;
  if (samples.mask) {
    // The mask's number is taken before the image is written because the image dictionary must
    // refer to it.
    mask_number = numbers.take();
    d.set("SMask", PdfRef{mask_number});
  }
  d.set("Filter", pdf_name("FlateDecode"));
  writer.write_stream(number, d, samples.samples);
  if (samples.mask) {
    // A soft mask is DeviceGray with 8 bits, whatever the image's own colour space.
    PdfDict m = head(8, true);
    m.set("Filter", pdf_name("FlateDecode"));
    writer.write_stream(mask_number, m, *samples.mask);
  }
  return number;
}

}  // namespace ofd::ofd2pdf
