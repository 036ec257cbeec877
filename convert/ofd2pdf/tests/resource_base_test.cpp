// Where a resource set's files lie, as the preview and the PDF show it: a
// BaseLoc that begins with "/" names its folder from the package root, a
// relative one lies below the resource file's folder, a trailing "/" changes
// neither, and a set without BaseLoc keeps its files beside it. Real
// e-invoices write BaseLoc="/Doc_0/Res"; read as relative, their QR code and
// seal vanished from both. The folder here is Pics, not Res, so no fallback
// of the font lookup can stand in for the rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/package/zip_package.h"
#include "render/tests/resource_base_page.h"
#include "testsupport/page_similarity.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::resource_base_test {
namespace {

using resource_base_page::DarkPixels;
using resource_base_page::SetKind;

constexpr float kScale = 4;  // pixels per millimetre: a picture is 48 × 48 pixels

struct Form {
  const char* what;
  std::optional<std::string> base_loc;
  // Where the files lie, for the document's sets (Doc_0/PublicRes.xml,
  // Doc_0/DocumentRes.xml) and for the page's (Doc_0/Pages/Page_0/PageRes.xml).
  const char* document_folder;
  const char* page_folder;
};

const Form kForms[] = {
    {"relative", "Pics", "Doc_0/Pics", "Doc_0/Pages/Page_0/Pics"},
    {"from the package root", "/Doc_0/Pics", "Doc_0/Pics", "Doc_0/Pics"},
    {"from the package root, trailing slash", "/Doc_0/Pics/", "Doc_0/Pics", "Doc_0/Pics"},
    {"relative, trailing slash", "Pics/", "Doc_0/Pics", "Doc_0/Pages/Page_0/Pics"},
    {"absent: beside the resource file", std::nullopt, "Doc_0", "Doc_0/Pages/Page_0"},
};

std::vector<std::uint8_t> package_bytes(SetKind kind, const Form& form) {
  PartMap map;
  for (const auto& [path, bytes] : resource_base_page::parts(
           kind, form.base_loc, kind == SetKind::Page ? form.page_folder : form.document_folder))
    put_part(map, path, bytes);
  auto zip = write_zip_parts(map);
  EXPECT_TRUE(zip.has_value());
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// The dark pixels of one picture of the page, held to those of the first
// form drawn the same way (the relative one, as it always drew: both
// squares nearly whole).
void expect_as_relative(const testsupport::GreyPicture& g, std::optional<DarkPixels>& relative,
                        const char* drawn_by) {
  const DarkPixels dark = resource_base_page::dark_pixels(g.v, g.w, g.h);
  if (!relative) {
    relative = dark;
    EXPECT_GT(dark.page_picture, 2000u) << drawn_by;
    EXPECT_GT(dark.appearance_picture, 2000u) << drawn_by;
  }
  EXPECT_EQ(dark, *relative) << drawn_by;
}

TEST(ResourceBase, PreviewAndPdfDrawBothPicturesInEveryForm) {
  const bool poppler = testsupport::program_on_path("pdftoppm");
  for (SetKind kind : {SetKind::Public, SetKind::Document, SetKind::Page}) {
    std::optional<DarkPixels> relative_preview, relative_pdf;
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(resource_base_page::set_name(kind)) + ", BaseLoc " + form.what);
      const std::vector<std::uint8_t> bytes = package_bytes(kind, form);
      auto package = read_package(bytes);
      ASSERT_TRUE(package.has_value()) << display_ofd_error(package.error());
      auto preview = testsupport::render_page_grey(*package, 0, 0, kScale);
      ASSERT_TRUE(preview.has_value()) << preview.error();
      expect_as_relative(*preview, relative_preview, "the preview");

      auto pdf = convert_ofd_to_pdf(bytes, {});
      ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
      EXPECT_EQ(pdf->warnings, std::vector<std::string>{});
      if (!poppler) continue;
      testsupport::ScratchDir dir;
      auto page = testsupport::pdftoppm_page(dir.write("page.pdf", pdf->pdf), 1, kScale);
      ASSERT_TRUE(page.has_value());
      expect_as_relative(*page, relative_pdf, "the PDF, drawn by pdftoppm");
    }
  }
  if (!poppler) GTEST_SKIP() << "pdftoppm is not installed: the PDF's pixels were not checked";
}

}  // namespace
}  // namespace ofd::ofd2pdf::resource_base_test
