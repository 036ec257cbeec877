// Resource file reader and writer.
//
// Each record reader takes its values in a fixed order, so that of two bad
// values in one record the same one is always reported. File locations are
// accepted as attributes (some producers write them so) or as the
// standard's child elements; an attribute that is present wins even when
// it is empty, because it is what the producer wrote for that record.
#include "core/model/resource.h"

#include <algorithm>

#include <utility>

#include "core/model/child_records.h"
#include "core/model/detail/attr_into.h"
#include "core/model/detail/element_util.h"
#include "core/model/entry_file.h"
#include "core/model/value_types.h"
#include "core/xml/number_format.h"
#include "base/utf8.h"

namespace ofd {

namespace {

using detail::bool_attr_into;
using detail::element_named;
using detail::number_attr_into;
using detail::owned_text;

// An attribute, else the trimmed text of the first child of the same name.
std::optional<std::string> attr_or_child_text(const XmlElement& element, std::string_view name) {
  // Presence decides, not content: FontFile="" beside a filled FontFile child gives an empty
  // string, and the child is not looked at. The attribute is copied as it stands, untrimmed.
  if (auto attr = attr_text(element, name)) return std::string(*attr);
  return owned_text(child_text(element, name));
}

// A plain colour (attribute, else the Value of the child) into `field`.
OfdResult<void> plain_color_into(const XmlElement& element, std::string_view name,
                                 std::optional<ColorValue>& field) {
  // On an error the field keeps its former value, and the caller gives up the whole record.
  auto value = parse_plain_color_element(element, name);
  if (!value) return ofd_fail(std::move(value.error()));
  field = std::move(*value);
  return {};
}

// The ColorSpace, Index and Alpha of the child `name` into `field`, when
// `color` was read.
OfdResult<void> color_attrs_into(const XmlElement& element, std::string_view name,
                                 const std::optional<ColorValue>& color,
                                 std::optional<ColorAttrs>& field) {
  // Success with the field left unset. The colour of the same name must therefore have been read
  // before this is called, or its attributes would be skipped without an error.
  if (!color) return {};
  auto attrs = parse_color_attrs(element, name);
  if (!attrs) return ofd_fail(std::move(attrs.error()));
  field = std::move(*attrs);
  return {};
}

// "+"? digits, at most 2^32 - 1.
std::optional<std::uint32_t> u32_from_digits(std::string_view text) {
  // Drops one sign only: "+8" gives 8, while "++8" fails at the second sign and "+" alone fails as
  // empty. Spaces are not trimmed, so " 8" fails too.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing: the value is at most
    // 4294967295 before a step, so the next one reaches at most 42949672959. "4294967295" passes
    // and "4294967296" is refused at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Appends the records of every `container` child of `root`, reading each of
// its `item` children with `read`.
template <typename T, typename Reader>
OfdResult<void> append_resources(const XmlElement& root, std::string_view container,
                                 std::string_view item, Reader&& read, std::vector<T>& out) {
  // Containers of one kind may repeat, and their records join in a single list: a Fonts with two
  // fonts and a later Fonts with one give three entries. Which container a record came from is not
  // noted here; container_layout recovers the split from the counts.
  for (const XmlElement& child : root.children) {
    if (child.name != container) continue;
    // Stops at the first bad record. `out` may already hold earlier ones by then, so a caller must
    // not use it after an error.
    if (auto r = append_child_records(child, item, read, out); !r) return r;
  }
  return {};
}

// One row ties the element name of a container to the name of its records and to the list they
// belong to.
struct ContainerName {
  std::string_view container;
  std::string_view item;
  ResourceKind kind;
};
// The first five rows must stay in ResourceKind order, because write_resources uses the kind as an
// index to find the container name. VectorGs shares a kind with the row before it and so has to
// come after those five; it is matched when reading but never chosen when writing.
constexpr ContainerName kContainers[] = {
    {"ColorSpaces", "ColorSpace", ResourceKind::ColorSpaces},
    {"Fonts", "Font", ResourceKind::Fonts},
    {"MultiMedias", "MultiMedia", ResourceKind::MultiMedias},
    {"DrawParams", "DrawParam", ResourceKind::DrawParams},
    {"CompositeGraphicUnits", "CompositeGraphicUnit", ResourceKind::CompositeGraphicUnits},
    {"VectorGs", "VectorG", ResourceKind::CompositeGraphicUnits},
};

// The containers of `root` in document order; empty for the plain layout.
std::vector<ResourceContainer> container_layout(const XmlElement& root) {
  std::vector<ResourceContainer> layout;
  for (const XmlElement& child : root.children) {
    for (const ContainerName& name : kContainers) {
      if (child.name != name.container) continue;
      // Counts only children with the item name, as those are what append_resources is asked to
      // read. A foreign child inside the container must not raise the count, or the writer would
      // pull records over from the next container of that kind.
      std::size_t count = static_cast<std::size_t>(std::ranges::count_if(
          child.children, [&](const XmlElement& c) { return c.name == name.item; }));
      layout.push_back(ResourceContainer{name.kind, count});
    }
  }
  // Plain means that kinds strictly rise and no container is empty. The >= test catches a kind out
  // of order as well as one given twice in a row. ColorSpaces with 1 and Fonts with 2 is plain;
  // Fonts with 1 then Fonts with 2 is not, nor is DrawParams before Fonts, nor a lone Fonts with
  // 0.
  bool plain = std::ranges::adjacent_find(layout, [](const auto& a, const auto& b) {
                 return a.kind >= b.kind;
               }) == layout.end() &&
               std::ranges::none_of(layout, [](const auto& c) { return c.count == 0; });
  // An empty list makes write_resources produce this same layout by itself, so a plain file
  // compares equal to a set built in memory without containers.
  if (plain) layout.clear();
  return layout;
}

// Writes the records of one kind into containers: `count` of them from
// `next` on (all that remain when `last`).
template <typename T, typename Writer>
void write_container(XmlElement& root, std::string_view name, const std::vector<T>& records,
                     std::size_t& next, std::size_t count, bool last, Writer&& write) {
  // The clamp covers a list that has become shorter since it was read, and `last` covers one that
  // has grown. With 5 records, `next` at 2 and a count of 2, records 2 and 3 are written and
  // `next` becomes 4; with `last` set, records 2 to 4 go out. `next` never passes the list's size,
  // so `end - next` cannot wrap.
  std::size_t end = last ? records.size() : std::min(records.size(), next + count);
  XmlElement container = element_named(name);
  container.children.reserve(end - next);
  // `next` is the caller's own cursor. Moving it here is what makes the following container of the
  // same kind go on where this one stopped.
  for (; next < end; ++next) container.children.push_back(write(records[next]));
  // Added even when no record was written, so that an empty container in the layout is written
  // back.
  root.children.push_back(std::move(container));
}

// An unset value writes no attribute, while a set but empty string still writes one. The
// difference matters because absent values have to stay absent when the file is read again.
void set_optional_attr(XmlElement& element, std::string_view name,
                       const std::optional<std::string>& value) {
  if (value) set_attr(element, name, *value);
}

void set_optional_bool(XmlElement& element, std::string_view name,
                       const std::optional<bool>& value) {
  if (value) set_attr_bool(element, name, *value);
}

void set_optional_number(XmlElement& element, std::string_view name,
                         const std::optional<double>& value) {
  if (value) set_attr(element, name, format_number(*value));
}

}  // namespace

// Kinds are read one after another, not in document order, and this decides which error is seen:
// with a bad DrawParam placed ahead of a bad Font, the Font error is returned. Names of the root
// are not checked.
OfdResult<ResourceSet> parse_resources(const XmlElement& root) {
  ResourceSet set;
  set.base_loc = owned_text(attr_text(root, "BaseLoc"));
  if (auto r = append_resources(root, "ColorSpaces", "ColorSpace", parse_color_space_resource,
                                set.color_spaces);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto r = append_resources(root, "Fonts", "Font", parse_font_resource, set.fonts); !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto r =
          append_resources(root, "MultiMedias", "MultiMedia", parse_multimedia, set.multimedias);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto r = append_resources(root, "DrawParams", "DrawParam", parse_draw_param, set.draw_params);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  // Both container forms feed one list; the VectorG form comes first.
  if (auto r =
          append_resources(root, "VectorGs", "VectorG", parse_composite_unit, set.composite_units);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (auto r = append_resources(root, "CompositeGraphicUnits", "CompositeGraphicUnit",
                                parse_composite_unit, set.composite_units);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  // Reached only when every record has been read, so the counts describe containers whose records
  // are all in the lists.
  set.containers = container_layout(root);
  static constexpr std::string_view kAttributes[] = {"BaseLoc"};
  static constexpr std::string_view kChildren[] = {"ColorSpaces", "Fonts",    "MultiMedias",
                                                   "DrawParams",  "VectorGs", "CompositeGraphicUnits"};
  // The writer puts VectorG records under CompositeGraphicUnits, so the alias pairs the name that
  // was read with the name that will be written.
  static constexpr NameAlias kAliases[] = {{"VectorGs", "CompositeGraphicUnits"}};
  set.kept = keep_unknown_xml(root, {{kAttributes, kChildren, kAliases}});
  return set;
}

// Only the bit count can fail a colour space. An ID that is not a number leaves `id` unset, and
// the type and profile are taken without a check.
OfdResult<ColorSpaceResource> parse_color_space_resource(const XmlElement& element) {
  ColorSpaceResource space;
  space.id = attr_u64(element, "ID");
  space.space_type = owned_text(attr_text(element, "Type"));
  space.profile = owned_text(attr_text(element, "Profile"));
  auto bits = attr_text(element, "BitsPerComponent");
  // Bits is consulted only when BitsPerComponent is absent. An empty BitsPerComponent still wins
  // and then fails, since u32_from_digits refuses empty text.
  if (!bits) bits = attr_text(element, "Bits");
  if (bits) {
    space.bits = u32_from_digits(*bits);
    if (!space.bits) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法位数: '{}'", *bits));
  }
  if (const XmlElement* palette = find_child(element, "Palette")) {
    for (const XmlElement& cv : palette->children) {
      // A blank CV is stored as an empty string instead of being skipped, so the entries after it
      // keep their positions in the palette.
      if (cv.name == "CV") space.palette.emplace_back(base::trim_unicode_space(cv.text));
    }
  }
  // Both spellings of the bit count are listed, since either may have filled `bits`. A file with
  // Bits="8" is thus written with BitsPerComponent="8" and no second copy among the kept
  // attributes.
  static constexpr std::string_view kAttributes[] = {"ID", "Type", "Profile", "BitsPerComponent",
                                                     "Bits"};
  static constexpr std::string_view kChildren[] = {"Palette"};
  space.kept = keep_unknown_xml(element, {{kAttributes, kChildren}});
  return space;
}

OfdResult<FontResource> parse_font_resource(const XmlElement& element) {
  FontResource font;
  font.id = attr_u64(element, "ID");
  font.family_name = owned_text(attr_text(element, "FamilyName"));
  // Each pair joins an attribute name to the address of its field, and the order of the pairs is
  // the order in which bad flags are reported. The first pair is spelled out because the type of
  // the list is deduced from it; the braces after it are converted to that type.
  for (auto [name, field] : {std::pair{"Serif", &font.serif},
                             {"FixedWidth", &font.fixed_width},
                             {"Bold", &font.bold},
                             {"Italic", &font.italic}}) {
    if (auto r = bool_attr_into(element, name, *field); !r) return ofd_fail(r.error());
  }
  font.charset = owned_text(attr_text(element, "Charset"));
  // The second spelling is a fallback for an absent Charset, not a value to merge, so CharSet is
  // ignored when both are there.
  if (!font.charset) font.charset = owned_text(attr_text(element, "CharSet"));
  font.font_file = attr_or_child_text(element, "FontFile");
  font.font_file2 = attr_or_child_text(element, "FontFile2");
  font.font_name = owned_text(attr_text(element, "FontName"));
  static constexpr std::string_view kAttributes[] = {
      "ID",      "FamilyName", "Serif",    "FixedWidth", "Bold",
      "Italic",  "Charset",    "CharSet",  "FontFile",   "FontFile2", "FontName"};
  static constexpr std::string_view kChildren[] = {"FontFile", "FontFile2"};
  font.kept = keep_unknown_xml(element, {{kAttributes, kChildren}});
  return font;
}

OfdResult<MultiMedia> parse_multimedia(const XmlElement& element) {
  MultiMedia media;
  media.id = attr_u64(element, "ID");
  if (auto kind = attr_text(element, "Type")) {
    // Compares with the same strings that write_multimedia puts out, so reading and writing cannot
    // drift apart. A kind added to MediaKind must be added to this list too, or its text would not
    // be recognised. An unmatched Type leaves the field unset and is no error.
    for (MediaKind k : {MediaKind::Image, MediaKind::Video, MediaKind::Audio}) {
      if (*kind == media_kind_text(k)) media.media_type = k;
    }
  }
  media.format = owned_text(attr_text(element, "Format"));
  media.media_file = attr_or_child_text(element, "MediaFile");
  media.image_file = attr_or_child_text(element, "ImageFile");
  // Duration is taken before AutoStart, so it is the one reported when both are bad.
  if (auto r = number_attr_into(element, "Duration", media.duration); !r) {
    return ofd_fail(r.error());
  }
  if (auto r = bool_attr_into(element, "AutoStart", media.auto_start); !r) {
    return ofd_fail(r.error());
  }
  static constexpr std::string_view kAttributes[] = {
      "ID", "Type", "Format", "MediaFile", "ImageFile", "Duration", "AutoStart"};
  static constexpr std::string_view kChildren[] = {"MediaFile", "ImageFile"};
  media.kept = keep_unknown_xml(element, {{kAttributes, kChildren}});
  return media;
}

// The order of the reads is the order of the errors: line width, cap, join, miter limit, dash
// pattern, dash offset, the two colours, alpha, and last the attributes of the two colours. With a
// bad Cap and a bad Alpha, the Cap error is returned; moving a block changes that.
OfdResult<DrawParam> parse_draw_param(const XmlElement& element) {
  DrawParam param;
  param.id = attr_u64(element, "ID");
  // "#5" and "5" name the same parameter. The reference is not looked up here, so one to a missing
  // ID is accepted at this point.
  if (auto relative = attr_text(element, "Relative")) param.relative = parse_refid(*relative);
  if (auto r = number_attr_into(element, "LineWidth", param.line_width); !r) {
    return ofd_fail(r.error());
  }
  // Unlike an unknown multimedia Type, an unknown cap or join fails the record, and with it the
  // resource file.
  if (auto cap = attr_text(element, "Cap")) {
    auto parsed = parse_cap_style(*cap);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    param.cap = *parsed;
  }
  if (auto join = attr_text(element, "Join")) {
    auto parsed = parse_join_style(*join);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    param.join = *parsed;
  }
  if (auto r = number_attr_into(element, "MiterLimit", param.miter_limit); !r) {
    return ofd_fail(r.error());
  }
  if (auto dash = attr_text(element, "DashPattern")) {
    auto numbers = parse_number_list(*dash);
    if (!numbers) return ofd_fail(std::move(numbers.error()));
    // The list is taken whole or not at all: one bad number gives an error and leaves no partial
    // pattern.
    param.dash_pattern = std::move(*numbers);
  }
  if (auto r = number_attr_into(element, "DashOffset", param.dash_offset); !r) {
    return ofd_fail(r.error());
  }
  if (auto r = plain_color_into(element, "FillColor", param.fill_color); !r) {
    return ofd_fail(r.error());
  }
  if (auto r = plain_color_into(element, "StrokeColor", param.stroke_color); !r) {
    return ofd_fail(r.error());
  }
  // This is the Alpha of the drawing parameter itself. The Alpha of a FillColor or StrokeColor
  // child is separate and goes into `fill_attrs` or `stroke_attrs`.
  if (auto r = number_attr_into(element, "Alpha", param.alpha); !r) {
    return ofd_fail(r.error());
  }
  // The attributes go with a plain colour; a shading here is not read, so
  // neither are they.
  if (auto r = color_attrs_into(element, "FillColor", param.fill_color, param.fill_attrs); !r) {
    return ofd_fail(r.error());
  }
  if (auto r = color_attrs_into(element, "StrokeColor", param.stroke_color, param.stroke_attrs);
      !r) {
    return ofd_fail(r.error());
  }
  // The colours appear here and among the children because plain_color_into accepts both forms.
  static constexpr std::string_view kAttributes[] = {
      "ID",          "Relative",   "LineWidth", "Cap",       "Join",        "MiterLimit",
      "DashPattern", "DashOffset", "Alpha",     "FillColor", "StrokeColor"};
  static constexpr std::string_view kChildren[] = {"FillColor", "StrokeColor"};
  param.kept = keep_unknown_xml(element, {{kAttributes, kChildren}});
  return param;
}

// Objects are read before the unit's own attributes, so an error inside a block is reported ahead
// of a bad Width or Height.
OfdResult<CompositeGraphicUnit> parse_composite_unit(const XmlElement& element) {
  CompositeGraphicUnit unit;
  for (const XmlElement& child : element.children) {
    if (child.name != "PageBlock") continue;
    auto objects = parse_page_objects(child);
    if (!objects) return ofd_fail(std::move(objects.error()));
    unit.blocks.push_back(PageBlock{std::move(*objects)});
  }
  // Content is appended after the PageBlock children wherever it stands in the element: two
  // PageBlocks and a Content give three blocks, with Content last. A Content without objects still
  // adds a block, which is how the writer tells it from a unit that had none.
  if (const XmlElement* content = find_child(element, "Content")) {
    auto objects = parse_page_objects(*content);
    if (!objects) return ofd_fail(std::move(objects.error()));
    unit.blocks.push_back(PageBlock{std::move(*objects)});
    unit.content_id = attr_u64(*content, "ID");
  }
  unit.id = attr_u64(element, "ID");
  unit.unit_type = owned_text(attr_text(element, "Type"));
  if (auto r = number_attr_into(element, "Width", unit.width); !r) return ofd_fail(r.error());
  if (auto r = number_attr_into(element, "Height", unit.height); !r) return ofd_fail(r.error());
  if (auto thumb = attr_text(element, "Thumbnail")) unit.thumbnail = parse_refid(*thumb);
  if (auto sub = attr_text(element, "Substitution")) unit.substitution = parse_refid(*sub);
  static constexpr std::string_view kAttributes[] = {"ID",        "Type",         "Width",
                                                     "Height",    "Thumbnail",    "Substitution"};
  static constexpr std::string_view kChildren[] = {"PageBlock", "Content"};
  unit.kept = keep_unknown_xml(element, {{kAttributes, kChildren}});
  return unit;
}

// Also the reader's list of accepted words, through parse_multimedia, so changing a string here
// changes which files are understood.
std::string_view media_kind_text(MediaKind kind) {
  switch (kind) {
    case MediaKind::Image:
      return "Image";
    case MediaKind::Video:
      return "Video";
    case MediaKind::Audio:
      return "Audio";
  }
  // Every enumerator returns above; this line serves only a value cast from outside the
  // enumeration.
  return "Image";
}

// Writes in two passes that share the cursors in `next`: first the containers that were read, then
// whatever they left over. Between them each record is written once, even if the lists were edited
// after reading.
XmlElement write_resources(const ResourceSet& set) {
  XmlElement root = element_named("Res");
  set_optional_attr(root, "BaseLoc", set.base_loc);
  // Per kind, the index of the first record not yet written. The size, like that of `sizes` and
  // the bound of the final loop, must follow the number of kinds.
  std::size_t next[5] = {};
  auto write_kind = [&](ResourceKind kind, std::size_t count, bool last) {
    std::size_t& at = next[static_cast<int>(kind)];
    std::string_view name = kContainers[static_cast<int>(kind)].container;
    switch (kind) {
      case ResourceKind::ColorSpaces:
        return write_container(root, name, set.color_spaces, at, count, last,
                               write_color_space_resource);
      case ResourceKind::Fonts:
        return write_container(root, name, set.fonts, at, count, last, write_font_resource);
      case ResourceKind::MultiMedias:
        return write_container(root, name, set.multimedias, at, count, last, write_multimedia);
      case ResourceKind::DrawParams:
        return write_container(root, name, set.draw_params, at, count, last, write_draw_param);
      case ResourceKind::CompositeGraphicUnits:
        // The wrapper supplies the depth, as write_container calls its writer with the record
        // alone. Level 3 is right because the root is 1 and the container 2.
        return write_container(
            root, name, set.composite_units, at, count, last,
            [](const CompositeGraphicUnit& unit) { return write_composite_unit(unit, 3); });
    }
  };
  for (std::size_t i = 0; i < set.containers.size(); ++i) {
    const ResourceContainer& c = set.containers[i];
    // True when no later entry has the same kind. Take two Fonts containers with counts 2 and 1
    // and a list grown to 5 fonts: the first writes 2 and the last writes the other 3. If the list
    // shrank to 1 font, the first takes it and the last is written empty.
    bool last = std::ranges::none_of(set.containers.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     set.containers.end(),
                                     [&](const ResourceContainer& d) { return d.kind == c.kind; });
    write_kind(c.kind, c.count, last);
  }
  // Must be in ResourceKind order, since the loop below uses one index for the cursors, the sizes
  // and the kind.
  const std::size_t sizes[5] = {set.color_spaces.size(), set.fonts.size(),
                                set.multimedias.size(), set.draw_params.size(),
                                set.composite_units.size()};
  for (int k = 0; k < 5; ++k) {
    // Applies only to kinds that had no container in the list, as the last container of a kind
    // leaves nothing behind. The count of 0 is ignored because `last` is set. With an empty
    // `containers` every non-empty kind comes through here, which gives the plain layout.
    if (next[k] < sizes[k]) write_kind(static_cast<ResourceKind>(k), 0, true);
  }
  restore_kept_xml(root, set.kept, 1);
  return root;
}

XmlElement write_color_space_resource(const ColorSpaceResource& space) {
  XmlElement e = element_named("ColorSpace");
  if (space.id) set_attr_u64(e, "ID", *space.id);
  set_optional_attr(e, "Type", space.space_type);
  set_optional_attr(e, "Profile", space.profile);
  if (space.bits) set_attr_u32(e, "BitsPerComponent", *space.bits);
  // No Palette element is made for an empty list; otherwise there is one CV per entry, in order.
  if (!space.palette.empty()) {
    XmlElement palette = element_named("Palette");
    for (const std::string& cv : space.palette) {
      XmlElement entry = element_named("CV");
      entry.text = cv;
      palette.children.push_back(std::move(entry));
    }
    e.children.push_back(std::move(palette));
  }
  restore_kept_xml(e, space.kept, 3);
  return e;
}

XmlElement write_font_resource(const FontResource& font) {
  XmlElement e = element_named("Font");
  if (font.id) set_attr_u64(e, "ID", *font.id);
  set_optional_attr(e, "FamilyName", font.family_name);
  set_optional_bool(e, "Serif", font.serif);
  set_optional_bool(e, "FixedWidth", font.fixed_width);
  set_optional_bool(e, "Bold", font.bold);
  set_optional_bool(e, "Italic", font.italic);
  set_optional_attr(e, "Charset", font.charset);
  set_optional_attr(e, "FontName", font.font_name);
  // The file locations go out as children whichever form they were read from, while FontName stays
  // an attribute.
  write_text_child(e, "FontFile", font.font_file);
  write_text_child(e, "FontFile2", font.font_file2);
  restore_kept_xml(e, font.kept, 3);
  return e;
}

XmlElement write_multimedia(const MultiMedia& media) {
  XmlElement e = element_named("MultiMedia");
  if (media.id) set_attr_u64(e, "ID", *media.id);
  // An unset kind writes no Type, so the fallback in media_kind_text never stands in for a missing
  // value.
  if (media.media_type) set_attr(e, "Type", media_kind_text(*media.media_type));
  set_optional_attr(e, "Format", media.format);
  set_optional_number(e, "Duration", media.duration);
  set_optional_bool(e, "AutoStart", media.auto_start);
  write_text_child(e, "MediaFile", media.media_file);
  write_text_child(e, "ImageFile", media.image_file);
  restore_kept_xml(e, media.kept, 3);
  return e;
}

XmlElement write_draw_param(const DrawParam& param) {
  XmlElement e = element_named("DrawParam");
  if (param.id) set_attr_u64(e, "ID", *param.id);
  if (param.relative) set_attr_u64(e, "Relative", *param.relative);
  set_optional_number(e, "LineWidth", param.line_width);
  if (param.cap) set_attr(e, "Cap", cap_style_text(*param.cap));
  if (param.join) set_attr(e, "Join", join_style_text(*param.join));
  set_optional_number(e, "MiterLimit", param.miter_limit);
  if (param.dash_pattern) set_attr(e, "DashPattern", format_number_list(*param.dash_pattern));
  set_optional_number(e, "DashOffset", param.dash_offset);
  if (param.fill_color) {
    // The colour's attributes travel with the colour: `fill_attrs` set without `fill_color` is not
    // written, which mirrors the reader, where they are read only after a colour was found.
    write_plain_color_element(e, "FillColor", *param.fill_color, param.fill_attrs);
  }
  if (param.stroke_color) {
    write_plain_color_element(e, "StrokeColor", *param.stroke_color, param.stroke_attrs);
  }
  if (param.alpha) set_attr(e, "Alpha", format_alpha(*param.alpha));
  restore_kept_xml(e, param.kept, 3);
  return e;
}

XmlElement write_composite_unit(const CompositeGraphicUnit& unit, std::size_t depth) {
  XmlElement e = element_named("CompositeGraphicUnit");
  if (unit.id) set_attr_u64(e, "ID", *unit.id);
  set_optional_attr(e, "Type", unit.unit_type);
  set_optional_number(e, "Width", unit.width);
  set_optional_number(e, "Height", unit.height);
  if (unit.thumbnail) set_attr_u64(e, "Thumbnail", *unit.thumbnail);
  if (unit.substitution) set_attr_u64(e, "Substitution", *unit.substitution);
  // One block goes into Content even if it was read from a PageBlock. With no blocks the other
  // branch runs its loop zero times, so the unit gets neither Content nor PageBlock.
  if (unit.blocks.size() == 1) {
    XmlElement content = element_named("Content");
    if (unit.content_id) set_attr_u64(content, "ID", *unit.content_id);
    // Content sits one level below the unit, hence `depth + 1`, while the kept entries restored at
    // the end belong to the unit itself and use `depth`.
    write_objects_into(content, unit.blocks.front().objects, depth + 1);
    e.children.push_back(std::move(content));
  } else {
    // Several blocks come only from PageBlock children, a form outside the
    // standard; they go back that way so that they read as the same blocks.
    for (const PageBlock& block : unit.blocks)
      e.children.push_back(write_page_block(block, depth + 1));
  }
  restore_kept_xml(e, unit.kept, depth);
  return e;
}

}  // namespace ofd
