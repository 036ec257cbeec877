// Annotation index reader and writer, and appearance collection.
//
// The index reader never fails: an annotation list is a leaf of the
// document, and an entry that cannot be used (no page, no part) tells a
// consumer nothing it could act on, so it is dropped rather than failing
// the whole document. The appearance collector does fail on a bad object,
// because its callers (the archive check and repair) must not mistake a
// damaged appearance for an empty one.
#include "core/model/annotation.h"

#include <cmath>
#include <utility>
#include <variant>

#include "base/ascii.h"
#include "base/civil_time.h"
#include "core/model/detail/element_util.h"
#include "core/model/entry_file.h"
#include "core/model/value_types.h"
#include "core/xml/number_format.h"

namespace ofd {

namespace {

using detail::element_named;
using detail::owned_text;

using base::equals_ascii_nocase;

// Appearances are placed relative to their container unless an object
// already sits away from the origin; below this an origin counts as zero.
constexpr double kOriginEpsilon = 1e-9;

// An object without a boundary counts as sitting at the origin, and so does a nested block. Both
// place_appearance_objects and standard_annot_element decide by this one test, so what the writer
// wraps in a block is exactly what the reader would otherwise take for page coordinates; changing
// it for one side alone would break that agreement.
bool has_offset_boundary(const PageObject& object) {
  return std::visit(
      [](const auto& kind) {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, PageBlock>) {
          return false;  // nested blocks are not looked into
        } else {
          const auto& box = kind.props.boundary;
          return box &&
                 (std::fabs(box->x) >= kOriginEpsilon || std::fabs(box->y) >= kOriginEpsilon);
        }
      },
      object.variant());
}

// Reads the objects of one container and places them.
OfdResult<void> collect_container(const XmlElement& container, std::vector<AnnotObjectGroup>& out) {
  // Parsing is finished before `out` is touched, so a container that fails adds no group.
  auto objects = parse_page_objects(container);
  if (!objects) return ofd_fail(std::move(objects.error()));
  place_appearance_objects(container.attributes, std::move(*objects), out);
  return {};
}

// The union of the boundaries of `objects`, nested blocks looked into.
void extend_union(const std::vector<PageObject>& objects, std::optional<StBox>& out) {
  for (const PageObject& object : objects) {
    std::visit(
        [&](const auto& kind) {
          if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, PageBlock>) {
            extend_union(kind.objects, out);
          } else if (const auto& box = kind.props.boundary) {
            // The first box found is taken as it is. Starting from a zero box instead would pull
            // the page origin into every union.
            if (!out) {
              out = *box;
              return;
            }
            // Width and height cannot be merged directly, so the far corners are compared and
            // turned back into a size. Boxes 10 20 30 40 and 5 50 10 20 have far corners 40,60 and
            // 15,70, which gives 5 20 35 50.
            const double x0 = std::min(out->x, box->x), y0 = std::min(out->y, box->y);
            const double x1 = std::max(out->x + out->w, box->x + box->w);
            const double y1 = std::max(out->y + out->h, box->y + box->h);
            out = StBox{x0, y0, x1 - x0, y1 - y0};
          }
        },
        object.variant());
  }
}

}  // namespace

AnnotType parse_annot_type(std::string_view text) {
  if (equals_ascii_nocase(text, "stamp")) return AnnotType::Stamp;
  if (equals_ascii_nocase(text, "watermark")) return AnnotType::Watermark;
  if (equals_ascii_nocase(text, "link")) return AnnotType::Link;
  if (equals_ascii_nocase(text, "path")) return AnnotType::Path;
  if (equals_ascii_nocase(text, "highlight") || equals_ascii_nocase(text, "highlite")) {
    return AnnotType::Highlight;
  }
  return AnnotType::Other;
}

std::string_view annot_type_text(AnnotType kind) {
  switch (kind) {
    case AnnotType::Stamp:
      return "Stamp";
    case AnnotType::Watermark:
      return "Watermark";
    case AnnotType::Link:
      return "Link";
    case AnnotType::Path:
      return "Path";
    case AnnotType::Highlight:
      return "Highlight";
    case AnnotType::Other:
      return "Other";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can still warn when a new enumerator is left out.
  return "Other";
}

OfdAnnot parse_annot(const XmlElement& element) {
  OfdAnnot annot;
  if (auto type = attr_text(element, "Type")) {
    annot.kind = parse_annot_type(*type);
    // The comparison is exact although the type was matched without regard to case. "highlite"
    // gives Highlight, whose text differs, so the spelling is kept and write_annot puts it back
    // unchanged. An empty Type leaves type_text unset and is later written as "Other".
    if (!type->empty() && *type != annot_type_text(annot.kind))
      annot.type_text = std::string(*type);
  }
  annot.id = attr_u64(element, "ID");
  if (auto ref = attr_text(element, "PageRef")) annot.page_ref = parse_refid(*ref);
  annot.remark = owned_text(attr_text(element, "Remark"));
  annot.author = owned_text(attr_text(element, "Author"));
  annot.creat_time = owned_text(attr_text(element, "CreatTime"));
  annot.file = owned_text(attr_text(element, "File"));
  return annot;
}

std::vector<OfdAnnot> parse_annotations_xml(const XmlElement& root) {
  std::vector<OfdAnnot> out;
  for (const XmlElement& child : root.children) {
    if (child.name == "Annot") out.push_back(parse_annot(child));
  }
  for (const XmlElement& child : root.children) {
    if (child.name != "Page") continue;
    auto page_id = attr_u64(child, "PageID");
    auto file = child_text(child, "FileLoc");
    // The id is tested for presence, not for value, so a PageID of 0 is still usable. An Annot
    // child has no such condition and is kept even without a page or a file.
    if (!page_id || !file || file->empty()) continue;
    OfdAnnot annot;
    annot.page_ref = page_id;
    annot.file = std::string(*file);
    out.push_back(std::move(annot));
  }
  return out;
}

// A Page element has room for a page and a file only, so every other field must be unset or it
// would be lost in writing; a field added to OfdAnnot needs a test here too. An Annot read with
// Type "Other", a PageRef and a File also passes, and is therefore written back as a Page.
bool annot_fits_page_entry(const OfdAnnot& annot) {
  return annot.page_ref && annot.file && !annot.file->empty() && !annot.id &&
         annot.kind == AnnotType::Other && !annot.type_text && !annot.remark && !annot.author &&
         !annot.creat_time;
}

// The reader lists the Annot entries before the Page entries, so they are
// written in that order: a list read back keeps its order.
XmlElement write_annotations_xml(const std::vector<OfdAnnot>& annots) {
  XmlElement root = element_named("Annotations");
  root.children.reserve(annots.size());
  for (const OfdAnnot& annot : annots) {
    if (!annot_fits_page_entry(annot)) root.children.push_back(write_annot(annot));
  }
  for (const OfdAnnot& annot : annots) {
    if (!annot_fits_page_entry(annot)) continue;
    // Both dereferences, here and for the file below, rely on annot_fits_page_entry having found
    // the values present.
    XmlElement page = with_attr_u64(element_named("Page"), "PageID", *annot.page_ref);
    write_text_child(page, "FileLoc", *annot.file);
    root.children.push_back(std::move(page));
  }
  return root;
}

XmlElement write_annot(const OfdAnnot& annot) {
  XmlElement e = element_named("Annot");
  if (annot.id) set_attr_u64(e, "ID", *annot.id);
  set_attr(e, "Type",
           annot.type_text ? std::string_view(*annot.type_text) : annot_type_text(annot.kind));
  if (annot.page_ref) set_attr_u64(e, "PageRef", *annot.page_ref);
  // The pairs hold pointers to the optionals, so no text is copied: `*value` is the optional being
  // tested and `**value` its string. The order of this list is the order of the attributes.
  for (auto [name, value] : {std::pair{"Remark", &annot.remark},
                             {"Author", &annot.author},
                             {"CreatTime", &annot.creat_time},
                             {"File", &annot.file}}) {
    if (*value) set_attr(e, name, **value);
  }
  return e;
}

OfdResult<std::vector<AnnotObjectGroup>> collect_annot_appearance(const XmlElement& root) {
  std::vector<AnnotObjectGroup> out;
  for (const XmlElement& child : root.children) {
    if (child.name != "PageBlock") continue;
    if (auto r = collect_container(child, out); !r) return ofd_fail(std::move(r.error()));
  }
  for (const XmlElement& annot : root.children) {
    if (annot.name != "Annot") continue;
    for (const XmlElement& child : annot.children) {
      if (child.name != "Appearance") continue;
      if (auto r = collect_container(child, out); !r) return ofd_fail(std::move(r.error()));
    }
  }
  // This covers a root that is itself the annotation and holds its Appearance directly, with no
  // Annot level between.
  for (const XmlElement& child : root.children) {
    if (child.name != "Appearance") continue;
    if (auto r = collect_container(child, out); !r) return ofd_fail(std::move(r.error()));
  }
  return out;
}

// The group is moved as a whole or not at all. With Boundary "10 20 30 40", an object at 0 0 goes
// to 10 20, but if another object of the group sits at 5 5, both stay where they are.
void place_appearance_objects(const std::vector<XmlAttribute>& container_attributes,
                              AnnotObjectGroup group, std::vector<AnnotObjectGroup>& out) {
  bool in_page_space = false;
  for (const PageObject& object : group)
    in_page_space = in_page_space || has_offset_boundary(object);
  if (!in_page_space) {
    for (const XmlAttribute& attr : container_attributes) {
      if (attr.name != "Boundary") continue;
      if (auto box = parse_box(attr.value)) translate_objects(group, box->x, box->y);
      // The search ends at the first Boundary even when it does not read as a box; a later one is
      // not tried.
      break;
    }
  }
  // An empty group is appended too, so each container that parses yields one group.
  out.push_back(std::move(group));
}

XmlElement annot_part_element(const std::vector<AnnotObjectGroup>& groups) {
  XmlElement root = element_named("Annot");
  root.children.reserve(groups.size());
  for (const AnnotObjectGroup& group : groups) {
    // No Boundary is added to the block, so place_appearance_objects finds nothing to move by and
    // the coordinates read back as they were.
    root.children.push_back(write_page_block(PageBlock{group}, 2));
  }
  return root;
}

// The result is a view into `text` and is valid only as long as that text is.
std::optional<std::string_view> leading_calendar_date(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  int fields[3] = {0, 0, 0};
  for (std::size_t i = 0, field = 0; i < 10; ++i) {
    const char c = text[i];
    // Positions 4 and 7 must be dashes, and each one moves on to the next field. "2024-03-05"
    // builds 2024, 3 and 5 digit by digit; with at most four digits in a field, the int cannot
    // overflow.
    if (i == 4 || i == 7) {
      if (c != '-') return std::nullopt;
      ++field;
    } else if (c >= '0' && c <= '9') {
      fields[field] = fields[field] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  // The character after the date must end it: "2024-03-05T10:00" passes, while "2024-03-051" is
  // refused instead of being cut to a date it does not state.
  if (text.size() > 10 && std::string_view("T +-Z").find(text[10]) == std::string_view::npos) return std::nullopt;
  if (!base::is_calendar_date(fields[0], fields[1], fields[2])) return std::nullopt;
  return text.substr(0, 10);
}

// The groups are taken by value because their objects are moved into the appearance.
// `fallback_date` is written as given, without the check that `creat_time` goes through, so the
// caller has to supply a proper date. `last_id` is both read and advanced, so passing the same
// variable from call to call keeps the block IDs distinct.
XmlElement standard_annot_element(const OfdAnnot& annot, std::vector<AnnotObjectGroup> groups,
                                  std::string_view fallback_date, std::uint64_t& last_id) {
  XmlElement e = element_named("Annot");
  if (annot.id) set_attr_u64(e, "ID", *annot.id);
  set_attr(e, "Type", annot.kind == AnnotType::Other ? "Path" : annot_type_text(annot.kind));
  set_attr(e, "Creator", annot.author ? std::string_view(*annot.author) : "OrvaneOFD");
  const std::optional<std::string_view> date =
      annot.creat_time ? leading_calendar_date(*annot.creat_time) : std::nullopt;
  set_attr(e, "LastModDate", date ? *date : fallback_date);
  // Type has just been written as "Path" for Other, so the text that was read survives here:
  // "Popup" becomes Type "Path" with Subtype "Popup". For a named type such as "link", the
  // canonical Type is enough and the spelling is dropped.
  if (annot.kind == AnnotType::Other && annot.type_text) set_attr(e, "Subtype", *annot.type_text);
  if (annot.remark) write_text_child(e, "Remark", *annot.remark);

  std::vector<PageObject> objects;
  for (AnnotObjectGroup& group : groups)
    objects.insert(objects.end(), std::make_move_iterator(group.begin()),
                   std::make_move_iterator(group.end()));
  std::optional<StBox> area;
  // The union has to be taken before the objects are moved, since it supplies both the Boundary
  // and the distance of the move.
  extend_union(objects, area);
  XmlElement appearance;
  if (!area) {
    appearance = write_page_block(PageBlock{std::move(objects)}, 3);
  } else {
    // Boxes 10 20 30 40 and 50 20 10 10 have the union 10 20 50 40. The move puts them at 0 0 and
    // 40 0, and the second, being off the origin, causes the wrapping below.
    translate_objects(objects, -area->x, -area->y);
    bool off_origin = false;
    for (const PageObject& object : objects) off_origin = off_origin || has_offset_boundary(object);
    if (off_origin) {
      PageBlock block;
      block.objects = std::move(objects);
      // The ID is advanced only when a block is really made; otherwise `last_id` is left as it
      // came in.
      block.id = ++last_id;
      std::vector<PageObject> wrapped;
      wrapped.emplace_back(std::move(block));
      // The appearance now has a single PageBlock as its direct child. has_offset_boundary does
      // not look inside it, so place_appearance_objects will apply the Boundary.
      objects = std::move(wrapped);
    }
    appearance = write_page_block(PageBlock{std::move(objects)}, 3);
    appearance.attributes.insert(appearance.attributes.begin(),
                                 {"Boundary", format_box(area->x, area->y, area->w, area->h)});
  }
  // The element was produced by the page block writer, which is reused for its object children;
  // renaming it makes it the Appearance.
  appearance.name = "Appearance";
  e.children.push_back(std::move(appearance));
  return e;
}

XmlElement page_annot_element(std::vector<XmlElement> annots) {
  XmlElement root = element_named("PageAnnot");
  root.children = std::move(annots);
  return root;
}

OfdResult<std::vector<PageAnnotEntry>> parse_page_annot(const XmlElement& root) {
  std::vector<PageAnnotEntry> out;
  for (const XmlElement& child : root.children) {
    if (child.name != "Annot") continue;
    PageAnnotEntry entry;
    entry.annot = parse_annot(child);
    // parse_annot looks for the index's attribute names, but a page part keeps these values as
    // Creator, LastModDate and a Remark child. The three assignments are unconditional, so an
    // Author, CreatTime or Remark attribute on this element does not survive, even when its
    // counterpart is missing.
    entry.annot.author = owned_text(attr_text(child, "Creator"));
    entry.annot.creat_time = owned_text(attr_text(child, "LastModDate"));
    entry.annot.remark = owned_text(child_text(child, "Remark"));
    // In the standard layout an appearance's objects are relative to its
    // Boundary, whatever their own origins (converter__signout's text sits
    // 0.38 mm into its appearance): placed as the renderer draws them.
    for (const XmlElement& appearance : child.children) {
      if (appearance.name != "Appearance") continue;
      auto objects = parse_page_objects(appearance);
      if (!objects) return ofd_fail(std::move(objects.error()));
      // Without a Boundary, or with one that is not a box, the objects keep the coordinates they
      // were read with, and the group is still added.
      if (const auto boundary = attr_text(appearance, "Boundary"))
        if (auto box = parse_box(*boundary)) translate_objects(*objects, box->x, box->y);
      entry.groups.push_back(std::move(*objects));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace ofd
