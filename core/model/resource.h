// Resource files: the colour spaces, fonts, multimedia objects, drawing
// parameters and composite graphic units that page objects name by ID.
//
//   <ofd:Res BaseLoc="Res">
//     <ofd:ColorSpaces><ofd:ColorSpace ID="1" Type="RGB" Bits="8"/></ofd:ColorSpaces>
//     <ofd:Fonts>
//       <ofd:Font ID="2" FontName="SimSun" FamilyName="SimSun" Bold="true">
//         <ofd:FontFile>font_2.ttf</ofd:FontFile>
//       </ofd:Font>
//     </ofd:Fonts>
//     <ofd:MultiMedias>
//       <ofd:MultiMedia ID="3" Type="Image" Format="PNG"><ofd:MediaFile>img.png</ofd:MediaFile>
//       </ofd:MultiMedia>
//     </ofd:MultiMedias>
//     <ofd:DrawParams><ofd:DrawParam ID="4" Relative="5" LineWidth="0.5"/></ofd:DrawParams>
//     <ofd:CompositeGraphicUnits>
//       <ofd:CompositeGraphicUnit ID="6"><ofd:Content>...page objects...</ofd:Content>
//       </ofd:CompositeGraphicUnit>
//     </ofd:CompositeGraphicUnits>
//   </ofd:Res>
//
// The reader takes every container of a kind, in document order, and a few
// forms outside the standard: file locations as attributes beside the
// standard child elements, the container pair VectorGs/VectorG beside
// CompositeGraphicUnits/CompositeGraphicUnit, a unit's objects in PageBlock
// children, Bits beside BitsPerComponent, CharSet beside Charset,
// FontFile2, ImageFile, Duration and AutoStart. The writer emits the forms
// of GB/T 33190: locations as children, drawing-parameter colours as
// FillColor/StrokeColor elements, every composite unit as a
// CompositeGraphicUnit with its objects in Content, BitsPerComponent,
// Charset.
//
// The containers' order and split are kept (ResourceSet::containers).
// Attributes and children not named below are kept as read (kept_xml.h)
// on the root and on every record, and written back in place. Absent
// values stay absent; no default (a charset, a line width) is filled in. IDs are kept as read, duplicates included; finding a
// resource by ID is resource_lookup.h's business.
//
// One bad record fails the whole file: package reading then drops the
// public or document resource file, and fails on a page's resource file.
//
// Schema: GB/T 33190-2016, Res.xsd (CT_ColorSpace, CT_Font, CT_MultiMedia,
// CT_DrawParam, CT_VectorG).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/color.h"
#include "core/model/graphic_props.h"
#include "core/model/kept_xml.h"
#include "core/model/page_object.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// One ColorSpace.
struct ColorSpaceResource {
  std::optional<std::uint64_t> id;        // ID; none when not an unsigned decimal
  std::optional<std::string> space_type;  // Type ("Gray", "RGB", "CMYK"), verbatim
  std::optional<std::string> profile;     // Profile: location of an ICC profile, verbatim
  std::optional<std::uint32_t> bits;      // BitsPerComponent, else Bits
  std::vector<std::string> palette;       // Palette: the text of each CV child, trimmed
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const ColorSpaceResource&, const ColorSpaceResource&) = default;
};

// One Font.
struct FontResource {
  std::optional<std::uint64_t> id;         // ID
  std::optional<std::string> family_name;  // FamilyName, verbatim
  std::optional<std::string> charset;      // Charset, else CharSet, verbatim (no default)
  std::optional<std::string> font_file;    // FontFile attribute, else FontFile child (trimmed)
  std::optional<std::string> font_file2;   // FontFile2, the same two forms
  std::optional<std::string> font_name;    // FontName, verbatim
  std::optional<bool> serif;               // Serif
  std::optional<bool> fixed_width;         // FixedWidth
  std::optional<bool> bold;                // Bold
  std::optional<bool> italic;              // Italic
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const FontResource&, const FontResource&) = default;
};

// The Type of a multimedia object, read exactly ("image" is no kind).
enum class MediaKind { Image, Video, Audio };

// One MultiMedia.
struct MultiMedia {
  std::optional<std::uint64_t> id;        // ID
  std::optional<double> duration;         // Duration
  std::optional<std::string> format;      // Format ("PNG", "JPEG", ...), verbatim
  std::optional<std::string> media_file;  // MediaFile attribute, else child (trimmed)
  std::optional<std::string> image_file;  // ImageFile attribute, else child (trimmed)
  std::optional<bool> auto_start;         // AutoStart
  std::optional<MediaKind> media_type;    // Type
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const MultiMedia&, const MultiMedia&) = default;
};

// One DrawParam. `relative` names the parameter whose values fill the gaps
// of this one (resolve_draw_param, resource_lookup.h).
struct DrawParam {
  std::optional<std::uint64_t> id;                  // ID
  std::optional<std::uint64_t> relative;            // Relative (leading "#" skipped)
  std::optional<double> line_width;                 // LineWidth
  std::optional<double> miter_limit;                // MiterLimit
  std::optional<double> dash_offset;                // DashOffset
  std::optional<double> alpha;                      // Alpha
  std::optional<std::vector<double>> dash_pattern;  // DashPattern
  std::optional<ColorValue> fill_color;             // FillColor attribute, else child Value
  std::optional<ColorValue> stroke_color;           // StrokeColor attribute, else child Value
  std::optional<CapStyle> cap;                      // Cap
  std::optional<JoinStyle> join;                    // Join
  std::optional<ColorAttrs> fill_attrs;             // ColorSpace, Index, Alpha of FillColor
  std::optional<ColorAttrs> stroke_attrs;           // the same of StrokeColor
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const DrawParam&, const DrawParam&) = default;
};

// One CompositeGraphicUnit or VectorG.
struct CompositeGraphicUnit {
  std::optional<std::uint64_t> id;            // ID
  std::optional<std::string> unit_type;       // Type, verbatim
  std::optional<double> width;                // Width
  std::optional<double> height;               // Height
  std::optional<std::uint64_t> thumbnail;     // Thumbnail: an image resource
  std::optional<std::uint64_t> substitution;  // Substitution: an image resource
  std::vector<PageBlock> blocks;              // each PageBlock child, then the Content child
  std::optional<std::uint64_t> content_id;    // ID of the Content child
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const CompositeGraphicUnit&, const CompositeGraphicUnit&) = default;
};

// The kinds of resource container, in the order the standard lists them.
enum class ResourceKind { ColorSpaces, Fonts, MultiMedias, DrawParams, CompositeGraphicUnits };

// One container element of a resource file as read: its kind and how many
// records of that kind's list it held (VectorGs count as composite units).
struct ResourceContainer {
  ResourceKind kind = ResourceKind::ColorSpaces;
  std::size_t count = 0;

  friend bool operator==(const ResourceContainer&, const ResourceContainer&) = default;
};

// One resource file.
struct ResourceSet {
  std::vector<ColorSpaceResource> color_spaces;       // every ColorSpaces container, in order
  std::vector<FontResource> fonts;                    // every Fonts container
  std::vector<MultiMedia> multimedias;                // every MultiMedias container
  std::vector<DrawParam> draw_params;                 // every DrawParams container
  std::vector<CompositeGraphicUnit> composite_units;  // VectorG entries first
  // BaseLoc of the root, verbatim: the folder against which the locations
  // inside the set resolve, relative to the file's own, or from the package
  // root when it begins with "/" (resource_file_base).
  std::optional<std::string> base_loc;
  // The containers in document order, so a file that splits a kind over
  // several containers, orders them its own way or has an empty one is
  // written as it was. Empty when the file has the plain layout (one
  // container per non-empty kind, in ResourceKind order), which is also
  // what the writer makes of an empty list.
  std::vector<ResourceContainer> containers;
  KeptXml kept;  // what else the element held (kept_xml.h)

  friend bool operator==(const ResourceSet&, const ResourceSet&) = default;
};

// ---- Reading ---------------------------------------------------------------

// The root of a resource file, whatever its name. The first error of any
// record is the result; no partial set is returned.
OfdResult<ResourceSet> parse_resources(const XmlElement& root);

// Parse "非法位数: '{}'" for a Bits value that is not an unsigned 32-bit
// decimal (optional "+").
OfdResult<ColorSpaceResource> parse_color_space_resource(const XmlElement& element);
// The attr_bool error for a Serif, FixedWidth, Bold or Italic other than
// "true" or "false". A FontFile attribute wins over the child, even empty.
OfdResult<FontResource> parse_font_resource(const XmlElement& element);
// The attr_number error for Duration, the attr_bool error for AutoStart.
OfdResult<MultiMedia> parse_multimedia(const XmlElement& element);
// The attr_number error for LineWidth, MiterLimit, DashOffset, Alpha;
// "未知线帽样式: '{}'", "未知连接样式: '{}'"; the parse_number_list error for
// DashPattern; the parse_color error for FillColor, StrokeColor.
OfdResult<DrawParam> parse_draw_param(const XmlElement& element);
// Errors of parse_page_objects, unchanged.
OfdResult<CompositeGraphicUnit> parse_composite_unit(const XmlElement& element);

// "Image", "Video", "Audio".
std::string_view media_kind_text(MediaKind kind);

// ---- Writing ---------------------------------------------------------------

// "Res" with BaseLoc, then the containers: as `containers` lists them, each
// taking its count of records of its kind (the last container of a kind
// takes all that remain), then one container per kind with records still
// unwritten; without `containers`, ColorSpaces, Fonts, MultiMedias,
// DrawParams and CompositeGraphicUnits, each only when its list is not
// empty.
XmlElement write_resources(const ResourceSet& set);

XmlElement write_color_space_resource(const ColorSpaceResource& space);
XmlElement write_font_resource(const FontResource& font);
XmlElement write_multimedia(const MultiMedia& media);
XmlElement write_draw_param(const DrawParam& param);
// "CompositeGraphicUnit" at nesting level `depth` of its part (3 inside a
// written Res): the objects of its one block in a Content child; several
// blocks (read from PageBlock children) as one PageBlock child each.
XmlElement write_composite_unit(const CompositeGraphicUnit& unit, std::size_t depth = 3);

}  // namespace ofd
