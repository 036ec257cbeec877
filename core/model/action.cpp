// Actions. Events are matched case-insensitively because producers write
// both "CLICK" and "Click"; every unknown event falls back to a click, the
// one event every viewer supports.
#include "core/model/action.h"

#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/xml/number_format.h"

namespace ofd {

ActionKind::ActionKind() = default;
ActionKind::ActionKind(const ActionKind&) = default;
ActionKind::ActionKind(ActionKind&&) noexcept = default;
ActionKind& ActionKind::operator=(const ActionKind&) = default;
ActionKind& ActionKind::operator=(ActionKind&&) noexcept = default;
ActionKind::~ActionKind() = default;

bool operator==(const ActionKind& a, const ActionKind& b) {
  return static_cast<const ActionKindVariant&>(a) == static_cast<const ActionKindVariant&>(b);
}

using detail::element_named;

namespace {

ActionEvent event_from_text(std::string_view text) {
  std::string lower = base::ascii_lower(text);
  if (lower == "mousedown") return ActionEvent::MouseDown;
  if (lower == "mouseup") return ActionEvent::MouseUp;
  if (lower == "mouseenter") return ActionEvent::MouseEnter;
  if (lower == "mouseexit" || lower == "mouseout") return ActionEvent::MouseExit;
  // An action run when its page or the document opens is no click: read as
  // one, a viewer would wait for a click that never comes.
  if (lower == "po") return ActionEvent::PageOpen;
  if (lower == "do") return ActionEvent::DocumentOpen;
  return ActionEvent::Click;
}

}  // namespace

std::optional<std::uint64_t> page_of_dest(std::string_view dest) {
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

Dest parse_dest(const XmlElement& element) {
  Dest dest;
  dest.type = detail::owned_text(attr_text(element, "Type"));
  dest.page_id = attr_u64(element, "PageID");
  struct Slot {
    std::string_view name;
    std::optional<double> Dest::*field;
  };
  static constexpr Slot kNumbers[] = {{"Left", &Dest::left},     {"Top", &Dest::top},
                                      {"Right", &Dest::right},   {"Bottom", &Dest::bottom},
                                      {"Zoom", &Dest::zoom}};
  for (const Slot& slot : kNumbers) {
    if (auto text = attr_text(element, slot.name)) {
      dest.*slot.field = detail::number_from_token(base::trim_unicode_space(*text));
    }
  }
  return dest;
}

XmlElement write_dest(const Dest& dest) {
  XmlElement element = element_named("Dest");
  if (dest.type) set_attr(element, "Type", *dest.type);
  if (dest.page_id) set_attr_u64(element, "PageID", *dest.page_id);
  for (auto [name, value] : {std::pair{"Left", &dest.left},
                             {"Top", &dest.top},
                             {"Right", &dest.right},
                             {"Bottom", &dest.bottom},
                             {"Zoom", &dest.zoom}}) {
    if (*value) set_attr(element, name, format_number(**value));
  }
  return element;
}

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
    case ActionEvent::PageOpen:
      return "PO";
    case ActionEvent::DocumentOpen:
      return "DO";
  }
  return "CLICK";
}

OfdResult<std::optional<Action>> parse_action(const XmlElement& element) {
  using Result = std::optional<Action>;
  // Each target builds its own Action: one shared record left holding a
  // default Goto trips g++ 12's maybe-uninitialized check on its Dest.
  const ActionEvent event = event_from_text(attr_text(element, "Event").value_or(""));
  if (const XmlElement* go = find_child(element, "Goto")) {
    if (auto dest = attr_text(*go, "Dest")) {
      return Result(Action{event, action::Goto{std::string(*dest), std::nullopt}});
    }
    const XmlElement* dest = find_child(*go, "Dest");
    if (dest) {
      if (auto page = attr_u64(*dest, "PageID")) {
        // The plain form (Type XYZ, the page and nothing else) is what the
        // writer makes of a bare "#<id>", so it reads without a target.
        std::optional<Dest> target = parse_dest(*dest);
        if (*target == Dest{.type = "XYZ", .page_id = *page}) target.reset();
        return Result(Action{event, action::Goto{"#" + format_u64(*page), std::move(target)}});
      }
    } else if (find_child(*go, "Bookmark")) {
      // A jump to a named bookmark: well-formed, but not kept.
      return Result{};
    }
    return ofd_fail(detail::missing_attr("Goto", "Dest"));
  }
  if (const XmlElement* uri = find_child(element, "URI")) {
    auto value = attr_text(*uri, "URI");
    if (!value) return ofd_fail(detail::missing_attr("URI", "URI"));
    return Result(Action{event, action::Uri{std::string(*value)}});
  }
  if (const XmlElement* sound = find_child(element, "Sound")) {
    return Result(Action{event, action::Sound{attr_u64(*sound, "ResourceID")}});
  }
  if (const XmlElement* movie = find_child(element, "Movie")) {
    return Result(Action{event, action::Movie{attr_u64(*movie, "ResourceID")}});
  }
  // A jump into an attachment: well-formed, but not kept.
  if (find_child(element, "GotoA")) return Result{};
  return ofd_fail(
      ofd_error(OfdErrorKind::Xml, "元素 <Action> 缺少动作目标（Goto/URI/Sound/Movie）"));
}

OfdResult<std::vector<Action>> parse_actions(const XmlElement& container) {
  std::vector<Action> out;
  for (const XmlElement& child : container.children) {
    if (child.name != "Action") continue;
    auto action = parse_action(child);
    if (!action) return ofd_fail(std::move(action.error()));
    if (*action) out.push_back(std::move(**action));
  }
  return out;
}

XmlElement write_actions(const std::vector<Action>& actions) {
  XmlElement element = element_named("Actions");
  element.children.reserve(actions.size());
  for (const Action& action : actions) element.children.push_back(write_action(action));
  return element;
}

XmlElement write_action(const Action& action) {
  XmlElement element = element_named("Action");
  set_attr(element, "Event", action_event_text(action.event));
  if (auto* go = std::get_if<action::Goto>(&action.action)) {
    XmlElement target = element_named("Goto");
    if (auto page = page_of_dest(go->dest)) {
      // A target as read is written as read (a Dest without Type stays so);
      // a destination made in code gets the plain XYZ form.
      Dest dest = go->target.value_or(Dest{.type = "XYZ"});
      dest.page_id = *page;
      target.children.push_back(write_dest(dest));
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
