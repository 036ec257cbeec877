// Path objects. The fill rule is matched ignoring ASCII case since
// producers write "Even-odd" and "evenodd" alike; only the hyphenated name
// is the even-odd rule, anything else leaves the rule to the consumer.
#include <utility>

#include "base/ascii.h"
#include "core/model/detail/attr_into.h"
#include "core/model/detail/element_util.h"
#include "core/model/page_object.h"
#include "core/model/path_data_format.h"

namespace ofd {

// The steps run in a fixed order, so with several bad values the first one met is reported: the
// shared graphic properties, then the path data, then Fill, then Stroke. A Rule never fails the
// object.
OfdResult<PathObject> parse_path_object(const XmlElement& element) {
  auto props = parse_graphic_props(element);
  if (!props) return ofd_fail(std::move(props.error()));
  PathObject object;
  object.props = std::move(*props);
  // Stays empty when neither form is present, and parse_path_data then decides what an object
  // without path data means. It is used after `attr` and `text` are gone, so it has to view text
  // that `element` owns.
  std::string_view data;
  if (auto attr = attr_text(element, "AbbreviatedData")) {
    data = *attr;
  } else if (auto text = child_text(element, "AbbreviatedData")) {
    data = *text;
  }
  auto cmds = parse_path_data(data);
  if (!cmds) return ofd_fail(std::move(cmds.error()));
  object.cmds = std::move(*cmds);
  if (auto r = detail::bool_attr_into(element, "Fill", object.fill); !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto r = detail::bool_attr_into(element, "Stroke", object.stroke); !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto rule = attr_text(element, "Rule")) {
    if (base::equals_ascii_nocase(*rule, "NonZero")) {
      object.rule = PathRule::NonZero;
    } else if (base::equals_ascii_nocase(*rule, "Even-Odd")) {
      object.rule = PathRule::EvenOdd;
    }
  }
  static constexpr std::string_view kAttributes[] = {"AbbreviatedData", "Fill", "Stroke", "Rule"};
  static constexpr std::string_view kChildren[] = {"AbbreviatedData"};
  // The names pair up with the fields read above. A value read into a field but left out of these
  // lists would also count as unknown and be held twice.
  object.kept = keep_unknown_xml(element, {graphic_props_names(), {kAttributes, kChildren}});
  return object;
}

// The path data goes out as a child element even when it was read from the attribute, and even
// when there are no commands.
XmlElement write_path_object(const PathObject& object, std::size_t depth) {
  XmlElement element = detail::element_named("PathObject");
  write_graphic_props(object.props, element, depth, ColorOrder::StrokeFirst);
  XmlElement data = detail::element_named("AbbreviatedData");
  data.text = format_path_data(object.cmds);
  element.children.push_back(std::move(data));
  if (object.fill) set_attr_bool(element, "Fill", *object.fill);
  if (object.stroke) set_attr_bool(element, "Stroke", *object.stroke);
  if (object.rule) {
    set_attr(element, "Rule", *object.rule == PathRule::NonZero ? "NonZero" : "Even-Odd");
  }
  restore_kept_xml(element, object.kept, depth);
  return element;
}

}  // namespace ofd
