// Annotations: the document's annotation index and the page annotation
// parts that carry the appearances.
//
//   Annotations.xml (the index):
//   <ofd:Annotations>
//     <ofd:Annot ID="3" Type="Link" PageRef="5" File="Page_5/Annot.xml"/>
//     <ofd:Page PageID="1"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>
//   </ofd:Annotations>
//
//   a page annotation part:
//   <ofd:PageAnnot>
//     <ofd:Annot Type="Stamp">
//       <ofd:Appearance Boundary="10 20 30 40">...page objects...</ofd:Appearance>
//     </ofd:Annot>
//   </ofd:PageAnnot>
//
// Every index entry is one OfdAnnot. A "Page" entry (GB/T 33190's form)
// reads as an entry of type Other with page_ref and file and nothing else,
// and such an entry is written back as a "Page" with a "FileLoc" child. An
// "Annot" entry with a "File" attribute is the form older builds of this
// tool wrote (one part per annotation, rooted "Annot" with "PageBlock"
// children); it is still read, and the package writer turns such entries
// into the standard layout (standard_annot_element, page_annot_element)
// before it writes an index. Only the index attributes listed below are
// kept in OfdAnnot: an annotation's own parameters and read-only flags stay
// in its page part.
//
// Appearances are taken out of a page annotation part as object groups,
// one per container element, and moved from the container's Boundary into
// page coordinates unless they are there already.
//
// Schema: GB/T 33190-2016, Annotations.xsd (the index) and Annotation.xsd (PageAnnot,
// Annot and its Appearance).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/page_object.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

enum class AnnotType { Stamp, Watermark, Link, Path, Highlight, Other };

// One index entry, fields in the order the writer emits them.
struct OfdAnnot {
  std::optional<std::uint64_t> id;    // ID
  AnnotType kind = AnnotType::Other;  // Type, read without regard to ASCII case
  // The Type as read, kept only when it is not empty and differs from the
  // canonical text of `kind` ("link" for Link, "Popup" for Other).
  std::optional<std::string> type_text;
  std::optional<std::uint64_t> page_ref;  // PageRef (leading "#" skipped); PageID of a Page entry
  std::optional<std::string> remark;      // Remark, verbatim
  std::optional<std::string> author;      // Author, verbatim
  std::optional<std::string> creat_time;  // CreatTime, verbatim (not a parsed date)
  std::optional<std::string> file;        // File; the FileLoc of a Page entry (trimmed)

  friend bool operator==(const OfdAnnot&, const OfdAnnot&) = default;
};

// The objects of one appearance container.
using AnnotObjectGroup = std::vector<PageObject>;

// ---- Index -----------------------------------------------------------------

// Every "Annot" child of the root, then every usable "Page" child, whatever
// their order in the file. A Page entry without a readable PageID or with
// no or a blank FileLoc is skipped. Never fails.
std::vector<OfdAnnot> parse_annotations_xml(const XmlElement& root);

// The attributes of one "Annot" element; its children are not read.
OfdAnnot parse_annot(const XmlElement& element);

// "stamp", "watermark", "link", "path", "highlight" (also "highlite"), in
// any ASCII case and untrimmed; everything else is Other.
AnnotType parse_annot_type(std::string_view text);

// "Stamp", "Watermark", "Link", "Path", "Highlight", "Other".
std::string_view annot_type_text(AnnotType kind);

// Whether the entry is written as a Page entry: page_ref and a non-empty
// file, nothing else.
bool annot_fits_page_entry(const OfdAnnot& annot);

// "Annotations": one "Annot" per record that is not annot_fits_page_entry,
// then one "Page" (PageID, FileLoc child) per record that is.
XmlElement write_annotations_xml(const std::vector<OfdAnnot>& annots);

// "Annot" with ID, Type (type_text, else the canonical text: always
// written), PageRef, Remark, Author, CreatTime, File, each when present.
XmlElement write_annot(const OfdAnnot& annot);

// ---- Appearances ---------------------------------------------------------------

// The appearance groups of an annotation part, whatever the root's name:
// first its "PageBlock" children, then every "Appearance" of every "Annot"
// child, then its own "Appearance" children, each placed by
// place_appearance_objects. The first error of parse_page_objects is the
// result, and nothing collected is kept.
OfdResult<std::vector<AnnotObjectGroup>> collect_annot_appearance(const XmlElement& root);

// Appends `group` to `out`, moved by the origin of the container's first
// "Boundary" attribute, unless an object of the group itself (nested
// blocks not looked into) has a boundary away from the origin (then the
// group is taken to be in page coordinates), or the container has no
// Boundary that reads as a box.
void place_appearance_objects(const std::vector<XmlAttribute>& container_attributes,
                              AnnotObjectGroup group, std::vector<AnnotObjectGroup>& out);

// "Annot" without attributes holding one "PageBlock" per group. The part it
// makes reads back through collect_annot_appearance to the same groups,
// their clips as clip_as_written gives them.
XmlElement annot_part_element(const std::vector<AnnotObjectGroup>& groups);

// ---- The standard layout --------------------------------------------------------

// The date "YYYY-MM-DD" that `text` begins with, when it is a day of the
// calendar (base::is_calendar_date) and the text ends there or goes on
// with "T", a space or a zone ("Z", "+", "-"); none otherwise: "0122-00-11"
// is no date, and no LastModDate is written from it.
std::optional<std::string_view> leading_calendar_date(std::string_view text);

// One "Annot" of a page annotation part, in the order the schema lists:
// ID, Type, Creator, LastModDate, Subtype (the type as read when it is not
// one of the five the standard names); then Remark and one Appearance.
//   Type         the canonical text of `kind`; Other, which the standard
//                does not name, is written as "Path"
//   Creator      `author`, or "OrvaneOFD" when there is none (required)
//   LastModDate  the date that `creat_time` begins with
//                (leading_calendar_date), else `fallback_date` (required; the standard's type is a
//                date, so the time of day is not written)
// The objects of all groups, in order, form the appearance. Its Boundary
// is the union of their boundaries and the objects are written relative
// to it, as the standard places them; when an object would then not sit at
// the origin, they are wrapped in one PageBlock, so that a reader that
// takes objects away from the origin for page coordinates still moves them
// (place_appearance_objects); that block takes the ID after `last_id`,
// which then names it. Without any boundary the objects are written as
// they are, without Boundary.
XmlElement standard_annot_element(const OfdAnnot& annot, std::vector<AnnotObjectGroup> groups,
                                  std::string_view fallback_date, std::uint64_t& last_id);

// "PageAnnot" holding the given "Annot" elements.
XmlElement page_annot_element(std::vector<XmlElement> annots);

// One "Annot" of a page annotation part as read: ID and Type (as
// parse_annot reads them), Creator (as author), LastModDate (as
// creat_time), the text of the Remark child (as remark), and the groups of
// its Appearance children, each moved by its Appearance's Boundary origin
// (when it reads as a box), as the standard places them and the renderer
// draws them: unlike collect_annot_appearance, an object away from the
// origin does not make a group page coordinates.
struct PageAnnotEntry {
  OfdAnnot annot;
  std::vector<AnnotObjectGroup> groups;
};

// Every "Annot" child of a page annotation part. The first error of
// parse_page_objects is the result.
OfdResult<std::vector<PageAnnotEntry>> parse_page_annot(const XmlElement& root);

}  // namespace ofd
