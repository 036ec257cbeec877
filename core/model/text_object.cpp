// Text objects, text codes and their character-to-glyph mappings.
//
// Mappings stand at object level, each run of CGTransform elements just
// before the TextCode it maps (GB/T 33190 lists them in that sequence), so
// the text code element has no children and its text, trailing white space
// included, reads back as written. Mappings nested inside a TextCode, as
// earlier versions of this tool wrote them, are read too and follow the
// object-level ones. A text code's line breaks are layout of the XML file,
// not text, and are removed.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/model/detail/attr_into.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/page_object.h"
#include "base/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;

namespace {

std::string join_u64(const std::vector<std::uint64_t>& values) {
  std::string out;
  for (std::uint64_t v : values) {
    if (!out.empty()) out += ' ';
    out += format_u64(v);
  }
  return out;
}

// The code's mappings, then its Glyphs list as mappings of one glyph per
// character: a run of characters that no mapping of the code covers, up
// to the end of the list, becomes one mapping of as many glyphs. The
// standard has no Glyphs attribute; a reader that takes one glyph per
// character from the list and one that follows the mappings pick the same
// glyph for every character. Characters are counted as the layout counts
// them (a malformed sequence is one character). A list longer than the
// text stays as it is, in the attribute: glyphs past the last character
// name no character that a mapping could name, and the font step of the
// archive repair still counts them.
std::size_t character_count(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += base::decode_utf8(text, pos).size) ++characters;
  return characters;
}

bool glyphs_stay_attribute(const TextCode& code) {
  return code.glyphs && code.glyphs->size() > character_count(code.text);
}

std::vector<CgTransform> written_transforms(const TextCode& code) {
  if (!code.glyphs || code.glyphs->empty() || glyphs_stay_attribute(code)) return code.transforms;
  const std::size_t limit = code.glyphs->size();
  const auto covered = [&](std::size_t i) {
    for (const CgTransform& t : code.transforms) {
      const std::uint64_t given = t.code_count.value_or(1);
      const std::uint64_t count = given == 0 ? 1 : given;
      if (t.code_position <= i && i - t.code_position < count) return true;
    }
    return false;
  };
  std::vector<CgTransform> out = code.transforms;
  for (std::size_t i = 0; i < limit;) {
    if (covered(i)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < limit && !covered(end)) ++end;
    CgTransform t;
    t.code_position = i;
    if (end - i != 1) t.code_count = t.glyph_count = end - i;
    t.glyphs.assign(code.glyphs->begin() + static_cast<std::ptrdiff_t>(i),
                    code.glyphs->begin() + static_cast<std::ptrdiff_t>(end));
    out.push_back(std::move(t));
    i = end;
  }
  return out;
}

XmlElement text_code_element(const TextCode& code, bool nested_transforms) {
  XmlElement element = element_named("TextCode");
  // A fresh element: each attribute is appended, its value taken over.
  element.attributes.reserve(5);
  const auto add = [&element](std::string_view name, std::string value) {
    element.attributes.push_back({std::string(name), std::move(value)});
  };
  add("X", format_number(code.x));
  add("Y", format_number(code.y));
  if (glyphs_stay_attribute(code)) add("Glyphs", join_u64(*code.glyphs));
  if (code.delta_x) add("DeltaX", format_number_list(*code.delta_x));
  if (code.delta_y) add("DeltaY", format_number_list(*code.delta_y));
  if (nested_transforms) {
    for (const CgTransform& t : written_transforms(code)) element.children.push_back(write_cg_transform(t));
  }
  element.text = code.text;
  return element;
}

}  // namespace

OfdResult<CgTransform> parse_cg_transform(const XmlElement& element) {
  CgTransform t;
  auto position = attr_positive_int(element, "CodePosition");
  if (!position) return ofd_fail(std::move(position.error()));
  if (!*position) {
    return ofd_fail(
        ofd_error(OfdErrorKind::Xml, "元素 <{}> 缺少必填属性 '{}'", "CGTransform", "CodePosition"));
  }
  t.code_position = **position;
  auto count = attr_positive_int(element, "CodeCount");
  if (!count) return ofd_fail(std::move(count.error()));
  t.code_count = *count;
  auto glyph_count = attr_positive_int(element, "GlyphCount");
  if (!glyph_count) return ofd_fail(std::move(glyph_count.error()));
  t.glyph_count = *glyph_count;
  if (auto glyphs = child_text(element, "Glyphs")) {
    auto list = parse_unsigned_list(*glyphs);
    if (!list) {
      return ofd_fail(ofd_error(OfdErrorKind::Parse, "字形变换 Glyphs 含非法编号: '{}'", *glyphs));
    }
    t.glyphs = std::move(*list);
  }
  return t;
}

OfdResult<TextCode> parse_text_code(const XmlElement& element) {
  TextCode code;
  auto x = attr_number(element, "X");
  if (!x) return ofd_fail(std::move(x.error()));
  auto y = attr_number(element, "Y");
  if (!y) return ofd_fail(std::move(y.error()));
  code.x = x->value_or(0);
  code.y = y->value_or(0);
  if (auto glyphs = attr_text(element, "Glyphs")) {
    auto list = parse_unsigned_list(*glyphs);
    if (!list) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法字形序列: '{}'", *glyphs));
    code.glyphs = std::move(*list);
  }
  for (const XmlElement& child : element.children) {
    if (child.name != "CGTransform") continue;
    auto t = parse_cg_transform(child);
    if (!t) return ofd_fail(std::move(t.error()));
    code.transforms.push_back(std::move(*t));
  }
  // The text without its CR and LF bytes: as it is when it has none (two
  // searches of the whole text), else byte by byte.
  const std::string_view text = element.text;
  if (text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
    code.text.assign(text);
  } else {
    code.text.reserve(text.size());
    for (char c : text)
      if (c != '\r' && c != '\n') code.text += c;
  }
  if (auto dx = attr_text(element, "DeltaX")) code.delta_x = parse_delta_list(*dx);
  if (auto dy = attr_text(element, "DeltaY")) code.delta_y = parse_delta_list(*dy);
  return code;
}

OfdResult<TextObject> parse_text_object(const XmlElement& element) {
  auto props = parse_graphic_props(element);
  if (!props) return ofd_fail(std::move(props.error()));
  TextObject object;
  object.props = std::move(*props);
  std::vector<CgTransform> pending;  // object-level mappings for the next TextCode
  for (const XmlElement& child : element.children) {
    if (child.name == "CGTransform") {
      auto t = parse_cg_transform(child);
      if (!t) return ofd_fail(std::move(t.error()));
      pending.push_back(std::move(*t));
    } else if (child.name == "TextCode") {
      auto code = parse_text_code(child);
      if (!code) return ofd_fail(std::move(code.error()));
      if (!pending.empty()) {
        code->transforms.insert(code->transforms.begin(), pending.begin(), pending.end());
        pending.clear();
      }
      object.text_codes.push_back(std::move(*code));
    }
  }
  // Mappings after the last TextCode map nothing that follows them; they
  // go with the last text code rather than being dropped.
  if (!pending.empty() && !object.text_codes.empty()) {
    auto& last = object.text_codes.back().transforms;
    last.insert(last.end(), pending.begin(), pending.end());
  }
  if (auto font = attr_text(element, "Font")) object.font = parse_refid(*font);

  if (auto r = detail::number_attr_into(element, "Size", object.size); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::bool_attr_into(element, "Stroke", object.stroke); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::bool_attr_into(element, "Fill", object.fill); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::number_attr_into(element, "HScale", object.h_scale); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::number_attr_into(element, "VScale", object.v_scale); !r)
    return ofd_fail(std::move(r.error()));
  if (auto weight = attr_text(element, "Weight")) {
    auto value = detail::unsigned_from_token(*weight);
    if (!value || *value > std::numeric_limits<std::uint32_t>::max()) {
      return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法字重: '{}'", *weight));
    }
    object.weight = static_cast<std::uint32_t>(*value);
  }
  if (auto r = detail::bool_attr_into(element, "Italic", object.italic); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::u32_attr_into(element, "CharDirection", object.char_direction); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::u32_attr_into(element, "ReadDirection", object.read_direction); !r)
    return ofd_fail(std::move(r.error()));
  static constexpr std::string_view kAttributes[] = {
      "Font", "Size", "Stroke", "Fill", "HScale", "VScale", "Weight", "Italic",
      "CharDirection", "ReadDirection"};
  static constexpr std::string_view kChildren[] = {"CGTransform", "TextCode"};
  object.kept = keep_unknown_xml(element, {graphic_props_names(), {kAttributes, kChildren}});
  return object;
}

XmlElement write_cg_transform(const CgTransform& t) {
  XmlElement element = element_named("CGTransform");
  set_attr_u64(element, "CodePosition", t.code_position);
  if (t.code_count) set_attr_u64(element, "CodeCount", *t.code_count);
  if (t.glyph_count) set_attr_u64(element, "GlyphCount", *t.glyph_count);
  XmlElement glyphs = element_named("Glyphs");
  glyphs.text = join_u64(t.glyphs);
  element.children.push_back(std::move(glyphs));
  return element;
}

XmlElement write_text_code(const TextCode& code) {
  return text_code_element(code, true);
}

XmlElement write_text_object(const TextObject& object, std::size_t depth) {
  XmlElement element = element_named("TextObject");
  write_graphic_props(object.props, element, depth);
  if (object.font) set_attr_u64(element, "Font", *object.font);
  if (object.size) set_attr(element, "Size", format_number(*object.size));
  if (object.stroke) set_attr_bool(element, "Stroke", *object.stroke);
  if (object.fill) set_attr_bool(element, "Fill", *object.fill);
  if (object.h_scale) set_attr(element, "HScale", format_number(*object.h_scale));
  if (object.v_scale) set_attr(element, "VScale", format_number(*object.v_scale));
  if (object.weight) set_attr_u32(element, "Weight", *object.weight);
  if (object.italic) set_attr_bool(element, "Italic", *object.italic);
  if (object.char_direction) set_attr_u32(element, "CharDirection", *object.char_direction);
  if (object.read_direction) set_attr_u32(element, "ReadDirection", *object.read_direction);
  std::size_t children = element.children.size() + object.text_codes.size();
  for (const TextCode& code : object.text_codes) children += code.transforms.size();
  element.children.reserve(children);
  for (const TextCode& code : object.text_codes) {
    for (const CgTransform& t : written_transforms(code)) element.children.push_back(write_cg_transform(t));
    element.children.push_back(text_code_element(code, false));
  }
  restore_kept_xml(element, object.kept, depth);
  return element;
}

}  // namespace ofd
