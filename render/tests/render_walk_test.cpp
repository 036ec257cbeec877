// The page walk on a generated OFD page: templates in z-order, layers with
// visibility overrides, paths with arcs, images with mask and alpha,
// composites, patterns and annotations, checked pixel by pixel at 1 px/mm;
// and the call order a recording surface sees.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "render/image/decoded_image_cache.h"
#include "render/limits.h"
#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"

namespace ofd::render::render_walk_test {
namespace {

using namespace render_fixtures;

// A filled, unstroked rectangle path object.
std::string box(double x, double y, double w, double h, const char* color) {
  // Boundary places the object on the page, while the path starts at 0 0 in the object's own
  // coordinates. The colour text goes in unchanged, so a single number such as "200" is a grey and
  // three numbers are RGB.
  return "<ofd:PathObject Boundary=\"" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
         " " + std::to_string(h) + "\" Fill=\"true\" Stroke=\"false\" FillColor=\"" + color +
         "\" AbbreviatedData=\"M 0 0 L " + std::to_string(w) + " 0 L " + std::to_string(w) + " " +
         std::to_string(h) + " L 0 " + std::to_string(h) + " C\"/>";
}

// Lays out a 40 × 30 mm page whose objects sit at fixed places for the pixel probes and in a fixed
// order for the recorded calls. Moving or adding an object means updating both tests. The parts
// are returned unpacked so that one_image_package can swap the page before packing.
std::vector<Part> sample_parts() {
  // Template 50 is referenced twice but drawn once. Since its grey is opaque, a second drawing
  // would not show in the pixels; the single background fill in the recorded call order is what
  // proves it.
  const std::string page =
      ns("<ofd:Page") + "><ofd:Template TemplateID=\"50\"/><ofd:Template TemplateID=\"51\"/>"
      "<ofd:Template TemplateID=\"50\"/><ofd:Content>"
      // Layer 5: the body.
      "<ofd:Layer ID=\"5\">" +
      box(30, 0, 10, 10, "0 0 255") +
      // A circle of radius 5 around (15, 10) drawn with two arcs.
      "<ofd:PathObject Boundary=\"0 0 40 30\" Fill=\"true\" Stroke=\"false\" FillColor=\"0 0 0\" "
      "AbbreviatedData=\"M 15 5 A 5 5 0 1 1 15 15 A 5 5 0 1 1 15 5 C\"/>"
      // Image red|blue masked by white|black: the blue half goes.
      "<ofd:ImageObject Boundary=\"20 0 4 2\" ResourceID=\"80\" ImageMask=\"81\"/>"
      // A black pixel at alpha 128.
      "<ofd:ImageObject Boundary=\"25 0 2 2\" ResourceID=\"82\" Alpha=\"128\"/>"
      // Unit 70 (a 2 x 2 magenta square) doubled and moved to (0, 12).
      "<ofd:CompositeObject Boundary=\"0 12 10 10\" CTM=\"2 0 0 2 0 0\" ResourceID=\"70\"/>"
      // A pattern of 2 mm cells with a 1 mm black square in each.
      "<ofd:PathObject Boundary=\"30 12 10 10\" Fill=\"true\" Stroke=\"false\" "
      "AbbreviatedData=\"M 0 0 L 10 0 L 10 10 L 0 10 C\"><ofd:FillColor><ofd:Pattern Width=\"2\" Height=\"2\">"
      "<ofd:CellContent>" +
      box(0, 0, 1, 1, "0 0 0") +
      "</ofd:CellContent></ofd:Pattern></ofd:FillColor></ofd:PathObject>"
      // A clipped fill: only x < 12 of the box shows.
      "<ofd:PathObject Boundary=\"10 20 6 4\" Fill=\"true\" Stroke=\"false\" FillColor=\"255 128 0\" "
      "AbbreviatedData=\"M 0 0 L 6 0 L 6 4 L 0 4 C\"><ofd:Clips><ofd:Clip><ofd:Area><ofd:Path "
      "AbbreviatedData=\"M 0 0 L 2 0 L 2 4 L 0 4 C\"/></ofd:Area></ofd:Clip></ofd:Clips></ofd:PathObject>"
      "</ofd:Layer>"
      // Layer 6 is hidden by its attribute, layer 7 shows by default.
      "<ofd:Layer ID=\"6\" Visible=\"false\">" + box(0, 20, 5, 5, "255 0 0") + "</ofd:Layer>"
      "<ofd:Layer ID=\"7\">" + box(5, 20, 5, 5, "255 255 0") + "</ofd:Layer>"
      "</ofd:Content></ofd:Page>";
  const std::string document =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox></ofd:PageArea>"
      "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
      // The foreground template comes first in the document, yet draws last.
      "<ofd:TemplatePage ID=\"51\" BaseLoc=\"Tpls/Fg/Content.xml\" ZOrder=\"Foreground\"/>"
      "<ofd:TemplatePage ID=\"50\" BaseLoc=\"Tpls/Bg/Content.xml\" ZOrder=\"Background\"/>"
      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>";
  // The media names and the declared format do not match the content: mask.bin and the black.dat
  // declared as GIF both hold PNG data, so decoding has to go by the bytes. BaseLoc has no
  // trailing slash here, yet the files are found under Res/.
  const std::string res =
      ns("<ofd:Res") + " BaseLoc=\"Res\"><ofd:MultiMedias>"
      "<ofd:MultiMedia ID=\"80\" Type=\"Image\"><ofd:MediaFile>rb.png</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"81\" Type=\"Image\"><ofd:MediaFile>mask.bin</ofd:MediaFile></ofd:MultiMedia>"
      "<ofd:MultiMedia ID=\"82\" Type=\"Image\" Format=\"GIF\"><ofd:MediaFile>black.dat</ofd:MediaFile></ofd:MultiMedia>"
      "</ofd:MultiMedias><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"70\" Width=\"2\" Height=\"2\">"
      "<ofd:Content>" + box(0, 0, 2, 2, "255 0 255") +
      // The unit draws itself again: that stops at the repeat.
      "<ofd:CompositeObject Boundary=\"1 1 2 2\" ResourceID=\"70\"/></ofd:Content>"
      "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>";
  // This grey covers the whole page, so a probe that finds it knows that nothing was drawn above
  // it.
  const std::string background = ns("<ofd:Page") + "><ofd:Content><ofd:Layer>" + box(0, 0, 40, 30, "200") +
                                 "</ofd:Layer></ofd:Content></ofd:Page>";
  // The green square overlaps the right end of the body's blue one, so the pixel there tells which
  // of the two was drawn last.
  const std::string foreground = ns("<ofd:Page") + "><ofd:Content><ofd:Layer>" + box(36, 0, 4, 4, "0 255 0") +
                                 "</ofd:Layer></ofd:Content></ofd:Page>";
  // File paths are relative to the Annots folder. The second entry belongs to page ID 9, which the
  // document does not have, so its annotation must not appear on page 1.
  const std::string index = ns("<ofd:Annotations") +
                            "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot_0.xml</ofd:FileLoc></ofd:Page>"
                            "<ofd:Page PageID=\"9\"><ofd:FileLoc>Page_0/Other.xml</ofd:FileLoc></ofd:Page>"
                            "</ofd:Annotations>";
  // The first square starts at 0 0 and reaches its place only through the Boundary of its
  // Appearance. The second annotation is a watermark whose remark and parameter speak of a
  // download count, and the walk is expected to leave it out.
  const std::string annot =
      ns("<ofd:PageAnnot") + "><ofd:Annot Type=\"Stamp\"><ofd:Appearance Boundary=\"0 26 4 4\">" +
      box(0, 0, 4, 4, "0 255 255") +
      "</ofd:Appearance></ofd:Annot><ofd:Annot Type=\"WATERMARK\"><ofd:Remark>下载</ofd:Remark><ofd:Parameters>"
      "<ofd:Parameter>次数 3</ofd:Parameter></ofd:Parameters><ofd:Appearance Boundary=\"6 26 4 4\">" +
      box(0, 0, 4, 4, "0 0 0") + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  // The black square would cover (13, 27) if annotations were not matched to their page.
  const std::string other = ns("<ofd:PageAnnot") + "><ofd:Annot><ofd:Appearance>" + box(12, 26, 4, 4, "0 0 0") +
                            "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  return {text_part("OFD.xml", ofd_xml()),
          text_part("Doc_0/Document.xml", document),
          text_part("Doc_0/PublicRes.xml", res),
          text_part("Doc_0/Pages/Page_0/Content.xml", page),
          text_part("Doc_0/Tpls/Bg/Content.xml", background),
          text_part("Doc_0/Tpls/Fg/Content.xml", foreground),
          text_part("Doc_0/Annots/Annotations.xml", index),
          text_part("Doc_0/Annots/Page_0/Annot_0.xml", annot),
          text_part("Doc_0/Annots/Page_0/Other.xml", other),
          {"Doc_0/Res/rb.png", png_of({255, 0, 0, 255, 0, 0, 255, 255}, 2, 1)},
          {"Doc_0/Res/mask.bin", png_of({255, 255, 255, 255, 0, 0, 0, 255}, 2, 1)},
          {"Doc_0/Res/black.dat", png_of({0, 0, 0, 255}, 1, 1)}};
}

using Px = std::array<int, 4>;

// Pixels are stored row by row with four bytes each. On a canvas 40 wide, (37, 1) starts at byte
// (1 × 40 + 37) × 4 = 308. The coordinates must lie inside the canvas.
Px at(const Pixmap& c, int x, int y) {
  const std::size_t i = (std::size_t(y) * c.width + std::size_t(x)) * 4;
  return {c.rgba[i], c.rgba[i + 1], c.rgba[i + 2], c.rgba[i + 3]};
}

::testing::AssertionResult near(const Px& got, const Px& want, int tol = 3) {
  // Alpha is compared like the colour channels. The default tolerance of 3 leaves room for
  // rounding in blending and edge smoothing.
  for (int i = 0; i < 4; ++i)
    if (std::abs(got[i] - want[i]) > tol)
      return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << ")";
  return ::testing::AssertionSuccess();
}

constexpr Px kGrey{200, 200, 200, 255};

TEST(RenderWalk, GeneratedPageHasTheExpectedPixels) {
  const OfdPackage pkg = package_of(sample_parts());
  RenderOptions options;
  options.scale = 1;
  // Both overrides contradict the file: layer 6 is hidden by its attribute, and layer 7 would show
  // by default.
  options.layer_visibility = {{6, true}, {7, false}};
  auto target = render_page_pixmap(pkg, 0, 0, options);
  ASSERT_TRUE(target.has_value()) << target.error();
  ASSERT_EQ(target->width(), 40u);
  ASSERT_EQ(target->height(), 30u);
  const Pixmap c = target->canvas();
  // At scale 1 a pixel covers one square millimetre, so probes can be read as page coordinates.
  // The 2 × 2 unit doubled at (0, 12) ends at x = 4, so x = 3 is inside and x = 5 outside. Black
  // at alpha 128 over grey leaves 200 × (1 − 128/255), about 100.
  struct Probe {
    const char* what;
    int x, y;
    Px want;
  } probes[] = {
      {"background template behind everything", 20, 28, kGrey},
      {"body layer over the background", 32, 8, {0, 0, 255, 255}},
      {"foreground template over the body, though listed first", 37, 1, {0, 255, 0, 255}},
      {"arc circle centre", 15, 10, {0, 0, 0, 255}},
      {"arc circle near its right rim", 18, 10, {0, 0, 0, 255}},
      {"outside the circle's corner", 10, 5, kGrey},
      {"masked image keeps its red half", 21, 1, {255, 0, 0, 255}},
      {"masked image loses its blue half", 23, 1, kGrey},
      {"image at alpha 128 over grey", 26, 1, {100, 100, 100, 255}},
      {"composite content doubled at (0, 12)", 3, 15, {255, 0, 255, 255}},
      {"nothing beyond the doubled unit", 5, 15, kGrey},
      {"pattern cell square", 30, 12, {0, 0, 0, 255}},
      {"pattern cell gap", 31, 12, kGrey},
      {"pattern repeats", 34, 16, {0, 0, 0, 255}},
      {"clipped fill inside its clip", 11, 21, {255, 128, 0, 255}},
      {"clipped fill outside its clip", 14, 21, kGrey},
      {"hidden layer shown by its override", 2, 22, {255, 0, 0, 255}},
      {"shown layer hidden by its override", 7, 22, kGrey},
      {"annotation appearance moved by its Boundary", 1, 27, {0, 255, 255, 255}},
      {"download-count watermark left out", 7, 27, kGrey},
      {"annotation of another page left out", 13, 27, kGrey},
  };
  for (const auto& p : probes) EXPECT_TRUE(near(at(c, p.x, p.y), p.want)) << p.what;

  auto png = render_page_png(pkg, 0, 0, options);
  ASSERT_TRUE(png.has_value());
  auto back = decode_raster_image(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 40u);
  // This is the green byte at (37, 1), inside the foreground square. It would be 200 on the
  // background and 0 on the blue square below, so 255 also shows that rows and columns survive
  // encoding.
  EXPECT_EQ(back->pixels[(1 * 40 + 37) * 4 + 1], 255) << "the PNG holds the canvas";
}

TEST(RenderWalk, AnnotationsAreOptionalAndTransparencyShows) {
  const OfdPackage pkg = package_of(sample_parts());
  RenderOptions options;
  options.scale = 1;
  options.draw_annotations = false;
  auto target = render_page_pixmap(pkg, 0, 0, options);
  ASSERT_TRUE(target.has_value());
  // With annotations on, the stamp's cyan is at this pixel.
  EXPECT_TRUE(near(at(target->canvas(), 1, 27), kGrey));
  // An empty page: opaque white, or fully transparent when asked.
  const OfdPackage empty = package_of(
      {text_part("OFD.xml", ofd_xml()),
       text_part("Doc_0/Document.xml", ns("<ofd:Document") + "><ofd:CommonData/><ofd:Pages><ofd:Page ID=\"1\" "
                                           "BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>"),
       text_part("Doc_0/P.xml", ns("<ofd:Page") + "/>")});
  for (bool transparent : {false, true}) {
    RenderOptions o;
    o.transparent = transparent;
    auto t = render_page_pixmap(empty, 0, 0, o);
    ASSERT_TRUE(t.has_value());
    // No scale is set here, so the size also fixes the default scale.
    EXPECT_EQ(t->width(), 794u) << "A4 at 96 dpi";
    EXPECT_EQ(t->height(), 1123u);
    // Transparent means zero in the colour channels as well as in alpha.
    EXPECT_EQ(at(t->canvas(), 400, 500), transparent ? (Px{0, 0, 0, 0}) : (Px{255, 255, 255, 255}));
  }
}

// A template whose content is written inline in its entry is drawn from
// that content, and its BaseLoc file (here a red square) is not; a
// template by BaseLoc alone still draws its file.
TEST(RenderWalk, InlineTemplateContentIsDrawnInsteadOfItsFile) {
  const std::string document =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:MaxUnitID>60</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox></ofd:PageArea>"
      "<ofd:TemplatePage ID=\"50\" BaseLoc=\"Tpls/Red.xml\"><ofd:PageBlock ID=\"52\">" +
      box(5, 5, 10, 10, "0 0 0") +
      "</ofd:PageBlock></ofd:TemplatePage>"
      "<ofd:TemplatePage ID=\"51\" ZOrder=\"Foreground\" BaseLoc=\"Tpls/Green.xml\"/>"
      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>";
  const std::string page = ns("<ofd:Page") + "><ofd:Template TemplateID=\"50\"/><ofd:Template TemplateID=\"51\"/></ofd:Page>";
  // Template files made here fill the right half of the page, x from 20 to 40, and so stay clear
  // of the inline square, which spans 5 to 15 both ways.
  auto file_of = [](const char* color) {
    return ns("<ofd:Page") + "><ofd:Content><ofd:Layer>" + box(20, 0, 20, 30, color) + "</ofd:Layer></ofd:Content></ofd:Page>";
  };
  const OfdPackage pkg = package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                                     text_part("Doc_0/P.xml", page), text_part("Doc_0/Tpls/Red.xml", file_of("255 0 0")),
                                     text_part("Doc_0/Tpls/Green.xml", file_of("0 255 0"))});
  RenderOptions options;
  options.scale = 1;
  auto target = render_page_pixmap(pkg, 0, 0, options);
  ASSERT_TRUE(target.has_value()) << target.error();
  const Pixmap c = target->canvas();
  EXPECT_TRUE(near(at(c, 10, 10), {0, 0, 0, 255})) << "inline square";
  // This page has no background template, so a pixel that nothing covers shows the opaque white of
  // the canvas.
  EXPECT_TRUE(near(at(c, 2, 2), {255, 255, 255, 255})) << "outside the square";
  EXPECT_TRUE(near(at(c, 30, 20), {0, 255, 0, 255})) << "template by BaseLoc; the inline one's file not drawn";
}

// Logs every call: "save", "restore", "clip", "fill", "stroke", "image", "glyphs".
class RecordingTarget final : public RenderTarget {
 public:
  std::vector<std::string> calls;
  // These are addresses and not copies, so they may be followed after the render only while
  // something else, such as a cache held by the options, keeps the images alive.
  std::vector<const ImageData*> images;
  void save_state() override { calls.push_back("save"); }
  void restore_state() override { calls.push_back("restore"); }
  void clip_path(const PathGeometry&) override { calls.push_back("clip"); }
  void fill_path(const PathGeometry&, const Paint&) override { calls.push_back("fill"); }
  void stroke_path(const PathGeometry&, const Paint&, const StrokeStyle&) override { calls.push_back("stroke"); }
  void draw_image(const ImageData& image, const StBox&, std::optional<std::span<const std::uint8_t>> source,
                  const std::optional<CtMatrix>&) override {
    // The log keeps apart images that arrive with their encoded source bytes and images that come
    // as pixels alone.
    calls.push_back(source ? "image+source" : "image");
    images.push_back(&image);
  }
  bool draw_glyph_run(const GlyphRun&) override {
    calls.push_back("glyphs");
    // Returning false declines the run, which leaves the walk to draw the glyphs as outlines.
    return false;
  }
};

TEST(RenderWalk, RecordingTargetSeesTheCallOrder) {
  // The package is the same as in the pixel test, but no layer overrides are set, so layer 6 stays
  // hidden and layer 7 is drawn.
  const OfdPackage pkg = package_of(sample_parts());
  RecordingTarget rec;
  RenderOptions options;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, rec).has_value());
  // Each object is enclosed in its own save and restore, so its clip or transform cannot reach the
  // next one. The unit's reference to itself leaves no calls at all: the composite holds just the
  // one nested group of its square.
  const std::vector<std::string> want = {
      "save", "fill", "restore",                 // background template
      "save", "fill", "restore",                 // body square
      "save", "fill", "restore",                 // arc circle
      "save", "image", "restore",                // masked image: derived, no source bytes
      "save", "image", "restore",                // alpha image: derived
      "save", "save", "fill", "restore", "restore",  // composite and its content
      "save", "fill", "restore",                 // pattern fill (the tile is drawn elsewhere)
      "save", "clip", "fill", "restore",         // clipped fill
      "save", "fill", "restore",                 // layer 7 (layer 6 hidden)
      "save", "fill", "restore",                 // foreground template
      "save", "fill", "restore",                 // annotation appearance
  };
  EXPECT_EQ(rec.calls, want);
  // The balance is checked at every step as well as at the end, because a restore that comes
  // before its save would still add up to zero.
  int depth = 0;
  for (const auto& c : rec.calls) {
    depth += c == "save" ? 1 : c == "restore" ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);

  // A fresh target shows that the page index is checked before anything reaches the surface.
  RecordingTarget none;
  auto out_of_range = render_page_to_target(pkg, 0, 1, options, none);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error(), "页索引 1 不存在");
  EXPECT_TRUE(none.calls.empty());
}

// The sample package with its page reduced to one unchanged image.
OfdPackage one_image_package() {
  std::vector<Part> parts = sample_parts();
  // An alpha of 0.9995 is a fraction just below opaque. The image still arrives with its source
  // bytes, so a value this close to 1 counts as unchanged, unlike the alpha of 128 in the sample
  // page.
  const std::string page = ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer><ofd:ImageObject Boundary=\"0 0 4 2\" ResourceID=\"80\" "
                           "Alpha=\"0.9995\"/></ofd:Layer></ofd:Content></ofd:Page>";
  // Only the page part is replaced; resources, templates and annotations stay in the package. The
  // page no longer refers to the templates, but the annotations would still draw, so callers
  // switch them off.
  for (auto& p : parts)
    if (p.first == "Doc_0/Pages/Page_0/Content.xml") p = text_part(p.first, page);
  return package_of(parts);
}

// Units 1..levels, each drawing the next four times; the last a 1 mm
// square. The page draws unit 1 once.
OfdPackage fan_out_package(int levels) {
  // The number of squares is 4 to the power levels − 1: three levels give 16, ten levels 262144. A
  // small file thus asks for a very large amount of drawing.
  std::string units;
  for (int k = 1; k <= levels; ++k) {
    std::string content;
    // The last unit holds a plain square and no further reference, so the chain ends without
    // relying on the check for repeats.
    if (k == levels) {
      content = box(0, 0, 1, 1, "0 0 0");
    } else {
      // The copies are shifted by 1 mm each, and all refer to the unit with the next ID.
      for (int j = 0; j < 4; ++j)
        content += "<ofd:CompositeObject Boundary=\"" + std::to_string(j) + " 0 10 10\" ResourceID=\"" +
                   std::to_string(k + 1) + "\"/>";
    }
    units += "<ofd:CompositeGraphicUnit ID=\"" + std::to_string(k) + "\" Width=\"10\" Height=\"10\"><ofd:Content>" +
             content + "</ofd:Content></ofd:CompositeGraphicUnit>";
  }
  const std::string document =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox>"
      "</ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
      "BaseLoc=\"P.xml\"/></ofd:Pages></ofd:Document>";
  return package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                     text_part("Doc_0/PublicRes.xml", ns("<ofd:Res") + "><ofd:CompositeGraphicUnits>" + units +
                                                           "</ofd:CompositeGraphicUnits></ofd:Res>"),
                     text_part("Doc_0/P.xml", ns("<ofd:Page") + "><ofd:Content><ofd:Layer><ofd:CompositeObject "
                                                                "Boundary=\"0 0 40 30\" ResourceID=\"1\"/>"
                                                                "</ofd:Layer></ofd:Content></ofd:Page>")});
}

// Counts fills, and draws nothing.
class FillCounter final : public RenderTarget {
 public:
  // Counts the squares that were really drawn. Inner units hold nothing but composites, so they
  // add nothing here.
  std::size_t fills = 0;
  void save_state() override {}
  void restore_state() override {}
  void clip_path(const PathGeometry&) override {}
  void fill_path(const PathGeometry&, const Paint&) override { ++fills; }
  void stroke_path(const PathGeometry&, const Paint&, const StrokeStyle&) override {}
  void draw_image(const ImageData&, const StBox&, std::optional<std::span<const std::uint8_t>>,
                  const std::optional<CtMatrix>&) override {}
  bool draw_glyph_run(const GlyphRun&) override { return false; }
};

// Composites that fan out are drawn up to the page's budget and no
// further, with one warning naming the page; a small fan-out draws whole.
TEST(RenderWalk, CompositeFanOutStopsAtTheDrawBudget) {
  // Three levels need 1 + 4 + 16 = 21 composite draws, far below the budget. Ten levels need
  // 349525, which is more than the 100000 named in the warning.
  struct Case {
    int levels;
    bool cut;
  } cases[] = {{3, false}, {10, true}};
  for (const Case& c : cases) {
    const OfdPackage pkg = fan_out_package(c.levels);
    FillCounter counter;
    RenderOptions options;
    // The walk reports through this shared list, so the caller has to create it before rendering
    // and can read it afterwards.
    options.warnings = std::make_shared<std::vector<std::string>>();
    // Running out of budget is not a failure: the call succeeds, and the remaining composite
    // content is skipped.
    ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, counter).has_value());
    const std::size_t fills = counter.fills;
    if (c.cut) {
      // The fills stay below the budget because inner units use up part of it without filling. The
      // lower bound catches a walk that gives up much too early.
      EXPECT_LT(fills, kCompositeDrawBudget) << c.levels;
      EXPECT_GT(fills, kCompositeDrawBudget / 8) << c.levels;
      // Comparing the whole list proves that the warning comes once and not for each skipped
      // object. It counts pages from 1, so page index 0 is named as page 1.
      EXPECT_EQ(*options.warnings,
                std::vector<std::string>{"第 1 页的组合对象绘制超过 100000 个，其余组合内容已跳过"});
    } else {
      EXPECT_EQ(fills, 16u);
      EXPECT_TRUE(options.warnings->empty());
    }
  }
}

// The counterpart of the sample page, where the mask and the alpha change the pixels and the
// encoded bytes can no longer stand for the image.
TEST(RenderWalk, UnchangedImagesHandOverTheirSourceBytes) {
  const OfdPackage pkg = one_image_package();
  RecordingTarget rec;
  RenderOptions options;
  options.draw_annotations = false;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, rec).has_value());
  EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "image+source"), rec.calls.end());
}

TEST(RenderWalk, ImageCacheOfTheOptionsDecodesAnImageOncePerJob) {
  const OfdPackage pkg = one_image_package();
  RenderOptions options;
  options.draw_annotations = false;
  // The options share ownership of the cache, so it outlives each render and serves both calls
  // below.
  options.image_cache = std::make_shared<DecodedImageCache>();
  RecordingTarget first, second;
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, first).has_value());
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, second).has_value());
  ASSERT_EQ(first.images.size(), 1u);
  ASSERT_EQ(second.images.size(), 1u);
  // Equal addresses mean that the second render was handed the very image the first one decoded.
  // The cache keeps it alive, which is also why it can still be read here.
  EXPECT_EQ(first.images[0], second.images[0]);
  // The cache counts decoded pixels and not the size of the encoded file: 2 × 1 pixels of four
  // bytes make 8, stored once although two renders used them.
  EXPECT_EQ(options.image_cache->bytes(), first.images[0]->pixels.size());
}

// Annotations in the older layout (an index entry and a part rooted
// Annot per annotation, objects in page coordinates) draw exactly as the
// standard layout the package writer turns them into: the same pixels.
TEST(RenderWalk, AnnotationsDrawAlikeInBothLayouts) {
  const std::string document =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData>"
      "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>";
  const std::string page = ns("<ofd:Page") + "><ofd:Content><ofd:Layer ID=\"2\">" + box(0, 0, 40, 30, "200") +
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  // In this layout each entry names its page through PageRef and its own part through File, where
  // the standard layout has one Page entry that points to a file of annotations.
  const std::string index = ns("<ofd:Annotations") +
                            "><ofd:Annot ID=\"10\" Type=\"Stamp\" PageRef=\"1\" File=\"Annot_10/Annot.xml\"/>"
                            "<ofd:Annot ID=\"11\" Type=\"Path\" PageRef=\"1\" File=\"Annot_11/Annot.xml\"/>"
                            "</ofd:Annotations>";
  // One object away from the origin; two objects, the second beside the first.
  const std::string one = ns("<ofd:Annot") + "><ofd:PageBlock>" + box(3.5, 4, 6, 5, "255 0 0") +
                          "</ofd:PageBlock></ofd:Annot>";
  // The second annotation spreads three objects over two blocks, so the conversion has to keep
  // their positions relative to each other and not just move a single box.
  const std::string two = ns("<ofd:Annot") + "><ofd:PageBlock>" + box(20, 10, 5, 5, "0 0 255") +
                          box(28, 18.5, 6, 6, "0 128 0") + "</ofd:PageBlock><ofd:PageBlock>" +
                          box(22, 2, 3, 3, "0 0 0") + "</ofd:PageBlock></ofd:Annot>";
  const OfdPackage older = package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                                       text_part("Doc_0/Pages/Page_0/Content.xml", page),
                                       text_part("Doc_0/Annots/Annotations.xml", index),
                                       text_part("Doc_0/Annots/Annot_10/Annot.xml", one),
                                       text_part("Doc_0/Annots/Annot_11/Annot.xml", two)});
  // The writer does the conversion, and reading the bytes back gives a package in the standard
  // layout. Both packages then go through the same renderer.
  auto bytes = write_package(older);
  ASSERT_TRUE(bytes.has_value());
  auto standard = read_package(*bytes);
  ASSERT_TRUE(standard.has_value());
  ASSERT_TRUE(standard->documents[0].annotations.has_value());
  EXPECT_EQ(standard->documents[0].annotations->size(), 1u) << "one Page entry";
  RenderOptions options;
  // At scale 2 the half millimetres land on whole pixels: 3.5 becomes 7 and 18.5 becomes 37.
  options.scale = 2;
  auto a = render_page_pixmap(older, 0, 0, options);
  auto b = render_page_pixmap(*standard, 0, 0, options);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The comparison is exact, with no tolerance, so an offset that moves an edge by a fraction of a
  // pixel would show.
  EXPECT_TRUE(a->canvas().rgba == b->canvas().rgba);
  // Two pages that both lost their annotations would also be equal, so these probes make sure that
  // something was drawn. Pixel (10, 10) is 5 mm, 5 mm, inside the red square, and (60, 40) is 30
  // mm, 20 mm, inside the green one.
  EXPECT_TRUE(near(at(b->canvas(), 10, 10), {255, 0, 0, 255})) << "the annotations are drawn";
  EXPECT_TRUE(near(at(b->canvas(), 60, 40), {0, 128, 0, 255}));
}

}  // namespace
}  // namespace ofd::render::render_walk_test
