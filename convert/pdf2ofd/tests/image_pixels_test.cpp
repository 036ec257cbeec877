// Images that must arrive, checked by the page they make: each case is a
// small PDF written here with one image over a coloured background; the
// package it converts to is drawn by our renderer and compared, in colour,
// with pdftoppm's picture of the same PDF. The pages are drawn at 72 dots
// per inch so that one PDF point is one pixel and the images' edges fall
// on pixel edges in both pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codecs/tests/jbig2_test_streams.h"
#include "codecs/tests/jpx_encode.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "pdf/tests/ccitt_tiff_fixture.h"
#include "render/walk/render_page.h"
#include "testsupport/jpeg_encode.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace image_pixels_test {

using pdf2ofd_fixtures::Obj;

// RGB, rows top to bottom.
struct Picture {
  // Three bytes a pixel with no padding between rows, so pixel (x, y) starts at (y * w + x) * 3
  // and the size is w * h * 3.
  std::vector<std::uint8_t> rgb;
  std::uint32_t w = 0, h = 0;
};

// Both pictures depend on this one value: pdftoppm gets it as -r and our renderer gets it through
// kScale. If the two resolutions differed, no pixel would line up.
constexpr float kDpi = 72;
constexpr float kScale = kDpi / 25.4f;  // pixels per millimetre

// Draws page 1 with pdftoppm, which writes the PPM to standard output when no output name is
// given, and parses it from there. Returns nothing when the program can't be run or fails, or when
// its output is not a complete 8-bit P6 picture.
std::optional<Picture> pdftoppm_rgb(const std::vector<std::uint8_t>& pdf) {
  testsupport::ScratchDir dir;
  const auto path = dir.write("page.pdf", pdf);
  const auto run = testsupport::run_program(
      {"pdftoppm", "-r", fmt::format("{}", kDpi), "-f", "1", "-l", "1", "-singlefile", path.string()});
  if (!run || run->exit_code != 0) return std::nullopt;
  Picture p;
  unsigned maxval = 0;
  int used = 0;
  // sscanf needs text that ends in a zero byte, and the header takes only the first few bytes; the
  // copy keeps the pixel data out of the scan, save for the little that fits in 64 bytes.
  const std::string head = run->output.substr(0, 64);
  // %n stores how many characters were read but does not count as a conversion, hence 3 and not 4.
  // A maximum of 255 means one byte per channel, which the copy below relies on.
  if (std::sscanf(head.c_str(), "P6 %u %u %u%n", &p.w, &p.h, &maxval, &used) != 3 || maxval != 255)
    return std::nullopt;
  // One whitespace byte separates the header from the pixels. For "P6\n200 100\n255\n" `used` is
  // 14 and the pixels start at 15.
  const std::size_t start = static_cast<std::size_t>(used) + 1;
  // Must come before the copy, whose end iterator would otherwise run past short output. Widening
  // p.w first keeps the product out of 32-bit arithmetic.
  if (run->output.size() < start + std::size_t{p.w} * p.h * 3) return std::nullopt;
  p.rgb.assign(run->output.begin() + static_cast<std::ptrdiff_t>(start),
               run->output.begin() + static_cast<std::ptrdiff_t>(start + std::size_t{p.w} * p.h * 3));
  return p;
}

// Draws the converted package at the same resolution as pdftoppm_rgb and brings it into the same
// layout, so that differing_share can index both alike. A rendering error is handed on as its
// message.
std::expected<Picture, std::string> ours_rgb(const ofd::OfdPackage& package) {
  ofd::render::RenderOptions options;
  options.scale = kScale;
  auto drawn = ofd::render::render_page_pixmap(package, 0, 0, options);
  if (!drawn) return std::unexpected(drawn.error());
  const ofd::render::Pixmap canvas = drawn->canvas();
  // The parentheses give the vector a size; braces there would make a list of values. The order
  // follows Picture's fields: rgb, w, h.
  Picture p{std::vector<std::uint8_t>(std::size_t{canvas.width} * canvas.height * 3), canvas.width,
            canvas.height};
  // Goes from four bytes a pixel to three, so pixel 5 moves from byte 20 to byte 15. Alpha is
  // dropped without blending, and the running index takes the canvas rows to follow each other
  // without padding.
  for (std::size_t i = 0; i < std::size_t{canvas.width} * canvas.height; ++i)
    for (int c = 0; c < 3; ++c) p.rgb[i * 3 + c] = canvas.rgba[i * 4 + c];
  return p;
}

// The share of pixels, over the area both cover, where some channel of
// one picture differs by more than 48 of 255 from every pixel of the other
// picture's 3 × 3 neighbourhood (pdftoppm smooths the edges of upscaled
// bilevel images by a pixel, we do not).
double differing_share(const Picture& a, const Picture& b) {
  // Only the common area from the top left corner is compared. A difference in size does not count
  // here, so callers have to check the sizes themselves.
  const std::uint32_t w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  // Compares pixel (x, y) of `a` with pixel (bx, by) of `b`. Each index uses its own picture's
  // width, since the two may differ.
  auto close = [&](std::uint32_t x, std::uint32_t y, std::uint32_t bx, std::uint32_t by) {
    for (int c = 0; c < 3; ++c) {
      const int va = a.rgb[(std::size_t{y} * a.w + x) * 3 + c];
      const int vb = b.rgb[(std::size_t{by} * b.w + bx) * 3 + c];
      // A single channel is enough to reject the pair: a difference of 48 still passes, 49 does
      // not.
      if (std::abs(va - vb) > 48) return false;
    }
    return true;
  };
  // The search goes one way, from the pixels of `a` into `b`, so swapping the arguments can change
  // the result.
  std::size_t differ = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      bool found = false;
      // The coordinates are unsigned: y - 1 at y = 0 would wrap to a huge number and the loop
      // would never run, hence the clamp. h - 1 can't wrap, as this point is reached only with h
      // above 0. `found` ends both loops at the first match.
      for (std::uint32_t by = y > 0 ? y - 1 : 0; by <= std::min(y + 1, h - 1) && !found; ++by)
        for (std::uint32_t bx = x > 0 ? x - 1 : 0; bx <= std::min(x + 1, w - 1) && !found; ++bx)
          found = close(x, y, bx, by);
      if (!found) ++differ;
    }
  // Without a common area the answer is 1.0, a total mismatch, so an empty picture fails the test
  // and nothing is divided by zero.
  return w * h == 0 ? 1.0 : static_cast<double>(differ) / (static_cast<double>(w) * h);
}

// Copies by range, so zero bytes inside compressed data survive; a constructor taking a C string
// would stop at the first one.
std::string str(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A 200 × 100 pt page painted blue, then `content` with the image /Im
// (object 5: `dict`, `data`) and further objects from 6.
std::vector<std::uint8_t> page_pdf(const std::string& dict, const std::string& data,
                                   const std::string& content, const std::vector<Obj>& more = {}) {
  // The resources name /P0 as object 6 in every page built here, even where object 6 is a mask, a
  // colour space or absent. That does not matter as long as `content` selects /P0 only when
  // kStripes is passed in `more`.
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /XObject << /Im 5 0 R >> /Pattern << /P0 6 0 R >> >>", "0 0 1 rg 0 0 200 100 re f " + content);
  objects.push_back({5, "/Type /XObject /Subtype /Image " + dict, data});
  objects.insert(objects.end(), more.begin(), more.end());
  return pdf2ofd_fixtures::build_pdf(objects);
}

// Stretches the image over x 20 to 180 and y 10 to 90, so an 80 × 40 image gets 2 × 2 pixels a
// sample and an 8 × 4 one gets 20 × 20. The fill colour is not set here: a stencil takes whatever
// colour operator the caller puts in front.
const std::string kDraw = "q 160 0 0 80 20 10 cm /Im Do Q";

// An 80 × 40 fax picture: black 8 × 8 blocks on white in a checker of 16,
// plus a black bar over the bottom rows.
ccitt_fixture::Encoded fax_checker(ccitt_fixture::Scheme scheme = ccitt_fixture::Scheme::G4) {
  // One byte a pixel, 0xFF for white and 0x00 for black; the picture starts all white.
  ccitt_fixture::Image img{80, 40, std::vector<std::uint8_t>(80 * 40, 0xFF)};
  // In row 0, x 0 to 7 is black, 8 to 15 white, 16 to 23 black again; rows 8 to 15 are all white
  // and rows 32 to 39 all black. The picture is symmetric neither way, so a flipped or mirrored
  // image shows.
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 80; ++x)
      if ((x % 16 < 8 && y % 16 < 8) || y >= 32) img.pixels[y * 80 + x] = 0x00;
  return ccitt_fixture::encode(img, scheme);
}

// The DecodeParms dictionary is left open on purpose: a case may add entries such as /BlackIs1 and
// must then close it with " >>". /Columns has to equal the width of fax_checker, since the
// filter's default is 1728.
const std::string kFaxParams = "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 80 /Rows 40";

// A 1-bit stencil of 8 × 4 with its left half set.
const std::string kLeftHalfBits = std::string("\xF0\xF0\xF0\xF0", 4);

// The same colour for each pixel, whatever its position. With three components only the first
// three values of the array matter.
std::vector<std::uint8_t> solid_jpeg(int w, int h, std::array<std::uint8_t, 4> rgb) {
  return testsupport::encode_jpeg_pixels(w, h, 3, [&](int, int) { return rgb; });
}

std::vector<std::uint8_t> jpx_rgb(std::uint32_t w, std::uint32_t h) {
  jpxtest::Picture pic;
  pic.width = w;
  pic.height = h;
  pic.color_space = OPJ_CLRSPC_SRGB;
  // Red and blue are 30 and green is 200 throughout, a plain green that stands out against the
  // blue page.
  for (int c = 0; c < 3; ++c) {
    jpxtest::Component comp;
    comp.samples.assign(std::size_t{w} * h, c == 1 ? 200 : 30);
    pic.comps.push_back(comp);
  }
  return jpxtest::encode(pic);
}

// A JBIG2 page of 16 × 8: its left half set (black), as page information
// and one generic region.
std::string jbig2_left_half() {
  // 16 pixels at one bit each make a stride of 2 bytes. Each row is 0xFF 0x00: eight set pixels on
  // the left, eight clear ones on the right.
  ofd::codecs::jbig2::Jbig2Bitmap bitmap;
  bitmap.width = 16;
  bitmap.height = 8;
  bitmap.stride = 2;
  for (int y = 0; y < 8; ++y) bitmap.data.insert(bitmap.data.end(), {0xFF, 0x00});
  // The page information has to come before the region that is drawn on that page. There is no
  // JBIG2 file header, as a PDF stream holds the bare segments.
  return str(jbig2_test::segment(0, 48, jbig2_test::page_info_data(16, 8))) +
         str(jbig2_test::segment(1, 38, jbig2_test::generic_region_data(bitmap, 0, 0, 0)));
}

// A coloured tiling pattern as object 6 (the pattern /P0 of page_pdf's
// page): cells of 30 pt, a red stripe 10 pt wide and a green one of 20 pt,
// a yellow band over the bottom 10 pt. Its period is no divisor of the
// image's position, so a pattern moved with the image shows.
const Obj kStripes{6, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] "
                      "/XStep 30 /YStep 30 /Resources << >>",
                   "1 0 0 rg 0 0 10 30 re f 0 1 0 rg 10 0 20 30 re f 1 1 0 rg 0 0 30 10 re f"};

// The PDF is a function and not finished bytes, so each is built inside the loop, after the
// decoders are installed and under its case's trace.
struct Case {
  const char* what;
  std::function<std::vector<std::uint8_t>()> pdf;
};

TEST(ImagePixels, PagesMatchPdftoppm) {
  // pdftoppm's picture is the only reference here, so without the program there is nothing to
  // compare with.
  if (!testsupport::program_on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  // The application installs the reader's JBIG2 and JPEG 2000 decoders
  // once; stencil masks in those codings are decoded by the reader.
  ofd::pdf2ofd::install_pdf_image_decoders();
  const std::vector<Case> cases = {
      {"fax image in CalGray",
       [] {
         // Without BlackIs1 the filter gives black as 0, which is black in a grey space too, so
         // the checker shows as drawn.
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 "
                         "/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>] " +
                             kFaxParams + " >>",
                         str(fax_checker().data), kDraw);
       }},
      {"Group 3 fax image in CalGray, filters and parameters in arrays",
       [] {
         // Filters and parameters in arrays are paired by position. /K 0 is one-dimensional Group
         // 3 coding, and the data must be encoded with the matching scheme.
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 "
                         "/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>] "
                         "/Filter [/CCITTFaxDecode] /DecodeParms [<< /K 0 /EndOfLine true "
                         "/Columns 80 /Rows 40 >>]",
                         str(fax_checker(ccitt_fixture::Scheme::G3_1D).data), kDraw);
       }},
      {"two-dimensional Group 3 fax image in CalGray",
       [] {
         // A positive /K means rows coded in one dimension mixed with rows coded in two.
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 "
                         "/ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>] "
                         "/Filter /CCITTFaxDecode /DecodeParms << /K 1 /EndOfLine true "
                         "/Columns 80 /Rows 40 >>",
                         str(fax_checker(ccitt_fixture::Scheme::G3_2D).data), kDraw);
       }},
      {"fax image in DeviceGray",
       [] {
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 /ColorSpace /DeviceGray " +
                             kFaxParams + " >>",
                         str(fax_checker().data), kDraw);
       }},
      {"fax stencil in red",
       [] {
         // A stencil paints where its sample is 0. Fax black decodes to 0, so the blocks and the
         // bar turn red and the blue page shows through the white.
         return page_pdf("/Width 80 /Height 40 /ImageMask true " + kFaxParams + " >>",
                         str(fax_checker().data), "1 0 0 rg " + kDraw);
       }},
      {"fax stencil, BlackIs1, in red",
       [] {
         // BlackIs1 makes black decode to 1, so now the white parts of the fax are painted red and
         // the blocks stay blue.
         return page_pdf("/Width 80 /Height 40 /ImageMask true " + kFaxParams + " /BlackIs1 true >>",
                         str(fax_checker().data), "1 0 0 rg " + kDraw);
       }},
      {"fax stencil, Decode [1 0], in red",
       [] {
         // Decode [1 0] makes samples of 1 paint, which gives the same page as BlackIs1 by another
         // route. Ignoring either key would swap red and blue.
         return page_pdf("/Width 80 /Height 40 /ImageMask true /Decode [1 0] " + kFaxParams + " >>",
                         str(fax_checker().data), "1 0 0 rg " + kDraw);
       }},
      {"fax stencil, BitsPerComponent 1, in green",
       [] {
         return page_pdf(
             "/Width 80 /Height 40 /ImageMask true /BitsPerComponent 1 " + kFaxParams + " >>",
             str(fax_checker().data), "0 1 0 rg " + kDraw);
       }},
      {"inline fax stencil in red",
       [] {
         // The 1 × 1 grey image only fills the object 5 that page_pdf expects; this content never
         // draws /Im. The stencil itself sits in the content stream under the abbreviated keys,
         // its data between "ID " and "\nEI".
         return page_pdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80",
                         "1 0 0 rg q 160 0 0 80 20 10 cm BI /W 80 /H 40 /IM true /F /CCF "
                         "/DP << /K -1 /Columns 80 /Rows 40 >> ID " +
                             str(fax_checker().data) + "\nEI Q");
       }},
      {"inline fax image in a CalGray resource",
       [] {
         // Built without page_pdf, whose resources have no /ColorSpace: the inline image's /CS
         // names an entry there. The gamma can't change the picture, since 0 and 1 stay 0 and 1
         // under any positive power.
         std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
             "/Resources << /ColorSpace << /CS0 [/CalGray << /WhitePoint [0.9505 1 1.089] "
             "/Gamma 2.2 >>] >> >>",
             "0 0 1 rg 0 0 200 100 re f q 160 0 0 80 20 10 cm BI /W 80 /H 40 /BPC 1 /CS /CS0 "
             "/F /CCF /DP << /K -1 /Columns 80 /Rows 40 >> ID " +
                 str(fax_checker().data) + "\nEI Q");
         return pdf2ofd_fixtures::build_pdf(objects);
       }},
      {"fax image in an indirect CalGray with BlackIs1",
       [] {
         // The negative of fax_checker: white blocks and bar on black. With BlackIs1 the black
         // ground decodes to 1, which is white, so the page shows black blocks on white again; a
         // lost BlackIs1 would show the negative.
         ccitt_fixture::Image img{80, 40, std::vector<std::uint8_t>(80 * 40, 0x00)};
         for (std::uint32_t y = 0; y < 40; ++y)
           for (std::uint32_t x = 0; x < 80; ++x)
             if ((x % 16 < 8 && y % 16 < 8) || y >= 32) img.pixels[y * 80 + x] = 0xFF;
         // The colour space is a reference, so object 6 has to be followed before the image can be
         // recognised as CalGray.
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 /ColorSpace 6 0 R " +
                             kFaxParams + " /BlackIs1 true >>",
                         str(ccitt_fixture::encode(img, ccitt_fixture::Scheme::G4).data), kDraw,
                         {{6, "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1.8 >>]"}});
       }},
      {"fax stencil in a Separation colour",
       [] {
         // The function turns tint 0 into white and tint 1 into red, so "1 scn" paints the stencil
         // red. The colour is known only after evaluating the function.
         std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
             "/Resources << /XObject << /Im 5 0 R >> /ColorSpace << /CS0 [/Separation /Spot "
             "/DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] >> >>",
             "0 0 1 rg 0 0 200 100 re f /CS0 cs 1 scn " + kDraw);
         objects.push_back({5, "/Type /XObject /Subtype /Image /Width 80 /Height 40 /ImageMask true " +
                                   kFaxParams + " >>",
                            str(fax_checker().data)});
         return pdf2ofd_fixtures::build_pdf(objects);
       }},
      {"fax stencil in CMYK, drawn twice in two colours",
       [] {
         // One image object painted in red and then in black, at 80 × 40 pt each, touching only at
         // the corner (100, 50). A result kept per object without regard to the colour would show
         // the same colour twice.
         return page_pdf("/Width 80 /Height 40 /ImageMask true " + kFaxParams + " >>",
                         str(fax_checker().data),
                         "0 1 1 0 k q 80 0 0 40 20 10 cm /Im Do Q 0 0 0 1 k q 80 0 0 40 100 50 cm "
                         "/Im Do Q");
       }},
      {"Group 3 fax image whose rows start with end-of-line codes it does not declare",
       [] {
         // The same data as in the array case above, but /EndOfLine is left out and so is false;
         // the codes have to be accepted all the same.
         return page_pdf("/Width 80 /Height 40 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                         "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 80 /Rows 40 >>",
                         str(fax_checker(ccitt_fixture::Scheme::G3_1D).data), kDraw);
       }},
      {"fax stencil painted with a tiling pattern",
       [] {
         // The pattern is fixed to the page, not to the image. The image's left edge at x = 20
         // falls in the green stripe from 10 to 30 and red starts at 30; a pattern moved with the
         // image would start red at 20.
         return page_pdf("/Width 80 /Height 40 /ImageMask true " + kFaxParams + " >>",
                         str(fax_checker().data), "/Pattern cs /P0 scn " + kDraw, {kStripes});
       }},
      {"inline fax stencil painted with a tiling pattern",
       [] {
         // The pattern is reached through the page's own resources, and the colour is set before
         // q, so the inline image inherits it.
         std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
             "/Resources << /Pattern << /P0 6 0 R >> >>",
             "0 0 1 rg 0 0 200 100 re f /Pattern cs /P0 scn q 160 0 0 80 20 10 cm BI /W 80 /H 40 /IM true "
             "/F /CCF /DP << /K -1 /Columns 80 /Rows 40 >> ID " +
                 str(fax_checker().data) + "\nEI Q");
         objects.push_back(kStripes);
         return pdf2ofd_fixtures::build_pdf(objects);
       }},
      {"JBIG2 image",
       [] {
         // JBIG2 codes black as 1 and the PDF filter turns it into 0, so the left half is black in
         // DeviceGray and the right half white.
         return page_pdf("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                         "/Filter /JBIG2Decode",
                         jbig2_left_half(), kDraw);
       }},
      {"JBIG2 stencil in red",
       [] {
         // After that inversion the black half holds zeros, which a stencil paints: red on the
         // left, the blue page on the right.
         return page_pdf("/Width 16 /Height 8 /ImageMask true /Filter /JBIG2Decode",
                         jbig2_left_half(), "1 0 0 rg " + kDraw);
       }},
      {"JBIG2 stencil, Decode [1 0], in red",
       [] {
         // Now the ones paint, so red moves to the right half.
         return page_pdf("/Width 16 /Height 8 /ImageMask true /Decode [1 0] /Filter /JBIG2Decode",
                         jbig2_left_half(), "1 0 0 rg " + kDraw);
       }},
      {"JBIG2 stencil Mask on a JPEG",
       [] {
         // In an explicit mask 0 shows the image and 1 hides it. The coded black half decodes to
         // 0, so the JPEG shows on the left only.
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /DCTDecode /Mask 6 0 R",
                         str(solid_jpeg(16, 8, {250, 200, 0, 0})), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true "
                              "/Filter /JBIG2Decode",
                           jbig2_left_half()}});
       }},
      {"stencil Mask cuts the left half out of a grey image",
       [] {
         // The left half of the mask is ones, which hide, so grey shows on the right only. The 32
         // bytes are 8 × 4 samples of one byte.
         return page_pdf("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         std::string(32, '\x80'), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true "
                              "/BitsPerComponent 1",
                           kLeftHalfBits}});
       }},
      {"a 1-bit DeviceGray Mask without ImageMask keeps its white (1) half",
       [] {
         // The same bits as in the stencil case before, with the opposite outcome: here the ones
         // show the image, so grey is on the left.
         return page_pdf("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         std::string(32, '\x80'), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1",
                           kLeftHalfBits}});
       }},
      {"the same Mask with Decode [1 0] keeps its black half",
       [] {
         // Decode turns the ones into black, so grey shows on the right.
         return page_pdf("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         std::string(32, '\x80'), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 1 /Decode [1 0]",
                           kLeftHalfBits}});
       }},
      {"stencil Mask with Decode [1 0] keeps the left half",
       [] {
         // With Decode reversed the ones of the stencil show the image, so grey moves to the left
         // half.
         return page_pdf("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         std::string(32, '\x80'), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true "
                              "/Decode [1 0]",
                           kLeftHalfBits}});
       }},
      {"stencil Mask of another size than the image",
       [] {
         // The image is red and green over yellow and cyan. The mask covers the same area with 8 ×
         // 4 samples, 4 × 2 to each image sample, and hides the left half, so only green and cyan
         // remain. The length 12 is needed because the data contains zero bytes.
         return page_pdf("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 6 0 R",
                         std::string("\xFF\x00\x00\x00\xFF\x00\xFF\xFF\x00\x00\xFF\xFF", 12), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true",
                           kLeftHalfBits}});
       }},
      {"stencil Mask on a JPEG",
       [] {
         // The mask is raw bits while the image is JPEG, and their sizes differ; the left half is
         // hidden.
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /DCTDecode /Mask 6 0 R",
                         str(solid_jpeg(16, 8, {250, 200, 0, 0})), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ImageMask true",
                           kLeftHalfBits}});
       }},
      {"fax-coded stencil Mask",
       [] {
         // The mask is ten times finer than the image each way. Its black pixels decode to 0 and
         // show the light grey, so the checker appears in grey on blue.
         return page_pdf("/Width 8 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         std::string(32, '\xC0'), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 80 /Height 40 /ImageMask true " +
                                  kFaxParams + " >>",
                           str(fax_checker().data)}});
       }},
      {"JPEG after a stray line feed",
       [] {
         // The line feed stands before the JPEG's start marker, so the data does not begin with
         // the bytes FF D8.
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /DCTDecode",
                         "\n" + str(solid_jpeg(16, 8, {250, 200, 0, 0})), kDraw);
       }},
      {"JPEG 2000 with an SMask",
       [] {
         // Two mask samples cover the whole image: 0 hides the left half and 255 shows the right.
         // A blend from one to the other would spread over many pixels and count as a difference.
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /JPXDecode /SMask 6 0 R",
                         str(jpx_rgb(16, 8)), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 2 /Height 1 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8",
                           std::string("\x00\xFF", 2)}});
       }},
      {"JPEG 2000 with a JPEG 2000 SMask",
       [] {
         jpxtest::Picture mask;
         mask.width = 16;
         mask.height = 8;
         mask.color_space = OPJ_CLRSPC_GRAY;
         jpxtest::Component a;
         // Samples go in row by row: eight zeros, then eight times 255, so the right half is
         // opaque. The 128 samples must equal width × height.
         for (int y = 0; y < 8; ++y)
           for (int x = 0; x < 16; ++x) a.samples.push_back(x < 8 ? 0 : 255);
         mask.comps.push_back(a);
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /JPXDecode /SMask 6 0 R",
                         str(jpx_rgb(16, 8)), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 16 /Height 8 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                           str(jpxtest::encode(mask))}});
       }},
      {"JPEG with a JPEG SMask",
       [] {
         // The step in the mask lies at x = 8, on the edge of JPEG's 8 × 8 blocks, so both blocks
         // are flat and the coding does not smear the edge.
         return page_pdf("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /DCTDecode /SMask 6 0 R",
                         str(solid_jpeg(16, 8, {250, 200, 0, 0})), kDraw,
                         {{6, "/Type /XObject /Subtype /Image /Width 16 /Height 8 "
                              "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                           str(testsupport::encode_jpeg_pixels(16, 8, 1, [](int x, int) {
                             // With one component only the first value is used, as the grey level.
                             return std::array<std::uint8_t, 4>{
                                 static_cast<std::uint8_t>(x < 8 ? 0 : 255), 0, 0, 0};
                           }))}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> pdf = c.pdf();
    const auto theirs = pdftoppm_rgb(pdf);
    // An ASSERT ends the whole test, so the cases after it do not run; the EXPECTs below let the
    // loop go on.
    ASSERT_TRUE(theirs.has_value());
    auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
    ASSERT_TRUE(converted.output.has_value());
    // The package is parsed again from the written output, so the picture comes from what a reader
    // would find in the file.
    const ofd::OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    const auto ours = ours_rgb(package);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    // Needed beside the share, which looks only at the area both pictures cover.
    EXPECT_EQ(ours->w, theirs->w);
    EXPECT_EQ(ours->h, theirs->h);
    // The page has 20,000 pixels, so fewer than 200 may differ. A mask that hides the wrong half
    // changes about 12,800.
    EXPECT_LT(differing_share(*ours, *theirs), 0.01);
  }
}

// Lines the preview must not lose: a PDF line of width 0 is the thinnest
// the device draws, and so is a negative width; they arrive as 0.01 mm,
// which the preview draws one pixel wide. (pdftoppm snaps such a line to
// a pixel row, MuPDF draws it lighter: the picture is not compared, the
// line must show.) The line runs along y = 50 pt, a pixel boundary at 72
// dots per inch.
TEST(PagePixels, HairlinesShowOnThePreview) {
  // `width` is a piece of content stream, operand and operator together, put in front of the path.
  const struct {
    const char* what;
    const char* width;
  } cases[] = {
      {"width 0", "0 w"},
      {"a negative width", "-0.1 w"},
      {"a width far below a pixel", "0.01 w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A black line from x = 10 to x = 190 on a page with no painted background.
    const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(
        pdf2ofd_fixtures::one_page("", std::string(c.width) + " 0 G 10 50 m 190 50 l S"));
    auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
    ASSERT_TRUE(converted.output.has_value());
    const auto ours = ours_rgb(pdf2ofd_fixtures::read_back(*converted.output));
    ASSERT_TRUE(ours.has_value()) << ours.error();
    // Starts at white, so a missing line, or a picture too short to hold these rows, leaves 255
    // and fails below.
    int darkest = 255;
    // Rows 47 to 52 take in both sides of the boundary at 50, whichever row the line lands on.
    // Column 100 is the middle of the line, and the red channel is enough because the line is
    // black.
    for (std::uint32_t y = 47; y < 53 && y < ours->h; ++y)
      darkest = std::min<int>(darkest, ours->rgb[(std::size_t{y} * ours->w + 100) * 3]);
    // Leaves room for smoothing: a one-pixel black line split evenly over two rows gives about 128
    // in each and still passes, while a faint trace does not.
    EXPECT_LE(darkest, 160);
  }
}

}  // namespace image_pixels_test
