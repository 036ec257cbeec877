// Actions. Events are matched case-insensitively because producers write
// both "CLICK" and "Click"; every unknown event falls back to a click, the
// one event every viewer supports.
#include "core/model/action.h"

#include <string>
#include <utility>

#include "base/ascii.h"
#include "core/model/detail/element_util.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;

namespace {

ActionEvent event_from_text(std::string_view text) {
  std::string lower = base::ascii_lower(text);
  if (lower == "mousedown") return ActionEvent::MouseDown;
  if (lower == "mouseup") return ActionEvent::MouseUp;
  if (lower == "mouseenter") return ActionEvent::MouseEnter;
  if (lower == "mouseexit" || lower == "mouseout") return ActionEvent::MouseExit;
  return ActionEvent::Click;
}

OfdError missing_attr(std::string_view element, std::string_view attr) {
  return ofd_error(OfdErrorKind::Xml, "元素 <{}> 缺少必填属性 '{}'", element, attr);
}

// The page ID of a "#<id>" destination ("#+7" too), or none for a name.
std::optional<std::uint64_t> page_dest(std::string_view dest) {
  if (!dest.starts_with('#')) return std::nullopt;
  std::string_view digits = dest.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

std::string_view action_event_text(ActionEvent event) {
  switch (event) {
    case ActionEvent::MouseDown:
      return "MouseDown";
    case ActionEvent::MouseUp:
      return "MouseUp";
    case ActionEvent::MouseEnter:
      return "MouseEnter";
    case ActionEvent::MouseExit:
      return "MouseExit";
    case ActionEvent::Click:
      return "CLICK";
  }
  return "CLICK";
}

OfdResult<std::optional<Action>> parse_action(const XmlElement& element) {
  using Result = std::optional<Action>;
  Action result;
  result.event = event_from_text(attr_text(element, "Event").value_or(""));
  if (const XmlElement* go = find_child(element, "Goto")) {
    if (auto dest = attr_text(*go, "Dest")) {
      result.action = action::Goto{std::string(*dest)};
      return Result(std::move(result));
    }
    const XmlElement* dest = find_child(*go, "Dest");
    if (dest) {
      if (auto page = attr_u64(*dest, "PageID")) {
        result.action = action::Goto{"#" + format_u64(*page)};
        return Result(std::move(result));
      }
    } else if (find_child(*go, "Bookmark")) {
      // A jump to a named bookmark: well-formed, but not kept.
      return Result{};
    }
    return ofd_fail(missing_attr("Goto", "Dest"));
  }
  if (const XmlElement* uri = find_child(element, "URI")) {
    auto value = attr_text(*uri, "URI");
    if (!value) return ofd_fail(missing_attr("URI", "URI"));
    result.action = action::Uri{std::string(*value)};
    return Result(std::move(result));
  }
  if (const XmlElement* sound = find_child(element, "Sound")) {
    result.action = action::Sound{attr_u64(*sound, "ResourceID")};
    return Result(std::move(result));
  }
  if (const XmlElement* movie = find_child(element, "Movie")) {
    result.action = action::Movie{attr_u64(*movie, "ResourceID")};
    return Result(std::move(result));
  }
  // A jump into an attachment: well-formed, but not kept.
  if (find_child(element, "GotoA")) return Result{};
  return ofd_fail(
      ofd_error(OfdErrorKind::Xml, "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）"));
}

XmlElement write_action(const Action& action) {
  XmlElement element = element_named("Action");
  set_attr(element, "Event", action_event_text(action.event));
  if (auto* go = std::get_if<action::Goto>(&action.action)) {
    XmlElement target = element_named("Goto");
    if (auto page = page_dest(go->dest)) {
      XmlElement dest = element_named("Dest");
      set_attr(dest, "Type", "XYZ");
      set_attr_u64(dest, "PageID", *page);
      target.children.push_back(std::move(dest));
    } else {
      set_attr(target, "Dest", go->dest);
    }
    element.children.push_back(std::move(target));
  } else if (auto* uri = std::get_if<action::Uri>(&action.action)) {
    element.children.push_back(with_attr(element_named("URI"), "URI", uri->uri));
  } else {
    bool sound = std::holds_alternative<action::Sound>(action.action);
    std::optional<std::uint64_t> id = sound ? std::get<action::Sound>(action.action).resource_id
                                            : std::get<action::Movie>(action.action).resource_id;
    XmlElement target = element_named(sound ? "Sound" : "Movie");
    if (id) set_attr_u64(target, "ResourceID", *id);
    element.children.push_back(std::move(target));
  }
  return element;
}

}  // namespace ofd
