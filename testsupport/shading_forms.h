// Axial and radial shadings in the forms producers write, with the
// attributes the model does not read (how the gradient extends, maps and
// repeats, a radial start radius, an eccentric focus), for the tests that
// rewrite a page and look for each of them in what was written.
//
// Each form is the content of a colour element; gradient_page_xml() puts
// every form on one page, one PathObject each (ID 10, 11, ...), and
// lost_gradient_attributes() compares the shading elements of two page
// trees in document order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_element.h"

namespace testsupport {

struct ShadingForm {
  const char* what;
  const char* color;    // "FillColor" or "StrokeColor"
  const char* content;  // the colour element's content
};

inline constexpr const char* kTwoStops =
    "<ofd:Segment Position=\"0\"><ofd:Color Value=\"255 0 0\"/></ofd:Segment>"
    "<ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/></ofd:Segment>";

inline const std::vector<ShadingForm>& shading_forms() {
  static const std::vector<ShadingForm> forms = {
      // The forms of the case files axial_repeat.ofd and radial_start.ofd.
      {"an axial gradient repeated every 20 units", "FillColor",
       "<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"100 0\" MapType=\"Repeat\" MapUnit=\"20\">"},
      {"a radial gradient from a start circle", "FillColor",
       "<ofd:RadialShd StartPoint=\"50 50\" EndPoint=\"50 50\" StartRadius=\"20\" EndRadius=\"40\">"},
      {"an axial gradient extended both ways and reflected", "FillColor",
       "<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"10 10\" Extend=\"3\" MapType=\"Reflect\" MapUnit=\"5\">"},
      {"an axial gradient that does not extend", "StrokeColor",
       "<ofd:AxialShd MapType=\"Direct\" Extend=\"0\" StartPoint=\"1 2\" EndPoint=\"3 4\">"},
      {"a radial gradient with an eccentric, turned focus", "FillColor",
       "<ofd:RadialShd StartPoint=\"5 5\" EndPoint=\"8 8\" StartRadius=\"1.5\" EndRadius=\"9\" "
       "Eccentricity=\"0.5\" Angle=\"30\" Extend=\"1\">"},
      {"a radial gradient repeated and extended at its end", "StrokeColor",
       "<ofd:RadialShd StartPoint=\"0 0\" EndPoint=\"0 0\" EndRadius=\"30\" MapType=\"Repeat\" MapUnit=\"10\" "
       "Extend=\"2\">"},
      {"the older element name of an axial gradient", "FillColor",
       "<ofd:AxialColor StartPoint=\"0 0\" EndPoint=\"0 10\" Extend=\"1\" MapType=\"Direct\">"},
      {"a radial gradient in the Center and Radius form", "FillColor",
       "<ofd:RadialShd Center=\"4 4\" Radius=\"6\" StartRadius=\"2\" Extend=\"3\">"},
      {"an attribute of another producer", "FillColor",
       "<ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"5 0\" Spread=\"pad\" Extend=\"2\">"},
  };
  return forms;
}

// The closing tag of a form's shading element.
inline std::string shading_close(std::string_view content) {
  const std::size_t end = content.find_first_of(" >", 1);
  return "</" + std::string(content.substr(1, end - 1)) + ">";
}

// The objects of every form (IDs from 10), and one more whose fill is a
// pattern whose cell draws the first form, for a shading nested in a cell.
inline std::string gradient_objects() {
  std::string out;
  int id = 10;
  const std::string data = "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 C</ofd:AbbreviatedData>";
  auto object = [&](const ShadingForm& f) {
    return "<ofd:PathObject ID=\"" + std::to_string(id++) + "\" Boundary=\"0 0 100 100\"><ofd:" + f.color + ">" +
           f.content + kTwoStops + shading_close(f.content) + "</ofd:" + f.color + ">" + data + "</ofd:PathObject>";
  };
  for (const ShadingForm& f : shading_forms()) out += object(f);
  const std::string cell = object(shading_forms().front());
  out += "<ofd:PathObject ID=\"" + std::to_string(id++) +
         "\" Boundary=\"0 0 100 100\"><ofd:FillColor><ofd:Pattern Width=\"20\" Height=\"20\"><ofd:CellContent>" +
         cell + "</ofd:CellContent></ofd:Pattern></ofd:FillColor>" + data + "</ofd:PathObject>";
  return out;
}

// A page file holding gradient_objects() in one layer (ID 2).
inline std::string gradient_page_xml() {
  return "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer ID=\"2\">" +
         gradient_objects() + "</ofd:Layer></ofd:Content></ofd:Page>";
}

inline bool is_shading(const ofd::XmlElement& e) {
  return e.name == "AxialShd" || e.name == "RadialShd" || e.name == "AxialColor" || e.name == "RadialColor";
}

inline void collect_shadings(const ofd::XmlElement& e, std::vector<const ofd::XmlElement*>& out) {
  if (is_shading(e)) out.push_back(&e);
  for (const ofd::XmlElement& child : e.children) collect_shadings(child, out);
}

// Every attribute of a shading of `read` that the shading at the same
// place of `written` does not carry with the same value, as "what: name=value"
// (a missing shading counts as losing all). The Center and Radius of the
// short radial form are left out: they are written in the long form.
inline std::vector<std::string> lost_gradient_attributes(const ofd::XmlElement& read, const ofd::XmlElement& written) {
  std::vector<const ofd::XmlElement*> before, after;
  collect_shadings(read, before);
  collect_shadings(written, after);
  std::vector<std::string> lost;
  for (std::size_t i = 0; i < before.size(); ++i) {
    for (const ofd::XmlAttribute& a : before[i]->attributes) {
      if (a.name == "Center" || a.name == "Radius") continue;
      const auto value = i < after.size() ? ofd::attr_text(*after[i], a.name) : std::nullopt;
      if (value != a.value) lost.push_back("shading " + std::to_string(i) + ": " + a.name + "=" + a.value);
    }
  }
  return lost;
}

}  // namespace testsupport
