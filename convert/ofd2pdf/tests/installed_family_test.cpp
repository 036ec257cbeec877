// Fonts a document names but does not embed, as Windows producers write
// them (宋体, SimSun, 楷体, KaiTi, 黑体, Times New Roman, Arial, Courier New):
// each is drawn, in the page walk the preview runs and in the PDF, with the
// installed face of its kind (the Song, Kai and Hei collections, the
// metric-compatible Latin twins; the bold one where the resource says
// Bold), not with one fallback face for all; 仿宋, of which no file is
// installed, keeps the fallback font. The PDF embeds each face once, as a
// subset, never a whole collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/tests/pdf_readback.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "fonts/sfnt/name.h"
#include "pdf/cmap/cmap_parser.h"
#include "render/font/loaded_font.h"
#include "render/tests/glyph_font_recorder.h"
#include "render/walk/render_page.h"

namespace ofd::ofd2pdf::installed_family_test {
namespace {

using testing::ReadBack;

struct FamilyRow {
  const char* requested;   // FontName and FamilyName of the resource
  bool bold;               // the resource's Bold
  const char* text;        // the line, its first character its own
  const char* file;        // the face's file, the row skipped without it; null: the fallback font
  const char* family;      // the face's family, as our font records give it
  const char* postscript;  // the face's PostScript name: the PDF font's BaseFont
};

constexpr const char* kUming = "/usr/share/fonts/truetype/arphic/uming.ttc";
constexpr const char* kUkai = "/usr/share/fonts/truetype/arphic/ukai.ttc";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

const std::vector<FamilyRow>& rows() {
  static const std::vector<FamilyRow> r = {
      {"宋体", false, "甲宋体文字", kUming, "ar pl uming cn", "UMingCN"},
      {"SimSun", false, "乙宋体文字", kUming, "ar pl uming cn", "UMingCN"},
      {"楷体", false, "丙楷体文字", kUkai, "ar pl ukai cn", "UKaiCN"},
      {"KaiTi", false, "丁楷体文字", kUkai, "ar pl ukai cn", "UKaiCN"},
      {"黑体", false, "戊黑体文字", kZenHei, "文泉驛正黑", "WenQuanYiZenHei"},
      {"Times New Roman", false, "Times line",
       "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", "liberation serif",
       "LiberationSerif"},
      {"Arial", false, "Arial line",
       "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "liberation sans",
       "LiberationSans"},
      {"Arial", true, "Bold Arial line",
       "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", "liberation sans",
       "LiberationSans-Bold"},
      {"Courier New", false, "Courier line",
       "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", "liberation mono",
       "LiberationMono"},
      // No installed file of the fangsong row: the fallback font draws it.
      {"仿宋", false, "己仿宋文字", nullptr, "", ""},
  };
  return r;
}

std::uint32_t first_char(const char* text) {
  std::size_t pos = 0;
  return base::decode_utf8(text, pos).code;
}

// One page, one text object per row in the row's font (IDs 11, 12, ...),
// no font embedded.
std::vector<std::uint8_t> family_lines_package() {
  constexpr const char* ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::string fonts;
  std::string lines;
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const FamilyRow& row = rows()[i];
    fonts += fmt::format("<ofd:Font ID=\"{}\" FontName=\"{}\" FamilyName=\"{}\"{}/>", 11 + i,
                         row.requested, row.requested, row.bold ? " Bold=\"true\"" : "");
    lines += fmt::format(
        "<ofd:TextObject ID=\"{}\" Boundary=\"10 {} 190 12\" Font=\"{}\" Size=\"6\">"
        "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" "
        "Y=\"8\">{}</ofd:TextCode></ofd:TextObject>",
        31 + i, 10 + 14 * i, 11 + i, row.text);
  }
  PartMap parts;
  auto put = [&](const std::string& path, const std::string& text) {
    put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  put("OFD.xml",
      fmt::format("<ofd:OFD {} Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody>"
                  "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>",
                  ns));
  put("Doc_0/Document.xml",
      fmt::format("<ofd:Document {}><ofd:CommonData><ofd:MaxUnitID>100</ofd:MaxUnitID>"
                  "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                  "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData>"
                  "<ofd:Pages><ofd:Page ID=\"1\" "
                  "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>",
                  ns));
  put("Doc_0/DocumentRes.xml",
      fmt::format("<ofd:Res {}><ofd:Fonts>{}</ofd:Fonts></ofd:Res>", ns, fonts));
  put("Doc_0/Pages/Page_0/Content.xml",
      fmt::format(
          "<ofd:Page {}><ofd:Content><ofd:Layer ID=\"30\">{}</ofd:Layer></ofd:Content></ofd:Page>",
          ns, lines));
  auto zip = write_zip_parts(parts);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// A Type0 font of the PDF: its BaseFont, the characters of its ToUnicode
// map and the first bytes of its program.
struct PdfFont {
  std::string base_font;
  std::set<std::uint32_t> chars;
  std::string program_start;
  std::size_t program_size = 0;
};

std::int32_t ref_number(const pdf::Primitive* p) {
  const pdf::PlainRef* r = p ? p->get_if<pdf::PlainRef>() : nullptr;
  return r ? static_cast<std::int32_t>(r->id) : 0;
}

std::vector<std::uint8_t> stream_bytes(const ReadBack& file, std::int32_t number) {
  const pdf::Dictionary info = file.dict(number);
  const pdf::Primitive* filter = info.get("Filter");
  return filter ? file.inflated(number) : file.stream_data(number);
}

std::vector<PdfFont> type0_fonts(const ReadBack& file) {
  std::vector<PdfFont> out;
  for (std::size_t n = 1; n < file.rows().size(); ++n) {
    if (!file.rows()[n].in_use) continue;
    const auto object = file.object(static_cast<std::int32_t>(n));
    const pdf::Dictionary* d = object ? object->get_if<pdf::Dictionary>() : nullptr;
    const pdf::Primitive* subtype = d ? d->get("Subtype") : nullptr;
    const pdf::Name* name = subtype ? subtype->get_if<pdf::Name>() : nullptr;
    if (!name || name->text() != "Type0") continue;
    PdfFont font;
    if (const pdf::Name* base = d->get("BaseFont")->get_if<pdf::Name>())
      font.base_font = std::string(base->text());
    const auto cmap =
        pdf::parse_to_unicode_cmap(stream_bytes(file, ref_number(d->get("ToUnicode"))));
    EXPECT_TRUE(cmap.has_value()) << font.base_font;
    if (cmap) {
      for (const auto& [code, text] : cmap->map) {
        std::size_t pos = 0;
        if (!text.empty()) font.chars.insert(base::decode_utf8(text, pos).code);
      }
    }
    const pdf::Array* descendants = d->get("DescendantFonts")->get_if<pdf::Array>();
    if (descendants && !descendants->empty()) {
      const pdf::Dictionary cid = file.dict(ref_number(&descendants->front()));
      const pdf::Dictionary descriptor = file.dict(ref_number(cid.get("FontDescriptor")));
      for (const char* key : {"FontFile2", "FontFile3"}) {
        if (const std::int32_t program = ref_number(descriptor.get(key))) {
          const std::vector<std::uint8_t> bytes = stream_bytes(file, program);
          font.program_size = bytes.size();
          font.program_start.assign(bytes.begin(),
                                    bytes.begin() + std::min<std::size_t>(4, bytes.size()));
        }
      }
    }
    out.push_back(std::move(font));
  }
  return out;
}

std::string without_subset_tag(const std::string& name, bool* tagged) {
  *tagged =
      name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
  return *tagged ? name.substr(7) : name;
}

// The PostScript name of a face (its first Unicode name ID 6), or "".
std::string postscript_name(const render::LoadedFont& font) {
  for (const fonts::NameRecord& record : font.face.name_records()) {
    if (record.name_id != 6) continue;
    if (auto text = fonts::decode_name_utf16(record)) return *text;
  }
  return "";
}

TEST(InstalledFamilies, PreviewAndPdfDrawEachNamedFamilyWithItsInstalledFace) {
  const std::vector<std::uint8_t> ofd = family_lines_package();
  const base::SharedBuffer fallback = fonts::load_fallback_font();
  const render::SharedFont fallback_face = fallback ? render::load_font(fallback, 0) : nullptr;

  // The page walk of the preview.
  auto package = read_package(ofd);
  ASSERT_TRUE(package.has_value());
  render_fixtures::GlyphFontRecorder recorder;
  render::RenderOptions preview;
  preview.fallback_font = fallback;
  ASSERT_TRUE(render::render_page_to_target(*package, 0, 0, preview, recorder).has_value());

  // The PDF.
  Ofd2PdfOptions options;
  options.fallback_font = fallback;
  auto converted = convert_ofd_to_pdf(ofd, options);
  ASSERT_TRUE(converted.has_value());
  const ReadBack file(converted->pdf);
  const std::vector<PdfFont> fonts = type0_fonts(file);
  ASSERT_FALSE(fonts.empty());

  std::size_t checked = 0;
  for (const FamilyRow& row : rows()) {
    SCOPED_TRACE(fmt::format("{}{}", row.requested, row.bold ? " bold" : ""));
    std::string family = row.family;
    std::string postscript = row.postscript;
    if (!row.file) {
      if (!fallback_face) {
        std::printf("skipped %s: no fallback font\n", row.requested);
        continue;
      }
      family = render::font_family_name(*fallback_face);
      postscript = postscript_name(*fallback_face);
    } else if (!std::filesystem::exists(row.file)) {
      std::printf("skipped %s: %s is not installed\n", row.requested, row.file);
      continue;
    }
    ++checked;
    const std::uint32_t ch = first_char(row.text);
    EXPECT_EQ(recorder.family_of(ch), family) << "the preview's face";
    const auto font =
        std::ranges::find_if(fonts, [&](const PdfFont& f) { return f.chars.contains(ch); });
    ASSERT_NE(font, fonts.end()) << "no PDF font draws the line";
    bool tagged = false;
    EXPECT_EQ(without_subset_tag(font->base_font, &tagged), postscript) << "the PDF's face";
    EXPECT_TRUE(tagged) << font->base_font << ": TrueType, embedded as a subset";
  }
  if (checked == 0) GTEST_SKIP() << "none of the faces is installed";

  // One program per face, each a font of its own, no system collection.
  for (const PdfFont& font : fonts) {
    SCOPED_TRACE(font.base_font);
    EXPECT_GT(font.program_size, 0u);
    EXPECT_NE(font.program_start, "ttcf");
  }
  std::set<std::string> faces;
  for (const PdfFont& font : fonts) {
    bool tagged = false;
    EXPECT_TRUE(faces.insert(without_subset_tag(font.base_font, &tagged)).second)
        << font.base_font << ": one face, one PDF font";
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::installed_family_test
