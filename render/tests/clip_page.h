// One generated A4 page for the clip tests of the renderer and of the PDF
// conversion: a text object whose CTM scales by 5 and moves by (300, 300),
// so that its 'A' (a 5 x 7 mm square of the embedded font "Squares", left
// edge at x = 100 mm, baseline at y = 60 mm) lies on the page while the
// object's CTM would carry a page-sized clip off it. The Clips element's
// TransFlag, or an Area CTM of its own, decides whether the clip follows
// that CTM.
#pragma once

#include <string>

#include "render/tests/ofd_fixture.h"
#include "render/tests/text_fixtures.h"

namespace clip_page {

// Where the glyph's ink lies, in page millimetres.
inline constexpr double kInkX = 102.5, kInkY = 57;

// `clips_attrs`: the attributes of the Clips element (e.g. TransFlag="false");
// `area_attrs`: those of its Area (e.g. a CTM of its own).
inline ofd::OfdPackage clipped_text_package(const std::string& clips_attrs, const std::string& area_attrs = "") {
  using namespace render_fixtures;
  text_fixtures::FontSpec spec{{{{U'A'}, 500}}, 1000, std::nullopt, "Squares"};
  const std::string page =
      ns("<ofd:Page") +
      "><ofd:Content><ofd:Layer ID=\"2\">"
      "<ofd:TextObject ID=\"3\" Boundary=\"0 0 210 297\" CTM=\"5 0 0 5 300 300\" Font=\"4\" Size=\"2\">"
      "<ofd:FillColor Value=\"0 0 0\"/><ofd:Clips " + clips_attrs + "><ofd:Clip><ofd:Area " + area_attrs +
      "><ofd:Path Boundary=\"0 0 210 297\"><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 L 0 297 C"
      "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
      "<ofd:TextCode X=\"-40\" Y=\"-48\">A</ofd:TextCode></ofd:TextObject>"
      "</ofd:Layer></ofd:Content></ofd:Page>";
  return embedded_font_page(page, 210, 297, text_fixtures::text_font(spec), "Squares");
}

}  // namespace clip_page
