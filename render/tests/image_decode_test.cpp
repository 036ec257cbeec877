// The image decoding layer: every format from bytes made in the test,
// recognised by content, with the size cap checked from the header.
#include "render/image/image_decode.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "render/image/image_bytes.h"
#include "render/limits.h"
#include "testsupport/jpeg_encode.h"

namespace ofd::render::image_decode_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order. Negative sizes arrive cast to unsigned
// and keep their two's complement bits.
void le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void le16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A BMP with a 40-byte info header; `rows` are the stored rows, bottom
// first unless height is negative.
Bytes bmp(std::int32_t w, std::int32_t h, unsigned bpp, const Bytes& palette, const Bytes& rows) {
  // Nothing is checked against w and h, so a test can write a header that claims more than the
  // rows hold. Each row must already be padded to a multiple of four bytes: a 24-bit row of one
  // pixel takes 3 + 1.
  Bytes b{'B', 'M'};
  le32(b, static_cast<std::uint32_t>(54 + palette.size() + rows.size()));
  le32(b, 0);
  // The pixels start after the 14-byte file header, the 40-byte info header and the palette, which
  // has four bytes per colour.
  le32(b, static_cast<std::uint32_t>(54 + palette.size()));
  le32(b, 40);
  le32(b, static_cast<std::uint32_t>(w));
  le32(b, static_cast<std::uint32_t>(h));
  le16(b, 1);
  le16(b, bpp);
  // Compression, 0 for none. This field starts at byte 30 of the file, and the run-length case
  // below patches it there.
  le32(b, 0);
  le32(b, static_cast<std::uint32_t>(rows.size()));
  le32(b, 2835);
  le32(b, 2835);
  le32(b, static_cast<std::uint32_t>(palette.size() / 4));
  le32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}


Bytes tiff_rgb(int w, int h, const Bytes& rgb) {
  // The process id keeps test processes running side by side from writing the same file. Calls
  // within one process share the name, so each removes its file before returning.
  const auto path = std::filesystem::temp_directory_path() / ("render_test_" + std::to_string(::getpid()) + ".tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  // Rows go in from top to bottom, three bytes a pixel. The cast is there because libtiff takes a
  // non-const buffer even for writing.
  for (int y = 0; y < h; ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(rgb.data() + std::size_t(y) * w * 3), static_cast<std::uint32_t>(y), 0);
  // Closing writes the directory and flushes the file, so it has to happen before the bytes are
  // read back.
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  Bytes b{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  return b;
}

// The giflib output callback: UserData is the pointer given to EGifOpen, here the byte vector. It
// must return the full count, as giflib takes anything less for a write error.
int gif_write(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// 2 x 1 GIF: index 0 red, index 1 transparent.
Bytes gif_two_pixels() {
  Bytes out;
  int err = 0;
  // The encoder keeps the address of `out` and writes through it until it is closed, so the vector
  // must stay in place until then.
  GifFileType* g = EGifOpen(&out, gif_write, &err);
  GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
  // The colour count must be a power of two, or giflib returns no map.
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(g, 2, 1, 1, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 1;
  GifByteType ext[4];
  const std::size_t n = EGifGCBToExtension(&gcb, ext);
  // A graphics control block applies to the image that follows it, so it must be written before
  // the image descriptor, or index 1 would stay opaque blue.
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 0, 0, 2, 1, false, nullptr);
  GifPixelType line[2] = {0, 1};
  EGifPutLine(g, line, 2);
  // Closing writes the trailer, so the bytes are complete only after this call.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

using Px = std::array<int, 4>;
// Reads one RGBA pixel without a bounds check, so a test must first assert the size of the buffer.
// The channels are widened to int so that near() can subtract them without wrapping.
Px px(const ImageData& img, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t(y) * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}
bool near(const Px& a, const Px& b, int tol) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(a[i] - b[i]) > tol) return false;
  return true;
}

TEST(ImageDecode, EveryFormatByContent) {
  // `first` is the top left pixel and `last` the bottom right one, which shows a flipped or
  // mirrored image. The 24-bit BMP stores red and then blue, bottom row first, so blue must come
  // out on top. In the 1-bit case 0x40 is binary 01000000: pixel 0 takes colour 0, black, and
  // pixel 1 takes colour 1, white.
  struct Case {
    const char* what;
    Bytes bytes;
    ImageFormat format;
    std::uint32_t w, h;
    Px first, last;
    // Largest difference allowed per channel: 0 for the lossless formats, a few steps for JPEG.
    int tol;
  } cases[] = {
      {"PNG made by our encoder", *encode_png(Pixmap{{255, 0, 0, 255, 0, 0, 0, 0}, 2, 1}), ImageFormat::Png, 2, 1,
       {255, 0, 0, 255}, {0, 0, 0, 0}, 0},
      {"BMP 24-bit, bottom row stored first", bmp(1, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0}), ImageFormat::Bmp, 1, 2,
       {0, 0, 255, 255}, {255, 0, 0, 255}, 0},
      {"BMP 8-bit palette, top-down", bmp(2, -1, 8, {0, 0, 255, 0, 255, 0, 0, 0}, {1, 0, 0, 0}), ImageFormat::Bmp, 2,
       1, {0, 0, 255, 255}, {255, 0, 0, 255}, 0},
      {"BMP 1-bit", bmp(2, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {0x40, 0, 0, 0}), ImageFormat::Bmp, 2, 1,
       {0, 0, 0, 255}, {255, 255, 255, 255}, 0},
      {"BMP 32-bit with zero fourth bytes is opaque", bmp(1, 1, 32, {}, {10, 20, 30, 0}), ImageFormat::Bmp, 1, 1,
       {30, 20, 10, 255}, {30, 20, 10, 255}, 0},
      {"JPEG RGB", testsupport::encode_jpeg(8, 8, 3, Bytes(8 * 8 * 3, 128)), ImageFormat::Jpeg, 8, 8, {128, 128, 128, 255},
       {128, 128, 128, 255}, 3},
      {"JPEG grey", testsupport::encode_jpeg(8, 8, 1, Bytes(64, 60)), ImageFormat::Jpeg, 8, 8, {60, 60, 60, 255},
       {60, 60, 60, 255}, 3},
      // libjpeg marks CMYK with the Adobe segment, so the samples read as
      // inverted: stored (255, 0, 255, 255) is magenta ink only.
      {"JPEG Adobe CMYK", testsupport::encode_jpeg(8, 8, 4, [] {
         Bytes s;
         // All 64 pixels of the 8 x 8 image are equal, so the lossy coding has no edges to blur
         // and a small tolerance is enough.
         for (int i = 0; i < 64; ++i) s.insert(s.end(), {255, 0, 255, 255});
         return s;
       }()),
       ImageFormat::Jpeg, 8, 8, {255, 0, 255, 255}, {255, 0, 255, 255}, 6},
      {"TIFF RGB", tiff_rgb(2, 1, {1, 2, 3, 200, 100, 50}), ImageFormat::Tiff, 2, 1, {1, 2, 3, 255},
       {200, 100, 50, 255}, 0},
      {"GIF with a transparent index", gif_two_pixels(), ImageFormat::Gif, 2, 1, {255, 0, 0, 255}, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.what;
    auto img = decode_raster_image(c.bytes);
    // This and the size checks are assertions because the pixel reads below would run past the
    // buffer if they did not hold.
    ASSERT_TRUE(img.has_value()) << c.what << ": " << img.error();
    ASSERT_EQ(img->width, c.w) << c.what;
    ASSERT_EQ(img->height, c.h) << c.what;
    ASSERT_EQ(img->pixels.size(), std::size_t{c.w} * c.h * 4) << c.what;
    EXPECT_TRUE(near(px(*img, 0, 0), c.first, c.tol)) << c.what;
    EXPECT_TRUE(near(px(*img, c.w - 1, c.h - 1), c.last, c.tol)) << c.what;
    // The generic chain takes the same bytes.
    EXPECT_TRUE(decode_image_bytes(c.bytes).has_value()) << c.what;
  }
}

// Each input must come back as an error with its own message, which tells a size refused from the
// header apart from a decoder that failed on the data.
TEST(ImageDecode, DamagedAndOversizedInput) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;  // prefix of the message
  } cases[] = {
      {"no signature", {1, 2, 3, 4, 5, 6, 7, 8}, "无法识别的图像格式"},
      {"BMP claiming 100000 x 100000 is refused before allocating", bmp(100000, 100000, 24, {}, {}),
       "图像尺寸 100000×100000 超出解码上限"},
      {"BMP with its pixels cut off", bmp(4, 4, 24, {}, {1, 2, 3}), "图像解码失败: "},
      {"BMP run-length compression", [] {
         Bytes b = bmp(1, 1, 8, {0, 0, 0, 0}, {0, 0, 0, 0});
         // Compression type 1 is 8-bit run-length coding; the rest of the file stays a valid
         // uncompressed BMP.
         b[30] = 1;
         return b;
       }(),
       "图像解码失败: "},
      {"PNG signature only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "图像解码失败: "},
      {"JPEG cut after its marker", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, "图像解码失败: "},
      {"JPEG whose frame header claims 60000 x 60000 is refused before decoding", [] {
         Bytes b = testsupport::encode_jpeg(8, 8, 1, Bytes(64, 60));
         // Start of frame: FF C0, length, precision, height, width.
         for (std::size_t i = 0; i + 8 < b.size(); ++i)
           if (b[i] == 0xFF && b[i + 1] == 0xC0) {
             // Height is at i + 5 and i + 6, width at i + 7 and i + 8, high byte first: 0xEA60 is
             // 60000. The scan data still describes 8 x 8 pixels, so only the header can lead to
             // the size error.
             b[i + 5] = b[i + 7] = 0xEA;
             b[i + 6] = b[i + 8] = 0x60;
             break;
           }
         return b;
       }(),
       "图像尺寸 60000×60000 超出解码上限"},
      {"GIF header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "图像解码失败: "},
      {"TIFF header only", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, "图像解码失败: "},
  };
  for (const auto& c : cases) {
    auto img = decode_raster_image(c.bytes);
    ASSERT_FALSE(img.has_value()) << c.what;
    // rfind from position 0 can match only at the start, so this is a prefix test and the
    // decoder's own detail after it is free to vary.
    EXPECT_EQ(img.error().rfind(c.error, 0), 0u) << c.what << ": " << img.error();
  }
  // A truncated PNG of our own encoder fails cleanly.
  Bytes png = *encode_png(Pixmap{Bytes(16 * 16 * 4, 200), 16, 16});
  // Half the file still begins with the PNG signature, so it reaches the PNG decoder instead of
  // failing as an unknown format.
  png.resize(png.size() / 2);
  EXPECT_FALSE(decode_raster_image(png).has_value());
}

TEST(ImageBytes, CodecChain) {
  EXPECT_FALSE(decode_image_bytes(Bytes{1, 2, 3}).has_value());
  EXPECT_FALSE(decode_jpx_image(Bytes{0xFF, 0x4F, 0xFF}).has_value()) << "three bytes";
  EXPECT_FALSE(decode_jpx_image(Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 0}).has_value()) << "a codestream cut short";
  EXPECT_FALSE(decode_jpx_image(Bytes{1, 2, 3, 4, 5, 6, 7, 8}).has_value()) << "not JPEG 2000";
  codecs::jbig2::Jbig2Bitmap bm;
  bm.width = 10;
  bm.height = 1;
  bm.stride = 2;
  // Ten pixels at one bit each need two bytes a row, highest bit first: 0x80 sets pixel 0 and 0x40
  // in the second byte sets pixel 8 + 1 = 9. A set bit becomes opaque black and a clear one opaque
  // white.
  bm.data = {0x80, 0x40};
  ImageData img = bitmap_to_image(bm);
  EXPECT_EQ(px(img, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(px(img, 1, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(px(img, 9, 0), (Px{0, 0, 0, 255}));
}

// A JBIG2 embedded stream of an 8 x 8 page and a refinement region over it
// whose reference is an intermediate text region, a coding the JBIG2
// decoder leaves out, or (`referred` false) nothing, so the page under the
// region is refined. The first is an image that cannot be decoded: no
// image at all, so the object is left out as for any image that cannot be
// read, instead of drawn as a white picture.
Bytes jbig2_refinement_stream(bool referred) {
  // JBIG2 stores its numbers high byte first, unlike the BMP helpers above.
  const auto be32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Appends one segment: number, type, referred-to segments, page, data length, data. The
  // reference is written as a single byte, which is enough for the small segment numbers used
  // here.
  const auto segment = [&](Bytes& out, std::uint32_t number, std::uint8_t type, int refers_to,
                           const Bytes& data) {
    be32(out, number);
    out.push_back(type);
    if (refers_to < 0) {
      out.push_back(0x00);
    } else {
      // The count of referred-to segments sits in the top three bits, so 1 << 5 = 0x20 stands for
      // one.
      out.push_back(0x20);  // one referred-to segment
      out.push_back(static_cast<std::uint8_t>(refers_to));
    }
    out.push_back(0x01);  // page 1
    be32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  // Both region segments below begin with this 17-byte block, four 32-bit numbers and a flag byte,
  // so each starts as a copy of it.
  Bytes region;  // 8 x 8 at (0, 0), OR
  be32(region, 8);
  be32(region, 8);
  be32(region, 0);
  be32(region, 0);
  region.push_back(0x00);
  Bytes page;
  be32(page, 8);
  be32(page, 8);
  // Two 4-byte resolutions, one flag byte and two striping bytes make 11.
  page.insert(page.end(), 11, 0x00);  // resolutions, flags, striping
  Bytes text = region;  // flags 0, no instances
  text.insert(text.end(), 6, 0x00);
  Bytes refinement = region;
  for (std::uint8_t b : {0x01, 0x55, 0xAA, 0x12, 0x34}) refinement.push_back(b);  // template 1
  Bytes out;
  segment(out, 0, 48, -1, page);
  segment(out, 1, 4, -1, text);
  // The text region is present in both streams, so they differ only in whether this segment refers
  // to it.
  segment(out, 2, 42, referred ? 1 : -1, refinement);
  return out;
}

TEST(ImageBytes, Jbig2ThatCannotBeDecodedIsNoImage) {
  // The stream without the reference goes first as a control: it decodes, so the failure of the
  // other one comes from the reference and not from a badly built stream.
  const auto decoded = decode_image_bytes(jbig2_refinement_stream(false));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, 8u);
  EXPECT_FALSE(decode_image_bytes(jbig2_refinement_stream(true)).has_value());
}

// The canvas is premultiplied and PNG is not, so the encoder divides by alpha: 100 * 255 / 128 =
// 199.2, 50 gives 99.6 and 25 gives 49.8. The tolerance of 1 allows rounding either way. Alpha
// itself is unchanged.
TEST(ImageEncode, UnpremultipliesTheCanvas) {
  auto png = encode_png(Pixmap{{100, 50, 25, 128}, 1, 1});
  ASSERT_TRUE(png.has_value());
  auto back = decode_raster_image(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(near(px(*back, 0, 0), {199, 100, 50, 128}, 1));
  // Three bytes cannot hold one RGBA pixel, so the encoder refuses the canvas instead of reading
  // past its end.
  EXPECT_FALSE(encode_png(Pixmap{{1, 2, 3}, 1, 1}).has_value());
}

}  // namespace
}  // namespace ofd::render::image_decode_test
