// Signature stamps: the seal picture's knock-out and crop, its placement in
// a stamp, the per-thread picture cache, pictures made from SES signature
// values built in code (raster and OFD seals), and the stamp step of the
// page walk on generated signed packages.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/siphash.h"
#include "fonts/tests/font_fixtures.h"
#include "render/limits.h"
#include "render/stamp/seal_picture.h"
#include "render/stamp/stamp_cache.h"
#include "render/stamp/stamp_place.h"
#include "render/tests/ofd_fixture.h"
#include "render/tests/seal_fixtures.h"
#include "render/walk/draw_stamps.h"
#include "render/walk/render_page.h"

namespace ofd::render::stamp_test {
namespace {

using namespace render_fixtures;
using Px = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

// Every pixel gets the same colour, four bytes each in R, G, B, A order, so the buffer holds w * h
// * 4 bytes. The tests paint their marks over this ground with set_px.
ImageData image_of(std::uint32_t w, std::uint32_t h, Px fill) {
  Bytes px;
  for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), fill.begin(), fill.end());
  return new_image_data(std::move(px), w, h);
}

void set_px(ImageData& img, std::uint32_t x, std::uint32_t y, Px p) {
  // Rows are packed without padding: pixel (2, 1) of a picture 4 wide starts at byte (1 * 4 + 2) *
  // 4 = 24. Neither this nor px_at checks bounds, so callers must stay inside the picture.
  std::copy(p.begin(), p.end(), img.pixels.begin() + (std::size_t{y} * img.width + x) * 4);
}

// Returns the pixel by value, alpha included, so one EXPECT_EQ covers all four channels.
Px px_at(const ImageData& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The same read for a rendered canvas, which holds its bytes in `rgba` instead of `pixels`.
Px px_at(const Pixmap& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.rgba.data() + (std::size_t{y} * img.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

constexpr Px kWhite{255, 255, 255, 255};
// Shared with framed_seal_png, so a probe of a rendered seal can be compared with the colour its
// frame was drawn in.
constexpr Px kRed = kSealRed;

// ---- knock-out and crop ----

TEST(SealPicture, KnockOutFadesNearWhiteByLuminance) {
  // `alpha` is the alpha expected after the knock-out; the colour channels must come back as they
  // went in.
  struct Case {
    const char* what;
    Px in;
    std::uint8_t alpha;
  };
  // The cases pin a linear fade over luminance 235 to 250, where each grey step is worth 255 / 15
  // = 17: 249 gives (250 - 249) * 17 = 17, 240 gives 170 and 236 gives 238. The result is the
  // lower of this value and the pixel's own alpha, so 240 grey with alpha 100 stays at 100.
  const Case cases[] = {
      {"white goes", kWhite, 0},
      {"250 grey (L exactly 250 * 65536) goes", {250, 250, 250, 255}, 0},
      {"249 grey is the faintest step", {249, 249, 249, 255}, 17},
      {"240 light grey is partly transparent", {240, 240, 240, 255}, 170},
      {"236 grey is the first faded step", {236, 236, 236, 255}, 238},
      {"235 grey keeps its alpha", {235, 235, 235, 255}, 255},
      {"seal red keeps its alpha", kRed, 255},
      {"yellow is bright but below the threshold", {255, 255, 0, 255}, 255},
      {"a pixel keeps a lower alpha of its own", {240, 240, 240, 100}, 100},
      {"a translucent white still goes", {255, 255, 255, 100}, 0},
  };
  for (const auto& c : cases) {
    const ImageData out = knock_out_white(image_of(1, 1, c.in));
    // The wanted pixel takes R, G and B from the input, so a knock-out that also changed colours
    // would fail here.
    const Px want{c.in[0], c.in[1], c.in[2], c.alpha};
    EXPECT_EQ(px_at(out, 0, 0), want) << c.what;
  }
}

// A pixel counts as content when its alpha is at least 8 and at least one colour channel is below
// 246. The crop is the smallest rectangle around all such pixels, and a picture without any comes
// back whole.
TEST(SealPicture, CropKeepsTheContentRectangle) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    // Each mark is a position {x, y} and the pixel put there; everything else stays opaque white.
    std::vector<std::pair<std::array<std::uint32_t, 2>, Px>> marks;  // pixels set on white
    std::uint32_t want_w, want_h;
    Px want_top_left;
  };
  constexpr Px kClear{0, 0, 0, 0};
  // Both ends of the rectangle are included: marks at (1, 1) and (3, 2) give a width of 3 - 1 + 1
  // = 3 and a height of 2 - 1 + 1 = 2. The pairs 7 and 8 for alpha, 246 and 245 for a channel, sit
  // on either side of each limit.
  const Case cases[] = {
      {"nothing but paper: unchanged", 4, 3, {}, 4, 3, kWhite},
      {"one red pixel", 4, 3, {{{2, 1}, kRed}}, 1, 1, kRed},
      {"two corners span the rectangle", 5, 4, {{{1, 1}, kRed}, {{3, 2}, kRed}}, 3, 2, kRed},
      {"alpha 7 is not content", 4, 3, {{{2, 1}, {0, 0, 0, 7}}}, 4, 3, kWhite},
      {"alpha 8 is content", 4, 3, {{{2, 1}, {0, 0, 0, 8}}}, 1, 1, {0, 0, 0, 8}},
      {"246 grey counts as paper", 4, 3, {{{2, 1}, {246, 246, 246, 255}}}, 4, 3, kWhite},
      {"one channel at 245 is content", 4, 3, {{{2, 1}, {255, 245, 255, 255}}}, 1, 1, {255, 245, 255, 255}},
      {"transparent black is not content", 4, 3, {{{0, 0}, kClear}, {{3, 2}, kRed}}, 1, 1, kRed},
  };
  for (const auto& c : cases) {
    ImageData img = image_of(c.w, c.h, kWhite);
    for (const auto& [at, p] : c.marks) set_px(img, at[0], at[1], p);
    const ImageData out = crop_to_content(img);
    EXPECT_EQ(out.width, c.want_w) << c.what;
    EXPECT_EQ(out.height, c.want_h) << c.what;
    // Stops the test before px_at, which would read past the end of a buffer smaller than the
    // stated size.
    ASSERT_EQ(out.pixels.size(), std::size_t{c.want_w} * c.want_h * 4) << c.what;
    EXPECT_EQ(px_at(out, 0, 0), c.want_top_left) << c.what;
  }
  EXPECT_EQ(crop_to_content(empty_image_data()).width, 0u) << "an empty picture stays empty";
  // A 4 x 3 picture needs 48 bytes; cut to 8, the buffer no longer matches its width and height.
  // The crop must hand it back untouched instead of trusting the size.
  ImageData short_buffer = image_of(4, 3, kRed);
  short_buffer.pixels.resize(8);
  EXPECT_EQ(crop_to_content(short_buffer).pixels.size(), 8u) << "a buffer shorter than its size is not read";
}

// Runs the two steps in the order a raster seal needs and checks that they agree about what is
// paper and what is seal.
TEST(SealPicture, PngSealOnWhiteIsKnockedOutAndCropped) {
  // 8 x 6 white paper, a 3 x 3 red seal at (2, 1) whose centre is light grey.
  ImageData paper = image_of(8, 6, kWhite);
  for (std::uint32_t y = 1; y <= 3; ++y)
    for (std::uint32_t x = 2; x <= 4; ++x) set_px(paper, x, y, kRed);
  // Light enough to fade, yet still content for the crop: 240 is below 246, and the faded alpha of
  // 170 is well above 8.
  set_px(paper, 3, 2, {240, 240, 240, 255});
  // The crop moves the origin to the seal's corner, so (2, 1) of the paper becomes (0, 0) of the
  // result and the grey centre at (3, 2) becomes (1, 1).
  const ImageData out = crop_to_content(knock_out_white(paper));
  ASSERT_EQ(out.width, 3u);
  ASSERT_EQ(out.height, 3u);
  EXPECT_EQ(px_at(out, 0, 0), kRed) << "the seal is unchanged";
  EXPECT_EQ(px_at(out, 1, 1), (Px{240, 240, 240, 170})) << "light grey is partly transparent";
  // Looked at before cropping, because the crop removes the paper margin that this check is about.
  const ImageData whole = knock_out_white(paper);
  EXPECT_EQ(px_at(whole, 0, 0)[3], 0) << "the paper is fully transparent";
}

// ---- placement ----

struct ImageCall {
  // `box` and `ctm` are kept exactly as the target received them, before any mapping to pixels.
  StBox box;
  std::optional<CtMatrix> ctm;
  // True when the caller also passed the picture's encoded bytes, which a target could embed in
  // place of the pixels.
  bool had_source = false;
  // Not owned. Tests compare the address to see whether two draws used the same picture object, so
  // it means something only while that object is alive.
  const ImageData* image = nullptr;
};

// Records the calls a stamp makes: "save", "clip", "image", "restore".
class StampRecorder final : public RenderTarget {
 public:
  // The order of all recorded calls, while `images` and `clips` keep the arguments of their own
  // kind.
  std::vector<std::string> calls;
  std::vector<ImageCall> images;
  std::vector<PathGeometry> clips;
  void save_state() override { calls.push_back("save"); }
  void restore_state() override { calls.push_back("restore"); }
  void clip_path(const PathGeometry& path) override {
    calls.push_back("clip");
    clips.push_back(path);
  }
  // Path painting from the page itself lands in `calls` but not in `images`, which is why the size
  // of `images` can serve as a count of stamps.
  void fill_path(const PathGeometry&, const Paint&) override { calls.push_back("fill"); }
  void stroke_path(const PathGeometry&, const Paint&, const StrokeStyle&) override { calls.push_back("stroke"); }
  void draw_image(const ImageData& image, const StBox& rect, std::optional<std::span<const std::uint8_t>> source,
                  const std::optional<CtMatrix>& ctm) override {
    calls.push_back("image");
    images.push_back({rect, ctm, source.has_value(), &image});
  }
  // Glyph runs are refused and leave no trace in `calls`.
  bool draw_glyph_run(const GlyphRun&) override { return false; }
};

TEST(StampPlace, ClipRotationAndAspectFit) {
  struct Case {
    const char* what;
    StBox boundary;
    // Given relative to the Boundary's top-left corner, unlike `page_clip` below, which is in page
    // coordinates.
    std::optional<StBox> clip;
    std::optional<std::uint32_t> rot;
    std::uint32_t iw, ih;
    // The expected placement: `box` is where the picture goes, `ctm` is set when a rotation takes
    // over the placing, and `page_clip` is set when the stamp has a Clip.
    StBox box;
    std::optional<CtMatrix> ctm;
    std::optional<StBox> page_clip;
  };
  // Both Boundaries start at (10, 20), so the expected offsets can be checked by hand.
  const StBox square{10, 20, 40, 40};
  const StBox wide{10, 20, 40, 20};
  // Fitting keeps the picture's aspect and centres it: 200 x 100 in the 40 x 40 square is 40 / 2 =
  // 20 high and starts at y = 20 + (40 - 20) / 2 = 30. A rotation other than 0 stretches through a
  // matrix on the unit square instead: for 90, (x, y) goes to (50 - 40y, 20 + 20x), so the
  // picture's top-left lands on the Boundary's top-right (50, 20). A Clip overrides both the
  // fitting and the rotation.
  const Case cases[] = {
      {"2:1 picture in a square: centred vertically", square, {}, {}, 200, 100, {10, 30, 40, 20}, {}, {}},
      {"1:2 picture in a square: centred horizontally", square, {}, {}, 100, 200, {20, 20, 20, 40}, {}, {}},
      {"aspect within 2 %: stretched", {10, 20, 40, 20.3}, {}, {}, 200, 100, {10, 20, 40, 20.3}, {}, {}},
      {"aspect 3 % off: fitted", {10, 20, 40, 20.6}, {}, {}, 200, 100, {10, 20.3, 40, 20}, {}, {}},
      {"KelvarinRot 0 fits like no rotation", square, {}, 0, 200, 100, {10, 30, 40, 20}, {}, {}},
      {"empty picture fills the Boundary", square, {}, {}, 0, 0, square, {}, {}},
      {"zero-height Boundary is used as it is", {10, 20, 40, 0}, {}, {}, 200, 100, {10, 20, 40, 0}, {}, {}},
      {"KelvarinRot 90: width spans the Boundary's height", wide, {}, 90, 200, 100, wide,
       CtMatrix{0, 20, -40, 0, 50, 20}, {}},
      {"KelvarinRot 450 is 90", wide, {}, 450, 200, 100, wide, CtMatrix{0, 20, -40, 0, 50, 20}, {}},
      {"KelvarinRot 180 upside down", wide, {}, 180, 200, 100, wide, CtMatrix{-40, 0, 0, -20, 50, 40}, {}},
      {"KelvarinRot 270 a quarter back", wide, {}, 270, 200, 100, wide, CtMatrix{0, -20, 40, 0, 10, 40}, {}},
      {"KelvarinRot 360 stretches unrotated", square, {}, 360, 200, 100, square, CtMatrix{40, 0, 0, 40, 10, 20}, {}},
      {"KelvarinRot 45 stretches unrotated", square, {}, 45, 200, 100, square, CtMatrix{40, 0, 0, 40, 10, 20}, {}},
      {"Clip: stretched over the Boundary, no rotation", square, StBox{5, 6, 10, 12}, 90, 200, 100, square, {},
       StBox{15, 26, 10, 12}},
  };
  for (const auto& c : cases) {
    StampAnnot stamp;
    stamp.boundary = c.boundary;
    stamp.clip = c.clip;
    stamp.kelvarin_rot = c.rot;
    const StampPlacement got = stamp_placement(stamp, c.iw, c.ih);
    // The box is compared with a tolerance because fitting divides by the aspect, as in 20 + (20.6
    // - 20) / 2; the matrix and the clip must match exactly.
    EXPECT_NEAR(got.box.x, c.box.x, 1e-9) << c.what;
    EXPECT_NEAR(got.box.y, c.box.y, 1e-9) << c.what;
    EXPECT_NEAR(got.box.w, c.box.w, 1e-9) << c.what;
    EXPECT_NEAR(got.box.h, c.box.h, 1e-9) << c.what;
    EXPECT_EQ(got.ctm, c.ctm) << c.what;
    EXPECT_EQ(got.clip, c.page_clip) << c.what;
  }
}

// The clip has to sit between save and image to affect the picture, and the restore has to follow
// so that the clip does not reach what is drawn later.
TEST(StampPlace, BracketsClipAndImageWithoutSourceBytes) {
  StampAnnot stamp;
  stamp.boundary = StBox{10, 20, 40, 40};
  stamp.clip = StBox{5, 6, 10, 12};
  const ImageData picture = image_of(2, 2, kRed);
  StampRecorder rec;
  place_stamp(rec, picture, stamp);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"save", "clip", "image", "restore"}));
  ASSERT_EQ(rec.clips.size(), 1u);
  // The Clip 5 6 10 12 moved by the Boundary's origin (10, 20): it runs from (15, 26) to (15 + 10,
  // 26 + 12) = (25, 38).
  const PathGeometry want{{seg::MoveTo{15, 26}, seg::LineTo{25, 26}, seg::LineTo{25, 38}, seg::LineTo{15, 38},
                           seg::Close{}},
                          false};
  EXPECT_EQ(rec.clips[0], want) << "closed clip rectangle, non-zero rule";
  ASSERT_EQ(rec.images.size(), 1u);
  EXPECT_FALSE(rec.images[0].had_source) << "the decoded pixels are drawn, never the seal's own bytes";

  // Without a Boundary there is no place to draw, so not even a save and restore pair is expected.
  StampRecorder none;
  place_stamp(none, picture, StampAnnot{});
  EXPECT_TRUE(none.calls.empty()) << "a stamp without Boundary draws nothing";
}

// ---- the cache ----

StampBytes buffer(std::string_view text) { return std::make_shared<const Bytes>(text.begin(), text.end()); }
// Like `buffer`, makes a separate allocation on each call, so two calls with the same text give
// equal bytes at different addresses.
FontData font_buffer(std::string_view text) { return base::share_bytes(Bytes(text.begin(), text.end())); }

// The width serves as a mark to tell one cached picture from another.
SharedImage picture_of(std::uint32_t w) { return std::make_shared<const ImageData>(image_of(w, 1, kRed)); }

TEST(StampCache, AHitNeedsTheSameBytesNotJustTheHash) {
  // The cache outlives a single test, so each test that counts entries empties it first and again
  // at the end.
  clear_stamp_cache();
  const StampBytes seal_a = buffer("seal A"), seal_b = buffer("seal B");
  const FontData font_x = font_buffer("font X"), font_y = font_buffer("font Y");
  const SharedImage pic = picture_of(3);
  // The hash is set by hand instead of by stamp_key, which lets the cases force collisions between
  // different seals and fonts.
  remember_stamp_image({42, seal_a, font_x}, pic);
  struct Case {
    const char* what;
    StampKey key;
    bool hit;
  };
  const Case cases[] = {
      {"the key it was stored under", {42, seal_a, font_x}, true},
      {"equal bytes in another buffer", {42, buffer("seal A"), font_buffer("font X")}, true},
      {"same hash, other seal bytes", {42, seal_b, font_x}, false},
      {"same hash, other font", {42, seal_a, font_y}, false},
      {"same hash, no font", {42, seal_a, nullptr}, false},
      {"other hash, same bytes", {43, seal_a, font_x}, false},
  };
  // Compares pointers: a hit must return the stored object itself, and a miss returns null, which
  // differs from `pic`.
  for (const auto& c : cases) EXPECT_EQ(cached_stamp_image(c.key) == pic, c.hit) << c.what;
  EXPECT_EQ(stamp_cache_size(), 1u);

  remember_stamp_image({42, seal_a, font_x}, picture_of(4));
  EXPECT_EQ(stamp_cache_size(), 1u) << "an equal key replaces its entry";
  EXPECT_EQ(cached_stamp_image({42, seal_a, font_x})->width, 4u);
  clear_stamp_cache();
}

TEST(StampCache, IsBoundedAndForgetsTheLeastRecentlyUsed) {
  clear_stamp_cache();
  const StampBytes seal = buffer("seal");
  // The hashes 0 to kStampCacheEntries - 1 fill the cache exactly. The later keys 1000 and 2000
  // must lie outside that range, so the test needs kStampCacheEntries to be at most 1000.
  for (std::uint64_t i = 0; i < kStampCacheEntries; ++i) remember_stamp_image({i, seal, nullptr}, picture_of(1));
  // The lookup itself refreshes entry 0. That leaves entry 1 as the oldest, the one the next
  // insert has to push out.
  ASSERT_NE(cached_stamp_image({0, seal, nullptr}), nullptr);  // 0 is now the most recent
  remember_stamp_image({1000, seal, nullptr}, picture_of(1));
  EXPECT_EQ(stamp_cache_size(), kStampCacheEntries);
  EXPECT_NE(cached_stamp_image({0, seal, nullptr}), nullptr) << "used recently, kept";
  EXPECT_EQ(cached_stamp_image({1, seal, nullptr}), nullptr) << "least recently used, gone";

  auto huge = std::make_shared<ImageData>();
  // One RGBA pixel more than the whole byte budget, so no amount of eviction could make room for
  // it.
  huge->pixels.resize(kStampCacheBytes + 4);
  remember_stamp_image({2000, seal, nullptr}, huge);
  EXPECT_EQ(cached_stamp_image({2000, seal, nullptr}), nullptr) << "a picture over the byte budget is not kept";
  EXPECT_EQ(stamp_cache_size(), kStampCacheEntries) << "and pushes nothing out";
  clear_stamp_cache();
}

// What a conversion looks up for a seal is found again only for the same
// seal bytes and the same font bytes, whichever buffers hold them (the
// fallback file mapped again, or read by another caller).
TEST(StampCache, KeyFollowsTheSealBytesAndTheFont) {
  clear_stamp_cache();
  const StampBytes seal = buffer("seal value");
  const std::vector<std::uint8_t> font = fixtures::tiny_truetype(2);
  std::vector<std::uint8_t> edited = font;
  // A nonzero XOR is sure to change the byte while the length stays the same, so only a look at
  // the content can tell the two fonts apart.
  edited.back() ^= 0x5A;
  // Gives a new FontData for each call, so a hit cannot come from two keys sharing one font
  // buffer.
  const auto copy_of = [](const std::vector<std::uint8_t>& f) {
    return base::share_bytes(f);
  };
  const SharedImage pic = picture_of(3);
  remember_stamp_image(stamp_key(seal, copy_of(font)), pic);

  struct Case {
    const char* what;
    StampKey key;
    bool hit;
  };
  const Case cases[] = {
      {"the same seal and font in fresh buffers", stamp_key(buffer("seal value"), copy_of(font)), true},
      {"another seal, same font", stamp_key(buffer("seal value 2"), copy_of(font)), false},
      {"same seal, a font one byte apart", stamp_key(seal, copy_of(edited)), false},
      {"same seal, another font", stamp_key(seal, font_buffer("font B")), false},
      {"same seal, no font", stamp_key(seal, nullptr), false},
  };
  for (const auto& c : cases) EXPECT_EQ(cached_stamp_image(c.key) == pic, c.hit) << c.what;

  // A key without a font is a key of its own: storing under it must neither replace nor answer for
  // the entry made with the font.
  remember_stamp_image(stamp_key(seal, nullptr), picture_of(5));
  EXPECT_EQ(cached_stamp_image(stamp_key(buffer("seal value"), nullptr))->width, 5u)
      << "without a font the seal alone finds its picture";
  EXPECT_EQ(cached_stamp_image(stamp_key(seal, copy_of(font))), pic) << "and the font's entry stays apart";
  clear_stamp_cache();
}

// ---- seal pictures from signature values ----

// A one-page OFD package of w x h mm with a red square filling its middle.
Bytes ofd_seal(double w, double h) {
  // The drawing starts a quarter of the way in and spans half of each side: a 10 x 10 page gives
  // "2.5 2.5 5 5", from 2.5 to 7.5 mm. The path data further down is relative to this Boundary and
  // therefore starts at 0 0.
  const std::string box = std::to_string(w / 4) + " " + std::to_string(h / 4) + " " + std::to_string(w / 2) + " " +
                          std::to_string(h / 2);
  const std::string doc =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 " + std::to_string(w) + " " +
      std::to_string(h) +
      "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
      "BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>";
  const std::string page = ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer><ofd:PathObject Boundary=\"" + box +
                           "\" Fill=\"true\" Stroke=\"false\" FillColor=\"255 0 0\" AbbreviatedData=\"M 0 0 L " +
                           std::to_string(w / 2) + " 0 L " + std::to_string(w / 2) + " " + std::to_string(h / 2) +
                           " L 0 " + std::to_string(h / 2) + " C\"/></ofd:Layer></ofd:Content></ofd:Page>";
  PartMap map;
  for (const auto& [path, bytes] : std::vector<Part>{text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", doc),
                                                     text_part("Doc_0/P.xml", page)})
    put_part(map, path, bytes);
  auto zip = write_zip_parts(map);
  // EXPECT and an empty result instead of ASSERT, because gtest's ASSERT macros cannot be used in
  // a function that returns a value.
  EXPECT_TRUE(zip.has_value());
  return zip ? *zip : Bytes{};
}

RenderContext empty_context() {
  // Static so that the package outlives the returned context, whatever that context refers to in
  // it. Its one document has no pages, which is enough for the picture tests because they draw no
  // page.
  static const OfdPackage package = [] {
    OfdPackage p;
    p.documents.emplace_back();
    return p;
  }();
  auto ctx = build_render_context(package, 0, 0, RenderOptions{});
  EXPECT_TRUE(ctx.has_value());
  return std::move(*ctx);
}

TEST(StampPicture, OfdSealRendersOnATransparentCanvas) {
  auto seal = render_embedded_ofd(ofd_seal(10, 10), nullptr);
  ASSERT_TRUE(seal.has_value());
  // 10 / 25.4 * 192 = 75.6, which becomes 76 whole pixels.
  EXPECT_EQ(seal->width, 76u) << "10 mm at 192 dpi";
  EXPECT_EQ(seal->height, 76u);
  // Pixel 2 lies about 0.26 mm in, well before the square begins at 2.5 mm, while pixel 38 is at
  // about 5 mm, its middle.
  EXPECT_EQ(px_at(*seal, 2, 2), (Px{0, 0, 0, 0})) << "outside the drawing: fully transparent";
  EXPECT_EQ(px_at(*seal, 38, 38), (Px{255, 0, 0, 255})) << "the red square, opaque";

  struct Failure {
    const char* what;
    Bytes bytes;
  };
  // The second case is a valid package refused for its size alone: 2200 / 25.4 * 192 is about
  // 16630 pixels. Both failures must end in an empty result.
  const Failure failures[] = {
      {"not a package", Bytes{'P', 'K', 3, 4, 0, 0}},
      {"a page 2200 mm wide is over 16384 px at 192 dpi", ofd_seal(2200, 10)},
  };
  for (const auto& f : failures) EXPECT_FALSE(render_embedded_ofd(f.bytes, nullptr).has_value()) << f.what;
}

TEST(StampPicture, TypeAndContentDecideHowThePictureIsMade) {
  // The file is 24 x 14 pixels with its 2 px white margin; the 20 x 10 expected below is what
  // remains after cropping.
  const Bytes png = framed_seal_png(20, 10);
  const Bytes ofd = ofd_seal(10, 10);
  struct Case {
    const char* what;
    Bytes value;
    std::uint32_t w, h;  // 0 x 0: no picture
    // The probed pixel, counted in the cropped picture and not in the one that was encoded.
    std::uint32_t px, py;
    Px probe;
  };
  // The type matters for one choice: OFD and GBD, in either case, lead to the package renderer,
  // and the others seen here go to the image decoder, which judges by content. That is why PNG
  // bytes work under "jpg" but fail under "OFD". The 39 pixels of the package seal are 56 - 18 +
  // 1.
  const Case cases[] = {
      {"PNG on white: knocked out and cropped to the frame", ses_with_picture("png", png), 20, 10, 0, 0, kRed},
      {"the type does not choose the decoder", ses_with_picture("jpg", png), 20, 10, 0, 0, kRed},
      // The square spans 2.5 to 7.5 mm: pixels 18 to 56 at 192 dpi, its
      // anti-aliased edges included.
      {"OFD seal in lower case, cropped to its square", ses_with_picture("ofd", ofd), 39, 39, 19, 19,
       {255, 0, 0, 255}},
      {"GBD is an OFD seal too", ses_with_picture("GBD", ofd), 39, 39, 19, 19, {255, 0, 0, 255}},
      {"an OFD type on PNG bytes is no package", ses_with_picture("OFD", png), 0, 0, 0, 0, {}},
      {"undecodable picture data", ses_with_picture("png", Bytes{1, 2, 3, 4}), 0, 0, 0, 0, {}},
      {"not an SES_Signature", Bytes{0x30, 0x03, 0x02, 0x01}, 0, 0, 0, 0, {}},
      {"trailing octet after the SEQUENCE", [] {
         Bytes b = ses_with_picture("png", framed_seal_png(20, 10));
         // One byte past a complete outer SEQUENCE is enough for the whole value to be refused.
         b.push_back(0);
         return b;
       }(), 0, 0, 0, 0, {}},
  };
  const RenderContext ctx = empty_context();
  for (const auto& c : cases) {
    // The checks for 0 or 1 entries below hold only if each case starts with an empty cache.
    clear_stamp_cache();
    const SharedImage pic = stamp_picture(ctx, std::make_shared<const Bytes>(c.value));
    if (c.w == 0) {
      EXPECT_EQ(pic, nullptr) << c.what;
      EXPECT_EQ(stamp_cache_size(), 0u) << c.what << ": a failure is not remembered";
      continue;
    }
    ASSERT_NE(pic, nullptr) << c.what;
    EXPECT_EQ(pic->width, c.w) << c.what;
    EXPECT_EQ(pic->height, c.h) << c.what;
    EXPECT_EQ(px_at(*pic, c.px, c.py), c.probe) << c.what;
    EXPECT_EQ(stamp_cache_size(), 1u) << c.what;
  }
  clear_stamp_cache();
  // Built again from scratch, then asked for a second time with another buffer of equal bytes, so
  // the pointer check shows that the cache works by content.
  const SharedImage raster = stamp_picture(ctx, std::make_shared<const Bytes>(ses_with_picture("png", png)));
  ASSERT_NE(raster, nullptr);
  // The frame is 2 px thick, so the hole covers x 2 to 17 and y 2 to 7 of the cropped picture, and
  // (10, 5) lies well inside it.
  EXPECT_EQ(px_at(*raster, 10, 5)[3], 0) << "the white inside the frame is knocked out";
  EXPECT_EQ(stamp_picture(ctx, std::make_shared<const Bytes>(ses_with_picture("png", png))), raster)
      << "equal bytes come from the cache";
  clear_stamp_cache();
}

// ---- the stamp step of the page walk ----

// A signed two-page document (seal_fixtures.h) whose signature list is
// `list` at `list_path` and whose extra parts are `extra`.
OfdPackage signed_package(const std::string& list, std::vector<Part> extra,
                          const std::string& list_path = "Doc_0/Signs/Signatures.xml") {
  return package_of(signed_package_parts(list, std::move(extra), list_path));
}

Part value_part(const std::string& path, const Bytes& ses) { return {path, ses}; }

// Counts the images drawn on each of the two pages. The page content is a single filled path, so
// each image recorded here comes from a stamp.
std::vector<std::size_t> stamps_per_page(const OfdPackage& pkg) {
  std::vector<std::size_t> counts;
  for (std::size_t p = 0; p < 2; ++p) {
    StampRecorder rec;
    // The page must render even when its signature is broken or incomplete; a bad seal costs the
    // stamp and not the page.
    EXPECT_TRUE(render_page_to_target(pkg, 0, p, RenderOptions{}, rec).has_value());
    counts.push_back(rec.images.size());
  }
  return counts;
}

TEST(SignatureStamps, WhichStampsAreDrawnOnWhichPage) {
  const Bytes ses = ses_with_picture("png", framed_seal_png(20, 10));
  // Taken against the list's folder, this leads to Doc_0/Signs/Sign_0/Signature.xml. One case
  // below reuses it with the list directly in Doc_0, where the same part must still be found.
  const std::string entry = "<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>";
  const Part value = value_part("Doc_0/Signs/Sign_0/SignedValue.dat", ses);
  // Varies just the Signature.xml, with the list entry and the seal value fixed, so a case that
  // draws nothing owes it to the XML it passes in.
  auto with_signature = [&](const std::string& xml) {
    return signed_package(entry, {text_part("Doc_0/Signs/Sign_0/Signature.xml", xml), value});
  };
  struct Case {
    const char* what;
    OfdPackage pkg;
    std::vector<std::size_t> want;  // stamps drawn on pages 1 and 2
  };
  const Case cases[] = {
      {"PageRef 2: page 2 only", with_signature(signature_xml("<ofd:StampAnnot PageRef=\"2\" Boundary=\"1 1 8 4\"/>")),
       {0, 1}},
      {"no PageRef: every page", with_signature(signature_xml("<ofd:StampAnnot Boundary=\"1 1 8 4\"/>")), {1, 1}},
      {"stamp without Boundary: not drawn", with_signature(signature_xml("<ofd:StampAnnot PageRef=\"1\"/>")), {0, 0}},
      {"two stamps on one page", with_signature(signature_xml("<ofd:StampAnnot PageRef=\"1\" Boundary=\"1 1 8 4\"/>"
                                                              "<ofd:StampAnnot PageRef=\"1\" Boundary=\"20 1 8 4\"/>")),
       {2, 0}},
      {"a StampAnnot directly under Signature counts too",
       with_signature(ns("<ofd:Signature") +
                      "><ofd:StampAnnot PageRef=\"1\" Boundary=\"1 1 8 4\"/><ofd:SignedValue>SignedValue.dat"
                      "</ofd:SignedValue></ofd:Signature>"),
       {1, 0}},
      {"absolute SignedValue location",
       with_signature(signature_xml("<ofd:StampAnnot Boundary=\"1 1 8 4\"/>", "/Doc_0/Signs/Sign_0/SignedValue.dat")),
       {1, 1}},
      {"entry without BaseLoc: its own stamps, located against the list",
       signed_package("<ofd:Signature ID=\"1\"><ofd:SignedInfo><ofd:StampAnnot PageRef=\"1\" Boundary=\"1 1 8 4\"/>"
                      "</ofd:SignedInfo><ofd:SignedValue>Sign_0/SignedValue.dat</ofd:SignedValue></ofd:Signature>",
                      {value}),
       {1, 0}},
      {"the list beside Document.xml, BaseLoc beside the list",
       signed_package("<ofd:Signature ID=\"1\" BaseLoc=\"Signs/Sign_0/Signature.xml\"/>",
                      {text_part("Doc_0/Signs/Sign_0/Signature.xml",
                                 signature_xml("<ofd:StampAnnot Boundary=\"1 1 8 4\"/>")),
                       value},
                      "Doc_0/Signatures.xml"),
       {1, 1}},
      {"the list beside Document.xml, BaseLoc beside the usual Signs/Signatures.xml",
       signed_package(entry,
                      {text_part("Doc_0/Signs/Sign_0/Signature.xml",
                                 signature_xml("<ofd:StampAnnot Boundary=\"1 1 8 4\"/>")),
                       value},
                      "Doc_0/Signatures.xml"),
       {1, 1}},
      {"BaseLoc part missing", signed_package(entry, {value}), {0, 0}},
      {"Signature.xml not XML", with_signature("<ofd:Signature"), {0, 0}},
      {"Signature.xml root is not a Signature",
       with_signature(ns("<ofd:Signatures") + "><ofd:StampAnnot Boundary=\"1 1 8 4\"/></ofd:Signatures>"), {0, 0}},
      {"no SignedValue location",
       with_signature(ns("<ofd:Signature") + "><ofd:SignedInfo><ofd:StampAnnot Boundary=\"1 1 8 4\"/>"
                                             "</ofd:SignedInfo></ofd:Signature>"),
       {0, 0}},
      {"SignedValue part missing", with_signature(signature_xml("<ofd:StampAnnot Boundary=\"1 1 8 4\"/>", "Gone.dat")),
       {0, 0}},
  };
  for (const auto& c : cases) {
    // The cases share one seal value, so without this a picture made for an earlier case would be
    // reused and later cases would not make their own.
    clear_stamp_cache();
    EXPECT_EQ(stamps_per_page(c.pkg), c.want) << c.what;
  }
  clear_stamp_cache();
}

TEST(SignatureStamps, PictureIsMadeOnceAndShared) {
  const Bytes ses = ses_with_picture("png", framed_seal_png(20, 10));
  // Two signatures with byte-identical values in separate parts; the first
  // has its only stamp on page 2.
  const OfdPackage pkg = signed_package(
      "<ofd:Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/>"
      "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_1/Signature.xml\"/>",
      {text_part("Doc_0/Signs/Sign_0/Signature.xml",
                 signature_xml("<ofd:StampAnnot PageRef=\"2\" Boundary=\"1 1 8 4\"/>")),
       value_part("Doc_0/Signs/Sign_0/SignedValue.dat", ses),
       text_part("Doc_0/Signs/Sign_1/Signature.xml",
                 signature_xml("<ofd:StampAnnot PageRef=\"1\" Boundary=\"20 1 8 4\"/>")),
       value_part("Doc_0/Signs/Sign_1/SignedValue.dat", ses)});
  clear_stamp_cache();
  StampRecorder page1;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, RenderOptions{}, page1).has_value());
  ASSERT_EQ(page1.images.size(), 1u);
  // Two signatures but one entry, since their values are equal byte for byte and the key follows
  // the bytes, not the part they were read from.
  EXPECT_EQ(stamp_cache_size(), 1u) << "made on page 1 although its stamp is on page 2, and shared by both";
  StampRecorder page2;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 1, RenderOptions{}, page2).has_value());
  ASSERT_EQ(page2.images.size(), 1u);
  // The address still means something here because the cache keeps the picture alive between the
  // two renders.
  EXPECT_EQ(page2.images[0].image, page1.images[0].image) << "page 2 draws the cached picture";

  RenderOptions no_annotations;
  // The seal is still in the cache at this point, so an empty result shows that the stamp step was
  // skipped and not that the picture was lost.
  no_annotations.draw_annotations = false;
  StampRecorder off;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, no_annotations, off).has_value());
  EXPECT_TRUE(off.images.empty()) << "stamps belong to the annotation step";
  clear_stamp_cache();
}

TEST(SignatureStamps, SealShowsOnTheRasterPage) {
  // At 1 px/mm: the 20 x 10 framed seal in a 20 x 10 mm Boundary over the
  // page's black square; the seal's knocked-out middle lets it show.
  // Wherever the list lies, the seal is drawn.
  for (const SealListLayout& layout : kSealListLayouts) {
    // Names the layout in the message of any probe that fails, as the probes are the same for
    // both.
    SCOPED_TRACE(layout.what);
    const OfdPackage pkg = package_of(one_seal_parts(layout));
    clear_stamp_cache();
    RenderOptions options;
    // At this scale the Boundary covers pixels 10 to 29 by 10 to 19, and the cropped 20 x 10 seal
    // maps onto it one to one, so the probes can expect exact colours without blending.
    options.scale = 1;
    auto target = render_page_pixmap(pkg, 0, 0, options);
    ASSERT_TRUE(target.has_value());
    const Pixmap canvas = target->canvas();
    struct Probe {
      const char* what;
      std::uint32_t x, y;
      Px want;
    };
    // Had the margin stayed, the 24 x 14 picture would be fitted to about 17.1 x 10 mm, starting
    // near x = 11.4, and pixel (10, 10) would be white. The point (20, 15) lies both in the seal's
    // hole, x 12 to 27, and in the page's black square, x 15 to 25.
    const Probe probes[] = {
        {"the frame's top-left corner: the paper margin was cropped", 10, 10, kRed},
        {"the frame's bottom-right corner", 29, 19, kRed},
        {"the knocked-out middle shows the page", 20, 15, {0, 0, 0, 255}},
        {"outside the stamp", 5, 5, kWhite},
    };
    for (const auto& p : probes) EXPECT_EQ(px_at(canvas, p.x, p.y), p.want) << p.what;
  }
  clear_stamp_cache();
}

}  // namespace
}  // namespace ofd::render::stamp_test
