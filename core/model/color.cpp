// Plain colour values and colour elements.
//
// A colour component is one token: decimal 0..255 or "#" and hex digits,
// each with one optional "+". A six-digit hex colour such as #FF0000 is one
// component over 255 and so refused, not split: producers that write it
// mean something this reader cannot tell apart from a typo.
#include "core/model/color.h"

#include <utility>

#include "core/model/detail/attr_into.h"
#include "core/model/detail/debug_text.h"
#include "base/overloaded.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/page_object.h"
#include "base/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

ColorValue::ColorValue() = default;
ColorValue::ColorValue(const ColorValue&) = default;
ColorValue::ColorValue(ColorValue&&) noexcept = default;
ColorValue& ColorValue::operator=(const ColorValue&) = default;
ColorValue& ColorValue::operator=(ColorValue&&) noexcept = default;
ColorValue::~ColorValue() = default;

// Compares as the variants underneath: the kinds must match before the numbers are looked at, so
// Gray 0 and Rgb 0 0 0 are unequal. The casts are needed, since == on two ColorValue operands
// would pick this same function and recurse without end.
bool operator==(const ColorValue& a, const ColorValue& b) {
  return static_cast<const ColorValueVariant&>(a) == static_cast<const ColorValueVariant&>(b);
}

using base::Overloaded;

namespace {

using detail::TokenCursor;

// The placeholder takes the whole trimmed colour text, not just the token that failed.
constexpr std::string_view kBadComponent = "非法颜色值（分量应为 0~255 整数或 #十六进制）: '{}'";

// Reads one token to 0..255, or none when it is malformed or too large. The hex form takes any
// number of digits as long as the value fits: "#1F" and "#+1F" are 31, "#000FF" is 255, while "#"
// and "#+" alone are refused.
std::optional<std::uint8_t> component_from_token(std::string_view token) {
  if (token.starts_with('#')) {
    std::string_view digits = token.substr(1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
      unsigned d;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      // Checking after each digit keeps the sum small: value is at most 255 before the step, so at
      // most 255 * 16 + 15 = 4095 after it, and a long token cannot overflow. "#FF0000" stops at
      // its third digit, where 255 * 16 + 0 = 4080.
      value = value * 16 + d;
      if (value > 255) return std::nullopt;  // leading zeros never reach here
    }
    return static_cast<std::uint8_t>(value);
  }
  auto value = detail::unsigned_from_token(token);
  // The range check has to come before the cast, which would otherwise wrap 256 to 0.
  if (!value || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// Reads "SC", a number, a component count and then the components: "SC 3 2 10 20" gives number 3
// with components 10 and 20. The caller must have checked the "SC" prefix, because the first two
// characters are cut off unseen.
OfdResult<ColorValue> parse_spot_color(std::string_view trimmed) {
  std::vector<std::uint64_t> numbers;
  TokenCursor cursor(trimmed.substr(2));
  while (auto token = cursor.next()) {
    auto value = detail::unsigned_from_token(*token);
    if (!value) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法专色: '{}'", trimmed));
    numbers.push_back(*value);
  }
  // Number and count are both required. This check also keeps the size() - 2 below from wrapping
  // round.
  if (numbers.size() < 2) {
    return ofd_fail(ofd_error(OfdErrorKind::Parse, "专色缺少分量: '{}'", trimmed));
  }
  std::uint64_t count = numbers[1];
  // The count may be smaller than what follows but not larger: "SC 3 1 10 20" keeps only 10, "SC 3
  // 3 10 20" fails. Comparing against size() - 2, rather than adding 2 to count, stays correct for
  // a huge count read from the text. A count of 0 gives a colour without components.
  if (count > numbers.size() - 2) {
    return ofd_fail(ofd_error(OfdErrorKind::Parse, "专色分量数量不符: '{}'", trimmed));
  }
  color::Sc sc;
  sc.number = numbers[0];
  for (std::size_t i = 0; i < count; ++i) {
    // Keeps the low eight bits, so 300 is stored as 44; spot components do not go through the
    // range check of component_from_token.
    sc.components.push_back(static_cast<std::uint8_t>(numbers[2 + i] & 0xFF));
  }
  return ColorValue(std::move(sc));
}

}  // namespace

// The number of components alone decides the kind: one is Gray, three Rgb, four Cmyk. No colour
// space is consulted, neither the element's ColorSpace nor the current ColorSpaces.
OfdResult<ColorValue> parse_color(std::string_view text) {
  std::string_view trimmed = base::trim_unicode_space(text);
  // Tested before the component loop, which would refuse "SC" as a bad component. The prefix is
  // case-sensitive.
  if (trimmed.starts_with("SC")) return parse_spot_color(trimmed);
  std::vector<std::uint8_t> parts;
  TokenCursor cursor(trimmed);
  while (auto token = cursor.next()) {
    auto value = component_from_token(*token);
    if (!value) return ofd_fail(ofd_error(OfdErrorKind::Parse, kBadComponent, trimmed));
    parts.push_back(*value);
  }
  switch (parts.size()) {
    case 1:
      return ColorValue(color::Gray{parts[0]});
    case 3:
      return ColorValue(color::Rgb{parts[0], parts[1], parts[2]});
    case 4:
      return ColorValue(color::Cmyk{parts[0], parts[1], parts[2], parts[3]});
    default:
      // Reached with two components or more than four, and also for an empty or blank text, which
      // yields no tokens at all.
      return ofd_fail(ofd_error(OfdErrorKind::Parse, "颜色分量数量非法: '{}'", trimmed));
  }
}

namespace {
// The spaces set_color_value writes against. They are per thread, so a scope opened on one thread
// does not affect colours written on another.
thread_local ColorSpaces t_spaces;
// Head of a chain of live collectors, innermost first, linked through outer_; null when nobody is
// collecting.
thread_local UndeclaredSpaces* t_undeclared = nullptr;
}  // namespace

// Saves the thread's spaces, then replaces them; the destructor puts the saved ones back. Nested
// scopes therefore have to end in reverse order and on the thread that opened them, or the wrong
// spaces are restored.
ColorSpacesScope::ColorSpacesScope(const ColorSpaces& spaces) noexcept : was_(t_spaces) { t_spaces = spaces; }
ColorSpacesScope::~ColorSpacesScope() { t_spaces = was_; }
// Refers to the thread's own slot, so a reference held across the start or end of a scope sees the
// new contents.
const ColorSpaces& ColorSpacesScope::current() noexcept { return t_spaces; }

// Puts this collector at the head of the thread's chain. The chain holds its address, so it must
// stay where it is until its destructor unlinks it, and collectors must be destroyed innermost
// first.
UndeclaredSpaces::UndeclaredSpaces() noexcept : outer_(t_undeclared) { t_undeclared = this; }
UndeclaredSpaces::~UndeclaredSpaces() { t_undeclared = outer_; }

// Lists each kind at most once, in the order of the SpaceKind values and not in the order the
// colours were met.
std::vector<SpaceKind> UndeclaredSpaces::kinds() const {
  std::vector<SpaceKind> out;
  for (std::size_t k = 0; k < kSpaceKinds; ++k)
    if (met_[k]) out.push_back(static_cast<SpaceKind>(k));
  return out;
}

void UndeclaredSpaces::note(SpaceKind kind) noexcept {
  // Marks every collector in the chain, not just the innermost, so an outer one also learns what
  // was met while a nested one was live. With no collector the loop does nothing.
  for (UndeclaredSpaces* c = t_undeclared; c; c = c->outer_) c->met_[static_cast<std::size_t>(kind)] = true;
}

// A spot colour has no kind, and set_color_value then writes it without choosing a space for it.
std::optional<SpaceKind> space_kind_of(const ColorValue& value) {
  return std::visit(Overloaded{
                        [](const color::Gray&) -> std::optional<SpaceKind> { return SpaceKind::Gray; },
                        [](const color::Rgb&) -> std::optional<SpaceKind> { return SpaceKind::Rgb; },
                        [](const color::Cmyk&) -> std::optional<SpaceKind> { return SpaceKind::Cmyk; },
                        [](const color::Sc&) -> std::optional<SpaceKind> { return std::nullopt; },
                    },
                    value);
}

// declared_space matters only for Gray: 128 is written "128" when true and "128 128 128" when
// false. Rgb, Cmyk and spot colours come out the same either way.
std::string format_color(const ColorValue& value, bool declared_space) {
  auto join = [](std::initializer_list<std::uint8_t> parts) {
    std::string out;
    for (std::uint8_t p : parts) {
      if (!out.empty()) out += ' ';
      out += format_u64(p);
    }
    return out;
  };
  return std::visit(Overloaded{
                        [&](const color::Gray& g) {
                          if (declared_space) return join({g.value});
                          return join({g.value, g.value, g.value});
                        },
                        [&](const color::Rgb& c) {
                          return join({c.r, c.g, c.b});
                        },
                        [&](const color::Cmyk& c) {
                          return join({c.c, c.m, c.y, c.k});
                        },
                        [&](const color::Sc& c) {
                          // Same layout as parse_spot_color reads, with the count taken from the
                          // list so the two always agree: number 3 with 10 and 20 gives "SC 3 2 10
                          // 20".
                          std::string out =
                              "SC " + format_u64(c.number) + ' ' + format_u64(c.components.size());
                          for (std::uint8_t p : c.components) out += ' ' + format_u64(p);
                          return out;
                        },
                    },
                    value);
}

// Writes Value and, where the kind needs it, a ColorSpace chosen from the thread's current spaces.
// The order of the cases matters: an explicit space wins, then the default space, then grey
// spelled as RGB, then a declared space, and last the undeclared fallback.
void set_color_value(XmlElement& element, const ColorValue& value, const std::optional<ColorAttrs>& attrs) {
  const std::optional<SpaceKind> kind = space_kind_of(value);
  // An explicit ColorSpace is not written here; set_color_attrs does that, so callers run both.
  if ((attrs && attrs->color_space) || !kind) {
    set_attr(element, "Value", format_color(value, true));
    return;
  }
  const ColorSpaces& spaces = t_spaces;
  // A colour of the default kind needs no ColorSpace.
  if (*kind == spaces.default_kind) {
    set_attr(element, "Value", format_color(value, true));
    return;
  }
  // Comes before the lookup of declared spaces, so grey under an RGB default never names a space
  // even if a grey one is declared. Such a colour reads back as Rgb: Gray 200 is written "200 200
  // 200".
  if (*kind == SpaceKind::Gray && spaces.default_kind == SpaceKind::Rgb) {
    set_attr(element, "Value", format_color(value, false));  // three equal components, exactly
    return;
  }
  if (const auto& id = spaces.declared[static_cast<std::size_t>(*kind)]) {
    set_attr(element, "Value", format_color(value, true));
    // Cannot clash with the ColorSpace from set_color_attrs, since this point is reached only when
    // attrs holds none.
    set_attr_u64(element, "ColorSpace", *id);
    return;
  }
  // No declared space fits, so the kind is noted for the live collectors and the value is still
  // written. Grey is spelled as three components here, while Rgb and Cmyk keep their own three or
  // four.
  UndeclaredSpaces::note(*kind);
  set_attr(element, "Value", format_color(value, false));
}

// Looks for an attribute of this name on parent first, then for a child element. A colour that is
// absent is a success holding none; one that is present but malformed is an error, except for a
// pattern's base.
OfdResult<std::optional<ColorFill>> parse_color_element(const XmlElement& parent,
                                                        std::string_view name) {
  using Result = std::optional<ColorFill>;
  auto from_value = [](const XmlElement& element) -> OfdResult<Result> {
    auto value = attr_text(element, "Value");
    // An element without a Value counts as no colour, not as an error.
    if (!value) return Result{};
    auto parsed = parse_color(*value);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    return Result(ColorFill(std::move(*parsed)));
  };

  if (auto attr = attr_text(parent, name)) {
    auto parsed = parse_color(*attr);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    return Result(ColorFill(std::move(*parsed)));
  }
  const XmlElement* element = find_child(parent, name);
  if (!element) return Result{};
  // Only a shortcut: without children the lookups below would all miss and end in this same call.
  if (element->children.empty()) return from_value(*element);

  // When several paints are present, Pattern wins over an axial shading, and axial over radial.
  if (const XmlElement* pattern = find_child(*element, "Pattern")) {
    auto parsed = parse_pattern(*pattern);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    if (auto value = attr_text(*element, "Value")) {
      // A base colour that does not read is dropped; the pattern stays.
      if (auto base = parse_color(*value)) parsed->base = std::move(*base);
    }
    return Result(ColorFill(std::move(*parsed)));
  }
  // Both spellings are read, and the Shd name is preferred when both occur.
  const XmlElement* axial = find_child(*element, "AxialShd");
  if (!axial) axial = find_child(*element, "AxialColor");
  if (axial) {
    auto parsed = parse_axial(*axial);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    return Result(ColorFill(std::move(*parsed)));
  }
  const XmlElement* radial = find_child(*element, "RadialShd");
  if (!radial) radial = find_child(*element, "RadialColor");
  if (radial) {
    auto parsed = parse_radial(*radial);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    return Result(ColorFill(std::move(*parsed)));
  }
  // Children of other names do not hide a plain Value.
  return from_value(*element);
}

// Like parse_color_element but for places that hold only a plain colour: shading and pattern
// children are not looked at, so an element with just a shading gives none.
OfdResult<std::optional<ColorValue>> parse_plain_color_element(const XmlElement& parent,
                                                               std::string_view name) {
  std::optional<std::string_view> text = attr_text(parent, name);
  if (!text) {
    if (const XmlElement* element = find_child(parent, name)) text = attr_text(*element, "Value");
  }
  if (!text) return std::optional<ColorValue>{};
  auto parsed = parse_color(*text);
  if (!parsed) return ofd_fail(std::move(parsed.error()));
  return std::optional<ColorValue>(std::move(*parsed));
}

namespace {

// Writes only what is present. Needs no check for an existing ColorSpace, because set_color_value
// adds one only when attrs->color_space is empty.
void set_color_attrs(XmlElement& element, const std::optional<ColorAttrs>& attrs) {
  if (!attrs) return;
  if (attrs->index) set_attr_u32(element, "Index", *attrs->index);
  if (attrs->color_space) set_attr_u64(element, "ColorSpace", *attrs->color_space);
  if (attrs->alpha) set_attr_u32(element, "Alpha", *attrs->alpha);
}

}  // namespace

// Reads only the child element form; a colour given as an attribute of parent has no place for
// these and gives none. Unlike a missing attribute, a malformed one fails the read.
OfdResult<std::optional<ColorAttrs>> parse_color_attrs(const XmlElement& parent,
                                                       std::string_view name) {
  const XmlElement* element = find_child(parent, name);
  if (!element) return std::optional<ColorAttrs>{};
  ColorAttrs attrs;
  auto space = attr_positive_int(*element, "ColorSpace");
  if (!space) return ofd_fail(std::move(space.error()));
  attrs.color_space = *space;
  if (auto r = detail::u32_attr_into(*element, "Index", attrs.index); !r)
    return ofd_fail(std::move(r.error()));
  if (auto r = detail::u32_attr_into(*element, "Alpha", attrs.alpha); !r)
    return ofd_fail(std::move(r.error()));
  // An element with none of the three attributes is reported as none, so callers see one form of
  // "nothing kept" instead of an empty record.
  if (attrs == ColorAttrs{}) return std::optional<ColorAttrs>{};
  return std::optional<ColorAttrs>(attrs);
}

void write_plain_color_element(XmlElement& parent, std::string_view name, const ColorValue& value,
                               const std::optional<ColorAttrs>& attrs) {
  XmlElement element;
  element.name = std::string(name);
  set_color_value(element, value, attrs);
  set_color_attrs(element, attrs);
  parent.children.push_back(std::move(element));
}

// Mirror of parse_color_element, always in the child element form, appended after parent's
// existing children. The attributes are written for each kind of fill, shadings and patterns
// included.
void write_color_element(XmlElement& parent, std::string_view name, const ColorFill& fill,
                         std::size_t depth, const std::optional<ColorAttrs>& attrs) {
  XmlElement holder;
  holder.name = std::string(name);
  std::visit(
      Overloaded{
          [&](const ColorValue& value) {
            // The shading and pattern writers below get depth + 2 because their element sits two
            // levels under parent: parent, holder, then the shading or pattern.
            set_color_value(holder, value, attrs);
          },
          [&](const AxialColor& axial) { holder.children.push_back(write_axial(axial, depth + 2)); },
          [&](const RadialColor& radial) { holder.children.push_back(write_radial(radial, depth + 2)); },
          [&](const PatternColor& pattern) {
            // The base colour goes on the holder's Value, beside the Pattern child, where
            // parse_color_element looks for it.
            if (pattern.base) {
              set_color_value(holder, *pattern.base, attrs);
            }
            holder.children.push_back(write_pattern(pattern, depth + 2));
          },
      },
      fill);
  set_color_attrs(holder, attrs);
  parent.children.push_back(std::move(holder));
}

// ---- Debug texts ---------------------------------------------------------

namespace detail {

// Each kind has its own record name, so colours of equal numbers but different kinds stay distinct
// in the text.
void debug_append(DebugOut& out, const ColorValue& value) {
  std::visit(
      Overloaded{
          [&](const color::Gray& c) { DebugRecord(out, "Gray").field("value", c.value).close(); },
          [&](const color::Rgb& c) {
            DebugRecord(out, "Rgb").field("r", c.r).field("g", c.g).field("b", c.b).close();
          },
          [&](const color::Cmyk& c) {
            DebugRecord(out, "Cmyk")
                .field("c", c.c)
                .field("m", c.m)
                .field("y", c.y)
                .field("k", c.k)
                .close();
          },
          [&](const color::Sc& c) {
            DebugRecord(out, "Sc")
                .field("number", c.number)
                .field("components", c.components)
                .close();
          },
      },
      value);
}

// Wraps the paint in a record named after its kind of fill.
void debug_append(DebugOut& out, const ColorFill& fill) {
  std::visit(
      Overloaded{
          [&](const ColorValue& v) { DebugRecord(out, "Color").field("value", v).close(); },
          [&](const AxialColor& v) { DebugRecord(out, "Axial").field("value", v).close(); },
          [&](const RadialColor& v) { DebugRecord(out, "Radial").field("value", v).close(); },
          [&](const PatternColor& v) { DebugRecord(out, "Pattern").field("value", v).close(); },
      },
      fill);
}

void debug_append(DebugOut& out, const ColorAttrs& attrs) {
  DebugRecord(out, "ColorAttrs")
      .field("color_space", attrs.color_space)
      .field("index", attrs.index)
      .field("alpha", attrs.alpha)
      .close();
}

void debug_append(DebugOut& out, const ColorSegment& segment) {
  DebugRecord(out, "ColorSegment").field("pos", segment.pos).field("color", segment.color).close();
}

// A shading with nothing kept has the text it had before anything was.
void debug_append(DebugOut& out, const AxialColor& axial) {
  DebugRecord record(out, "AxialColor");
  record.field("start_point", axial.start_point)
      .field("end_point", axial.end_point)
      .field("segments", axial.segments);
  // Added last and only when not empty, which is why the record is a named variable closed by hand
  // instead of one chain.
  if (!axial.kept.empty()) record.field("kept", axial.kept);
  record.close();
}

void debug_append(DebugOut& out, const RadialColor& radial) {
  DebugRecord record(out, "RadialColor");
  record.field("start_point", radial.start_point)
      .field("end_point", radial.end_point)
      .field("segments", radial.segments)
      .field("end_radius", radial.end_radius);
  if (!radial.kept.empty()) record.field("kept", radial.kept);
  record.close();
}

// Every field is given here, set or not, unlike the kept field of the shadings.
void debug_append(DebugOut& out, const PatternColor& pattern) {
  DebugRecord(out, "PatternColor")
      .field("width", pattern.width)
      .field("height", pattern.height)
      .field("x_step", pattern.x_step)
      .field("y_step", pattern.y_step)
      .field("ctm", pattern.ctm)
      .field("base", pattern.base)
      .field("cell", pattern.cell)
      .close();
}

}  // namespace detail

std::string debug_text(const ColorValue& value) {
  return detail::debug_text_of(value);
}
std::string debug_text(const ColorFill& fill) {
  return detail::debug_text_of(fill);
}
std::string debug_text(const ColorSegment& segment) {
  return detail::debug_text_of(segment);
}
std::string debug_text(const AxialColor& axial) {
  return detail::debug_text_of(axial);
}
std::string debug_text(const RadialColor& radial) {
  return detail::debug_text_of(radial);
}
std::string debug_text(const PatternColor& pattern) {
  return detail::debug_text_of(pattern);
}

}  // namespace ofd
