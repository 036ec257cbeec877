// Page objects: the content of layers, page blocks, pattern cells,
// composite units and annotation appearances.
//
//   <ofd:PathObject ... Fill="true" Rule="Even-Odd">
//     <ofd:AbbreviatedData>M 0 0 L 10 0 C</ofd:AbbreviatedData>
//   </ofd:PathObject>
//   <ofd:TextObject ... Font="3" Size="3.5" CharDirection="90">
//     <ofd:CGTransform CodePosition="0" CodeCount="2" GlyphCount="1">
//       <ofd:Glyphs>40</ofd:Glyphs></ofd:CGTransform>
//     <ofd:TextCode X="10" Y="20" DeltaX="g 2 3.5">abc</ofd:TextCode>
//   </ofd:TextObject>
//   <ofd:ImageObject ImageMask="8" ... ResourceID="7"/>
//   <ofd:VideoObject ... ResourceID="9" PosterID="10"/>
//   <ofd:CompositeObject ... ResourceID="11"/>
//   <ofd:PageBlock> ...page objects... </ofd:PageBlock>
//
// Every kind holds its GraphicProps (graphic_props.h) in `props`. Absent
// attributes stay absent, so a written file repeats only what was read;
// attributes and children no field models are kept as read (`kept`,
// kept_xml.h) and written back in place.
// Written in the forms of GB/T 33190: AbbreviatedData as a child element,
// a close as "C", the CGTransform elements of a text code as children of
// the TextObject just before their TextCode, a text code's Glyphs list as
// such mappings (one glyph per character), an ImageObject with a CTM (one
// that has none but a Boundary of positive size gets [w 0 0 h 0 0], which
// fills the Boundary as our renderer draws it without, and its clips an
// Area CTM of their own, so that the image's CTM does not move them), and
// no TransFlag on Clips. Also read, as earlier
// versions of this tool wrote them: AbbreviatedData as an attribute, a
// lone "S" as a close, CGTransform inside its TextCode, Glyphs on a
// TextCode. An absent X or Y of a TextCode reads as 0.
//
// Every record has a debug text (debug_text): its name, then each field
// with its value, in field order. Other libraries use it as a content key,
// so it is deterministic and different records give different texts.
//
// Writers keep their output within the XML reader's nesting limit
// (kXmlMaxDepth): each takes the nesting level its element gets in its part
// (1 for a root). A PageBlock that would leave its objects no room is
// written flat into its parent (only the grouping, the block's ID and its
// kept XML are lost); an object that does not fit even there is left out.
// Pages read from a part never come close to either case.
//
// Schema: GB/T 33190-2016, Page.xsd (CT_PageBlock, CT_Path, CT_Text with
// CT_CGTransform and TextCode, CT_Image, CT_Composite).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/model/graphic_props.h"
#include "core/model/kept_xml.h"
#include "core/model/path_data.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

enum class PathRule : std::uint8_t { NonZero, EvenOdd };

struct PathObject {
  GraphicProps props;
  std::vector<PathCmd> cmds;     // AbbreviatedData: the outline, in order
  std::optional<bool> fill;      // Fill; absent: consumers do not fill
  std::optional<bool> stroke;    // Stroke; absent: consumers stroke
  std::optional<PathRule> rule;  // Rule ("NonZero", "Even-Odd", ASCII case ignored)
  KeptXml kept;                  // what the element held that is not modelled (kept_xml.h)

  friend bool operator==(const PathObject&, const PathObject&) = default;
};

// A character-to-glyph mapping of a text code.
struct CgTransform {
  std::uint64_t code_position = 0;            // CodePosition (required): first character mapped
  std::optional<std::uint64_t> code_count;    // CodeCount; absent: 1 character
  std::optional<std::uint64_t> glyph_count;   // GlyphCount; absent: 1 glyph
  std::vector<std::uint64_t> glyphs;          // text of the first Glyphs child; empty without one

  friend bool operator==(const CgTransform&, const CgTransform&) = default;
};

struct TextCode {
  double x = 0;                                      // X in mm; absent reads as 0
  double y = 0;                                      // Y in mm; absent reads as 0
  std::string text;                                  // content, CR and LF removed
  // Glyphs: one index per character; read from the older attribute, and
  // written as CGTransform mappings over the characters no mapping covers.
  std::optional<std::vector<std::uint64_t>> glyphs;
  std::optional<std::vector<double>> delta_x;        // DeltaX, repeat form expanded
  std::optional<std::vector<double>> delta_y;        // DeltaY, repeat form expanded
  // Mappings of this text code: the CGTransform children of TextObject
  // between the previous TextCode and this one, then those inside it.
  std::vector<CgTransform> transforms;

  friend bool operator==(const TextCode&, const TextCode&) = default;
};

struct TextObject {
  GraphicProps props;                   // its colours are the text's colours
  std::optional<std::uint64_t> font;    // Font (leading "#" skipped): a font resource
  std::optional<double> size;           // Size in mm
  std::optional<bool> stroke;           // Stroke; absent: not stroked
  std::optional<bool> fill;             // Fill; absent: filled
  std::optional<double> h_scale;        // HScale; absent: 1
  std::optional<double> v_scale;        // VScale; absent: 1
  std::optional<std::uint32_t> weight;  // Weight
  std::optional<bool> italic;           // Italic
  std::optional<std::uint32_t> char_direction;  // CharDirection: 0, 90, 180 or 270 degrees
  std::optional<std::uint32_t> read_direction;  // ReadDirection: 0, 90, 180 or 270 degrees
  std::vector<TextCode> text_codes;     // TextCode children in document order
  KeptXml kept;                  // what the element held that is not modelled (kept_xml.h)

  friend bool operator==(const TextObject&, const TextObject&) = default;
};

struct ImageObject {
  GraphicProps props;
  std::optional<std::uint64_t> resource_id;  // ResourceID: a multimedia resource
  std::optional<std::uint64_t> image_mask;   // ImageMask: the mask image's resource
  KeptXml kept;                  // what the element held that is not modelled (kept_xml.h)

  friend bool operator==(const ImageObject&, const ImageObject&) = default;
};

struct VideoObject {
  GraphicProps props;
  std::optional<std::uint64_t> resource_id;  // ResourceID
  std::optional<std::uint64_t> poster_id;    // PosterID: the poster image's resource
  KeptXml kept;                  // what the element held that is not modelled (kept_xml.h)

  friend bool operator==(const VideoObject&, const VideoObject&) = default;
};

struct CompositeObject {
  GraphicProps props;
  std::optional<std::uint64_t> resource_id;  // ResourceID: a composite graphic unit
  KeptXml kept;                  // what the element held that is not modelled (kept_xml.h)

  friend bool operator==(const CompositeObject&, const CompositeObject&) = default;
};

// A group of page objects: a PageBlock element, or (in a layer's block
// list) a run of objects standing directly in the layer.
struct PageBlock {
  std::vector<PageObject> objects;  // in document order
  std::optional<std::uint64_t> id;  // ID of the PageBlock element
  // A run of objects standing directly in their layer, between its
  // PageBlock elements; written without a PageBlock element around them.
  bool loose = false;
  KeptXml kept;  // what the PageBlock element held that is not modelled

  friend bool operator==(const PageBlock&, const PageBlock&);
};

// One page object, in the variant order Path, Text, Image, Video,
// Composite, Block. It is a std::variant: std::visit, std::get_if and
// std::holds_alternative apply directly.
using PageObjectVariant =
    std::variant<PathObject, TextObject, ImageObject, VideoObject, CompositeObject, PageBlock>;

// The special members and the comparison are defined in page_object.cpp:
// inline, every file that copies a page, a resource set or a document would
// instantiate the copy, move, destruction and comparison of all six kinds
// (and of their colours, clips and actions) again.
struct PageObject : PageObjectVariant {
  using PageObjectVariant::PageObjectVariant;
  using PageObjectVariant::operator=;

  PageObject();
  PageObject(const PageObject&);
  PageObject(PageObject&&) noexcept;
  PageObject& operator=(const PageObject&);
  PageObject& operator=(PageObject&&) noexcept;
  ~PageObject();

  const PageObjectVariant& variant() const { return *this; }
  PageObjectVariant& variant() { return *this; }

  friend bool operator==(const PageObject& a, const PageObject& b);
};

// ---- Containers ------------------------------------------------------------

// The page objects among the element's children, in document order:
// PathObject, TextObject, ImageObject, VideoObject, CompositeObject and
// PageBlock (recursively). Every other child is skipped. The first error
// fails the whole list.
OfdResult<std::vector<PageObject>> parse_page_objects(const XmlElement& element);

// The child names parse_page_objects reads: the five kinds and PageBlock.
KnownNames page_object_names();

// The block of a PageBlock element whose objects were read: its ID and
// what else it held, kept.
PageBlock parsed_page_block(const XmlElement& element, std::vector<PageObject> objects);

// One child element as a page object; none for an element of another name
// (Layer, Clips, a name in other letter case, ...).
OfdResult<std::optional<PageObject>> parse_page_object(const XmlElement& child);

// The most levels any written object other than a block reaches below its
// own element (a clip's Area form: Clips > Clip > Area > Path >
// AbbreviatedData).
inline constexpr std::size_t kDeepestObjectReach = 5;

// "PageBlock" with its ID when set, holding one child per object (nested
// blocks as PageBlock).
XmlElement write_page_block(const PageBlock& block, std::size_t depth = 1);

// Appends the objects to `parent` (at nesting level parent_depth) as
// write_page_block does for its own children.
void write_objects_into(XmlElement& parent, const std::vector<PageObject>& objects,
                        std::size_t parent_depth);

// Appends every object to `parent`; blocks are not wrapped but have their
// objects appended to the same parent, recursively.
void write_flat_objects(XmlElement& parent, const std::vector<PageObject>& objects,
                        std::size_t parent_depth);

// Moves every object with a boundary by (dx, dy), blocks recursively; the
// size, ctm and clips stay as they are, and objects without a boundary do
// not move.
void translate_objects(std::vector<PageObject>& objects, double dx, double dy);

// ---- Kinds -------------------------------------------------------------------

// Errors of parse_graphic_props and parse_path_data pass through; Fill and
// Stroke must be "true" or "false".
OfdResult<PathObject> parse_path_object(const XmlElement& element);
// "非法字重: '{}'" for a Weight that is not an unsigned 32-bit decimal.
OfdResult<TextObject> parse_text_object(const XmlElement& element);
// "非法字形序列: '{}'" for a Glyphs entry that is not an unsigned decimal.
OfdResult<TextCode> parse_text_code(const XmlElement& element);
// CodePosition required; "字形变换 Glyphs 含非法编号: '{}'" for a bad glyph.
OfdResult<CgTransform> parse_cg_transform(const XmlElement& element);
OfdResult<ImageObject> parse_image_object(const XmlElement& element);
OfdResult<VideoObject> parse_video_object(const XmlElement& element);
OfdResult<CompositeObject> parse_composite_object(const XmlElement& element);

XmlElement write_path_object(const PathObject& object, std::size_t depth = 1);
XmlElement write_text_object(const TextObject& object, std::size_t depth = 1);
XmlElement write_text_code(const TextCode& code);
XmlElement write_cg_transform(const CgTransform& transform);
XmlElement write_image_object(const ImageObject& object, std::size_t depth = 1);
XmlElement write_video_object(const VideoObject& object, std::size_t depth = 1);
XmlElement write_composite_object(const CompositeObject& object, std::size_t depth = 1);

// The element of any object; a block as a PageBlock element.
XmlElement write_page_object(const PageObject& object, std::size_t depth = 1);

// ---- Debug texts ---------------------------------------------------------------

std::string debug_text(const PageObject& object);
std::string debug_text(const PageBlock& block);
std::string debug_text(const PathObject& object);
std::string debug_text(const TextObject& object);
std::string debug_text(const TextCode& code);
std::string debug_text(const CgTransform& transform);
std::string debug_text(const ImageObject& object);
std::string debug_text(const VideoObject& object);
std::string debug_text(const CompositeObject& object);

namespace detail {
void debug_append(DebugOut& out, const PageObject& object);
void debug_append(DebugOut& out, const PageBlock& block);
void debug_append(DebugOut& out, const PathObject& object);
void debug_append(DebugOut& out, const TextObject& object);
void debug_append(DebugOut& out, const TextCode& code);
void debug_append(DebugOut& out, const CgTransform& transform);
void debug_append(DebugOut& out, const ImageObject& object);
void debug_append(DebugOut& out, const VideoObject& object);
void debug_append(DebugOut& out, const CompositeObject& object);
void debug_append(DebugOut& out, PathRule rule);
}  // namespace detail

}  // namespace ofd
