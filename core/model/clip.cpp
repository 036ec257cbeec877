// Clip areas. The Area form carries a transform and a boundary; the short
// Gpts form (and the Clip's own text) only a path, so a clip with either of
// the two is written as an Area (without CTM when it has none). A malformed transform or
// boundary inside an Area is dropped rather than failing the page: both are
// optional refinements of a clip whose path alone is usable.
#include "core/model/clip.h"

#include <utility>

#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/path_data_format.h"
#include "base/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;

bool parse_lenient_bool(std::string_view text) {
  std::string_view t = base::trim_unicode_space(text);
  if (t.size() == 1) return t != "0";
  if (t.size() == 5) {
    constexpr std::string_view kFalse = "false";
    for (std::size_t i = 0; i < 5; ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kFalse[i]) return true;
    }
    return false;
  }
  return true;
}

OfdResult<Clip> parse_clip(const XmlElement& element) {
  Clip clip;
  const XmlElement* area = find_child(element, "Area");
  if (area && !area->children.empty()) {
    if (const XmlElement* path = find_child(*area, "Path")) {
      if (auto ctm = attr_text(*area, "CTM")) {
        if (auto m = parse_matrix(*ctm)) clip.ctm = *m;
      }
      std::string_view data;
      if (auto attr = attr_text(*path, "AbbreviatedData")) {
        data = *attr;
      } else if (auto text = child_text(*path, "AbbreviatedData")) {
        data = *text;
      }
      auto cmds = parse_path_data(data);
      if (!cmds) return ofd_fail(std::move(cmds.error()));
      clip.cmds = std::move(*cmds);
      if (auto boundary = attr_text(*path, "Boundary")) {
        if (auto box = parse_box(*boundary)) clip.boundary = *box;
      }
      for (auto [name, slot] : {std::pair{"Fill", &clip.fill}, {"Stroke", &clip.stroke}}) {
        auto flag = attr_text(*path, name);
        if (flag == "true") *slot = true;
        if (flag == "false") *slot = false;
      }
      return clip;
    }
  }
  std::string_view data;
  if (auto gpts = child_text(element, "Gpts")) {
    data = *gpts;
  } else {
    data = base::trim_unicode_space(element.text);
  }
  auto cmds = parse_path_data(data);
  if (!cmds) return ofd_fail(std::move(cmds.error()));
  clip.cmds = std::move(*cmds);
  return clip;
}

XmlElement write_clip(const Clip& clip) {
  XmlElement element = element_named("Clip");
  if (clip_needs_area(clip)) {
    XmlElement area = element_named("Area");
    if (clip.ctm) {
      const CtMatrix& m = *clip.ctm;
      set_attr(area, "CTM", format_matrix(m.a, m.b, m.c, m.d, m.e, m.f));
    }
    XmlElement path = element_named("Path");
    if (clip.boundary) {
      const StBox& b = *clip.boundary;
      set_attr(path, "Boundary", format_box(b.x, b.y, b.w, b.h));
    }
    if (clip.stroke) set_attr_bool(path, "Stroke", *clip.stroke);
    if (clip.fill) set_attr_bool(path, "Fill", *clip.fill);
    XmlElement data = element_named("AbbreviatedData");
    data.text = format_path_data(clip.cmds);
    path.children.push_back(std::move(data));
    area.children.push_back(std::move(path));
    element.children.push_back(std::move(area));
  } else {
    XmlElement gpts = element_named("Gpts");
    gpts.text = format_path_data(clip.cmds);
    element.children.push_back(std::move(gpts));
  }
  return element;
}

}  // namespace ofd
