// The census of the forms an OFD package's XML parts use, against the
// forms of the XML schema published with GB/T 33190-2016.
//
// The schema is held as its complex types: each with the attributes it
// allows and its child elements, each child naming its type ("" for an
// element of text only, "*" for content the standard leaves free). A part
// is walked from its root (whose name gives its type); every element is
// counted under "Type/Child" and every attribute under "Type@Name". A
// child or attribute the type does not list is a form outside the
// standard; a root the table does not know is not an OFD part (custom tag
// data, say) and is not walked, but for the root "Annot", the page
// annotation part of older builds of this tool.
//
// Beside the element paths, value forms that the standard reads otherwise
// than older builds wrote them:
//   "ImageObject without CTM"        the image is drawn in the unit square
//                                    the CTM maps (1 x 1 mm without one)
//   "Alpha not an integer 0-255"     (a fraction such as 0.5, or 1)
//   "colour without ColorSpace and not of the default space's components"
//                                    a Value without ColorSpace is in the
//                                    document's DefaultCS (RGB, three
//                                    components, without one)
//   "stroked PathObject whose stroke leaves its Boundary"  the Boundary
//                                    clips: the path's box grown by half the
//                                    line width (its own, else 0.353 mm;
//                                    through the CTM) must lie inside it
//   "Font file that is a collection" a font file names no face
//   "Clip Area without Path or Text"
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "core/package/part_map.h"
#include "core/model/path_data.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"

namespace testsupport::census {

struct Child {
  const char* name;
  const char* type;  // "" text only, "*" free content
};

struct SchemaType {
  const char* name;    // the type, as the census names it
  const char* clause;  // where the standard defines it
  std::vector<const char*> attributes;
  std::vector<Child> children;
};

// The attributes every graphic unit (CT_GraphicUnit) carries, and the
// children of every block of page objects (CT_PageBlock).
inline std::vector<const char*> graphic_unit(std::vector<const char*> own) {
  std::vector<const char*> out = {"ID",         "Boundary",  "Name",       "Visible",
                                  "CTM",        "DrawParam", "LineWidth",  "Cap",
                                  "Join",       "MiterLimit", "DashOffset", "DashPattern",
                                  "Alpha"};
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

inline std::vector<Child> block_children() {
  return {{"TextObject", "Text"},
          {"PathObject", "Path"},
          {"ImageObject", "Image"},
          {"CompositeObject", "Composite"},
          {"PageBlock", "PageBlock"}};
}

inline std::vector<Child> graphic_children(std::vector<Child> own) {
  std::vector<Child> out = {{"Actions", "Actions"}, {"Clips", "Clips"}};
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

inline std::vector<Child> with_block(std::vector<Child> own) {
  std::vector<Child> out = block_children();
  out.insert(out.end(), own.begin(), own.end());
  return out;
}

inline std::vector<Child> color_children() {
  return {{"Pattern", "Pattern"},
          {"AxialShd", "AxialShd"},
          {"RadialShd", "RadialShd"},
          {"GouraudShd", "GouraudShd"},
          {"LaGourandShd", "LaGourandShd"}};
}

// GB/T 33190-2016's schema (OFD.xsd, Document.xsd, Page.xsd,
// Definitions.xsd, Res.xsd, Annotations.xsd, Annotation.xsd,
// Attachments.xsd, CustomTags.xsd, Signatures.xsd, Signature.xsd,
// Extensions.xsd, Version.xsd), type by type.
inline const std::vector<SchemaType>& schema() {
  static const std::vector<SchemaType> types = {
      // The main entry, OFD.xml.
      {"OFD", "7.4 主入口, OFD.xsd", {"Version", "DocType"}, {{"DocBody", "DocBody"}}},
      {"DocBody", "7.4 主入口, OFD.xsd", {},
       {{"DocInfo", "DocInfo"}, {"DocRoot", ""}, {"Versions", "Versions"}, {"Signatures", ""}}},
      {"DocInfo", "7.4 主入口, OFD.xsd CT_DocInfo", {},
       {{"DocID", ""}, {"Title", ""}, {"Author", ""}, {"Subject", ""}, {"Abstract", ""},
        {"CreationDate", ""}, {"ModDate", ""}, {"DocUsage", ""}, {"Cover", ""},
        {"Keywords", "Keywords"}, {"Creator", ""}, {"CreatorVersion", ""},
        {"CustomDatas", "CustomDatas"}}},
      {"Keywords", "7.4 主入口, OFD.xsd CT_DocInfo", {}, {{"Keyword", ""}}},
      {"CustomDatas", "7.4 主入口, OFD.xsd CT_DocInfo", {}, {{"CustomData", "CustomData"}}},
      {"CustomData", "7.4 主入口, OFD.xsd CT_DocInfo", {"Name"}, {}},
      {"Versions", "7.4 主入口, OFD.xsd", {}, {{"Version", "VersionEntry"}}},
      {"VersionEntry", "7.4 主入口, OFD.xsd", {"ID", "Index", "Current", "BaseLoc"}, {}},
      // Document.xml.
      {"Document", "7.5 文档根节点, Document.xsd", {},
       {{"CommonData", "CommonData"}, {"Pages", "Pages"}, {"Outlines", "Outlines"},
        {"Permissions", "Permissions"}, {"Actions", "Actions"}, {"VPreferences", "VPreferences"},
        {"Bookmarks", "Bookmarks"}, {"Attachments", ""}, {"Annotations", ""}, {"CustomTags", ""},
        {"Extensions", ""}}},
      {"CommonData", "7.5 文档根节点, Document.xsd CT_CommonData", {},
       {{"MaxUnitID", ""}, {"PageArea", "PageArea"}, {"PublicRes", ""}, {"DocumentRes", ""},
        {"TemplatePage", "TemplatePage"}, {"DefaultCS", ""}}},
      {"TemplatePage", "7.5 文档根节点, Document.xsd CT_TemplatePage", {"ID", "Name", "ZOrder", "BaseLoc"}, {}},
      {"PageArea", "7.7 页对象, Definitions.xsd CT_PageArea", {},
       {{"PhysicalBox", ""}, {"ApplicationBox", ""}, {"ContentBox", ""}, {"BleedBox", ""}}},
      {"Pages", "7.5 文档根节点, Document.xsd", {}, {{"Page", "PageEntry"}}},
      {"PageEntry", "7.5 文档根节点, Document.xsd", {"ID", "BaseLoc"}, {}},
      {"Outlines", "7.5 文档根节点, Document.xsd CT_OutlineElem", {}, {{"OutlineElem", "OutlineElem"}}},
      {"OutlineElem", "7.5 文档根节点, Document.xsd CT_OutlineElem", {"Title", "Count", "Expanded"},
       {{"Actions", "Actions"}, {"OutlineElem", "OutlineElem"}}},
      {"Permissions", "7.5 文档根节点, Document.xsd CT_Permission", {},
       {{"Edit", ""}, {"Annot", ""}, {"Export", ""}, {"Signature", ""}, {"Watermark", ""},
        {"PrintScreen", ""}, {"Print", "Print"}, {"ValidPeriod", "ValidPeriod"}}},
      {"Print", "7.5 文档根节点, Document.xsd CT_Permission", {"Printable", "Copies"}, {}},
      {"ValidPeriod", "7.5 文档根节点, Document.xsd CT_Permission", {"StartDate", "EndDate"}, {}},
      {"VPreferences", "7.5 文档根节点, Document.xsd CT_VPreferences", {},
       {{"PageMode", ""}, {"PageLayout", ""}, {"TabDisplay", ""}, {"HideToolbar", ""},
        {"HideMenubar", ""}, {"HideWindowUI", ""}, {"ZoomMode", ""}, {"Zoom", ""}}},
      {"Bookmarks", "7.5 文档根节点, Document.xsd CT_Bookmark", {}, {{"Bookmark", "Bookmark"}}},
      {"Bookmark", "7.5 文档根节点, Document.xsd CT_Bookmark", {"Name"}, {{"Dest", "Dest"}}},
      // Actions.
      {"Actions", "动作, Definitions.xsd CT_Action", {}, {{"Action", "Action"}}},
      {"Action", "动作, Definitions.xsd CT_Action", {"Event"},
       {{"Region", "Region"}, {"Goto", "Goto"}, {"URI", "URI"}, {"GotoA", "GotoA"},
        {"Sound", "Sound"}, {"Movie", "Movie"}}},
      {"Goto", "动作, Definitions.xsd CT_GoTo", {}, {{"Dest", "Dest"}, {"Bookmark", "BookmarkRef"}}},
      {"BookmarkRef", "动作, Definitions.xsd CT_GoTo", {"Name"}, {}},
      {"Dest", "动作, Definitions.xsd CT_Dest", {"Type", "PageID", "Left", "Top", "Right", "Bottom", "Zoom"}, {}},
      {"URI", "动作, Definitions.xsd CT_URI", {"URI", "Base", "Target"}, {}},
      {"GotoA", "动作, Definitions.xsd CT_GotoA", {"AttachID", "NewWindow"}, {}},
      {"Sound", "动作, Definitions.xsd CT_Sound", {"ResourceID", "Volume", "Repeat", "Synchronous"}, {}},
      {"Movie", "动作, Definitions.xsd CT_Movie", {"ResourceID", "Operator"}, {}},
      {"Region", "动作, Definitions.xsd CT_Region", {}, {{"Area", "RegionArea"}}},
      {"RegionArea", "动作, Definitions.xsd CT_Region", {"Start"},
       {{"Move", "Point1"}, {"Line", "Point1"}, {"QuadraticBezier", "Bezier2"},
        {"CubicBezier", "Bezier3"}, {"Arc", "Arc"}, {"Close", ""}}},
      {"Point1", "动作, Definitions.xsd CT_Region", {"Point1"}, {}},
      {"Bezier2", "动作, Definitions.xsd CT_Region", {"Point1", "Point2"}, {}},
      {"Bezier3", "动作, Definitions.xsd CT_Region", {"Point1", "Point2", "Point3"}, {}},
      {"Arc", "动作, Definitions.xsd CT_Region", {"SweepDirection", "LargeArc", "RotationAngle", "EllipseSize", "EndPoint"}, {}},
      // Pages and their content.
      {"Page", "7.7 页对象, Page.xsd", {},
       {{"Template", "PageTemplate"}, {"PageRes", ""}, {"Area", "PageArea"},
        {"Content", "Content"}, {"Actions", "Actions"}}},
      {"PageTemplate", "7.7 页对象, Page.xsd", {"TemplateID", "ZOrder"}, {}},
      {"Content", "7.7 页对象, Page.xsd", {}, {{"Layer", "Layer"}}},
      {"Layer", "7.7 页对象, Page.xsd CT_Layer", {"Type", "DrawParam", "ID"}, block_children()},
      {"PageBlock", "7.7 页对象, Page.xsd CT_PageBlock", {"ID"}, block_children()},
      {"Clips", "图元, Page.xsd CT_GraphicUnit", {}, {{"Clip", "Clip"}}},
      {"Clip", "裁剪区, Page.xsd CT_Clip", {}, {{"Area", "ClipArea"}}},
      {"ClipArea", "裁剪区, Page.xsd CT_Clip", {"DrawParam", "CTM"}, {{"Path", "Path"}, {"Text", "Text"}}},
      {"Path", "路径, Page.xsd CT_Path", graphic_unit({"Stroke", "Fill", "Rule"}),
       graphic_children({{"StrokeColor", "Color"}, {"FillColor", "Color"}, {"AbbreviatedData", ""}})},
      {"Text", "文字, Page.xsd CT_Text",
       graphic_unit({"Font", "Size", "Stroke", "Fill", "HScale", "ReadDirection", "CharDirection", "Weight", "Italic"}),
       graphic_children({{"FillColor", "Color"}, {"StrokeColor", "Color"}, {"CGTransform", "CGTransform"},
                         {"TextCode", "TextCode"}})},
      {"TextCode", "文字, Page.xsd CT_Text", {"X", "Y", "DeltaX", "DeltaY"}, {}},
      {"CGTransform", "文字, Page.xsd CT_CGTransform", {"CodePosition", "CodeCount", "GlyphCount"}, {{"Glyphs", ""}}},
      {"Image", "图像, Page.xsd CT_Image", graphic_unit({"ResourceID", "Substitution", "ImageMask"}),
       graphic_children({{"Border", "Border"}})},
      {"Border", "图像, Page.xsd CT_Image",
       {"LineWidth", "HorizonalCornerRadius", "VerticalCornerRadius", "DashOffset", "DashPattern"},
       {{"BorderColor", "Color"}}},
      {"Composite", "复合对象, Page.xsd CT_Composite", graphic_unit({"ResourceID"}), graphic_children({})},
      // Colours.
      {"Color", "颜色, Page.xsd CT_Color", {"Value", "Index", "ColorSpace", "Alpha"}, color_children()},
      {"Pattern", "颜色, Page.xsd CT_Pattern",
       {"Width", "Height", "XStep", "YStep", "ReflectMethod", "RelativeTo", "CTM"}, {{"CellContent", "CellContent"}}},
      {"CellContent", "颜色, Page.xsd CT_Pattern", {"Thumbnail"}, block_children()},
      {"AxialShd", "颜色, Page.xsd CT_AxialShd", {"MapType", "MapUnit", "Extend", "StartPoint", "EndPoint"},
       {{"Segment", "Segment"}}},
      {"RadialShd", "颜色, Page.xsd CT_RadialShd",
       {"MapType", "MapUnit", "Eccentricity", "Angle", "StartPoint", "StartRadius", "EndPoint", "EndRadius", "Extend"},
       {{"Segment", "Segment"}}},
      {"Segment", "颜色, Page.xsd CT_AxialShd", {"Position"}, {{"Color", "Color"}}},
      {"GouraudShd", "颜色, Page.xsd CT_GouraudShd", {"Extend"},
       {{"Point", "GouraudPoint"}, {"BackColor", "Color"}}},
      {"GouraudPoint", "颜色, Page.xsd CT_GouraudShd", {"X", "Y", "EdgeFlag"}, {{"Color", "Color"}}},
      {"LaGourandShd", "颜色, Page.xsd CT_LaGouraudShd", {"VerticesPerRow", "Extend"},
       {{"Point", "LaGourandPoint"}, {"BackColor", "Color"}}},
      {"LaGourandPoint", "颜色, Page.xsd CT_LaGouraudShd", {"X", "Y"}, {{"Color", "Color"}}},
      // Resources.
      {"Res", "7.9 资源, Res.xsd", {"BaseLoc"},
       {{"ColorSpaces", "ColorSpaces"}, {"DrawParams", "DrawParams"}, {"Fonts", "Fonts"},
        {"MultiMedias", "MultiMedias"}, {"CompositeGraphicUnits", "CompositeGraphicUnits"}}},
      {"ColorSpaces", "7.9 资源, Res.xsd CT_ColorSpace", {}, {{"ColorSpace", "ColorSpace"}}},
      {"ColorSpace", "7.9 资源, Res.xsd CT_ColorSpace", {"ID", "Type", "BitsPerComponent", "Profile"},
       {{"Palette", "Palette"}}},
      {"Palette", "7.9 资源, Res.xsd CT_ColorSpace", {}, {{"CV", ""}}},
      {"DrawParams", "7.9 资源, Res.xsd CT_DrawParam", {}, {{"DrawParam", "DrawParam"}}},
      {"DrawParam", "7.9 资源, Res.xsd CT_DrawParam",
       {"ID", "Relative", "LineWidth", "Join", "Cap", "DashOffset", "DashPattern", "MiterLimit"},
       {{"FillColor", "Color"}, {"StrokeColor", "Color"}}},
      {"Fonts", "7.9 资源, Res.xsd CT_Font", {}, {{"Font", "Font"}}},
      {"Font", "7.9 资源, Res.xsd CT_Font",
       {"ID", "FontName", "FamilyName", "Charset", "Italic", "Bold", "Serif", "FixedWidth"}, {{"FontFile", ""}}},
      {"MultiMedias", "7.9 资源, Res.xsd CT_MultiMedia", {}, {{"MultiMedia", "MultiMedia"}}},
      {"MultiMedia", "7.9 资源, Res.xsd CT_MultiMedia", {"ID", "Type", "Format"}, {{"MediaFile", ""}}},
      {"CompositeGraphicUnits", "7.9 资源, Res.xsd CT_VectorG", {},
       {{"CompositeGraphicUnit", "CompositeGraphicUnit"}}},
      {"CompositeGraphicUnit", "7.9 资源, Res.xsd CT_VectorG", {"ID", "Width", "Height"},
       {{"Thumbnail", ""}, {"Substitution", ""}, {"Content", "PageBlock"}}},
      // Annotations.
      {"Annotations", "注释, Annotations.xsd", {}, {{"Page", "AnnotationsPage"}}},
      {"AnnotationsPage", "注释, Annotations.xsd", {"PageID"}, {{"FileLoc", ""}}},
      {"PageAnnot", "注释, Annotation.xsd", {}, {{"Annot", "Annot"}}},
      {"Annot", "注释, Annotation.xsd",
       {"ID", "Type", "Creator", "LastModDate", "Visible", "Subtype", "Print", "NoZoom", "NoRotate", "ReadOnly"},
       {{"Remark", ""}, {"Parameters", "Parameters"}, {"Appearance", "Appearance"}}},
      {"Parameters", "注释, Annotation.xsd", {}, {{"Parameter", "Parameter"}}},
      {"Parameter", "注释, Annotation.xsd", {"Name"}, {}},
      {"Appearance", "注释, Annotation.xsd", {"Boundary"}, block_children()},
      // Attachments, custom tags, extensions, signatures, versions.
      {"Attachments", "附件, Attachments.xsd", {}, {{"Attachment", "Attachment"}}},
      {"Attachment", "附件, Attachments.xsd CT_Attachment",
       {"ID", "Name", "Format", "CreationDate", "ModDate", "Size", "Visible", "Usage"}, {{"FileLoc", ""}}},
      {"CustomTags", "自定义标引, CustomTags.xsd", {}, {{"CustomTag", "CustomTag"}}},
      {"CustomTag", "自定义标引, CustomTags.xsd", {"NameSpace", "TypeID"}, {{"SchemaLoc", ""}, {"FileLoc", ""}}},
      {"Extensions", "扩展信息, Extensions.xsd", {}, {{"Extension", "Extension"}}},
      {"Extension", "扩展信息, Extensions.xsd CT_Extension", {"AppName", "Company", "AppVersion", "Date", "RefId"},
       {{"Property", "Property"}, {"Data", "*"}, {"ExtendData", ""}}},
      {"Property", "扩展信息, Extensions.xsd CT_Extension", {"Name", "Type"}, {}},
      {"Signatures", "数字签名, Signatures.xsd", {}, {{"MaxSignId", ""}, {"Signature", "SignatureEntry"}}},
      {"SignatureEntry", "数字签名, Signatures.xsd", {"ID", "Type", "BaseLoc"}, {}},
      {"Signature", "数字签名, Signature.xsd", {}, {{"SignedInfo", "SignedInfo"}, {"SignedValue", ""}}},
      {"SignedInfo", "数字签名, Signature.xsd", {},
       {{"Provider", "Provider"}, {"SignatureMethod", ""}, {"SignatureDateTime", ""},
        {"References", "References"}, {"StampAnnot", "StampAnnot"}, {"Seal", "Seal"}}},
      {"Provider", "数字签名, Signature.xsd", {"ProviderName", "Version", "Company"}, {}},
      {"References", "数字签名, Signature.xsd", {"CheckMethod"}, {{"Reference", "Reference"}}},
      {"Reference", "数字签名, Signature.xsd", {"FileRef"}, {{"CheckValue", ""}}},
      {"StampAnnot", "数字签名, Signature.xsd", {"ID", "PageRef", "Boundary", "Clip"}, {}},
      {"Seal", "数字签名, Signature.xsd", {}, {{"BaseLoc", ""}}},
      {"DocVersion", "版本, Version.xsd", {"ID", "Version", "Name", "CreationDate"},
       {{"FileList", "FileList"}, {"DocRoot", ""}}},
      {"FileList", "版本, Version.xsd", {}, {{"File", "VersionFile"}}},
      {"VersionFile", "版本, Version.xsd", {"ID"}, {}},
  };
  return types;
}

// Root element name -> type.
inline const std::map<std::string, std::string, std::less<>>& root_types() {
  static const std::map<std::string, std::string, std::less<>> roots = {
      {"OFD", "OFD"},           {"Document", "Document"},       {"Page", "Page"},
      {"Res", "Res"},           {"Annotations", "Annotations"}, {"PageAnnot", "PageAnnot"},
      {"Attachments", "Attachments"}, {"CustomTags", "CustomTags"}, {"Extensions", "Extensions"},
      {"Signatures", "Signatures"}, {"Signature", "Signature"},   {"DocVersion", "DocVersion"},
  };
  return roots;
}

// What one census found: every form counted by the number of times it
// occurs, those outside the standard apart, each with one part it occurs in.
struct Tally {
  std::map<std::string, std::uint64_t> standard;  // "Type/Child", "Type@Attr"
  std::map<std::string, std::uint64_t> outside;   // paths outside the schema, and value forms
  std::map<std::string, std::string> example;     // outside form -> a part it occurs in

  void note_outside(const std::string& form, const std::string& part) {
    ++outside[form];
    example.emplace(form, part);
  }
  Tally& operator+=(const Tally& t) {
    for (const auto& [k, n] : t.standard) standard[k] += n;
    for (const auto& [k, n] : t.outside) outside[k] += n;
    for (const auto& [k, v] : t.example) example.emplace(k, v);
    return *this;
  }
  std::string outside_text() const {
    std::ostringstream out;
    for (const auto& [form, n] : outside) out << "  " << form << " x" << n << " (e.g. " << example.at(form) << ")\n";
    return out.str();
  }
};

namespace detail {

inline const SchemaType* type_named(std::string_view name) {
  static const std::map<std::string, const SchemaType*, std::less<>> index = [] {
    std::map<std::string, const SchemaType*, std::less<>> m;
    for (const SchemaType& t : schema()) m.emplace(t.name, &t);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

inline const ofd::XmlAttribute* attribute(const ofd::XmlElement& e, std::string_view name) {
  for (const ofd::XmlAttribute& a : e.attributes)
    if (a.name == name) return &a;
  return nullptr;
}

inline std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The number of components of a value in the default colour space of the
// part being walked (3 unless its document's DefaultCS names a Gray or CMYK
// colour space).
inline thread_local std::size_t t_default_components = 3;

inline std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  for (const std::string& w : words(text)) {
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0') return {};
    out.push_back(v);
  }
  return out;
}

// Whether a path object's stroke stays inside its Boundary: not stroked,
// or the box of its points (curve control points included, an arc's end
// point) grown by half the line width lies in the Boundary, within the
// rounding of written numbers. Through a CTM the box's corners are mapped
// and the half width scaled by the CTM's mean enlargement.
inline bool stroke_inside_boundary(const ofd::XmlElement& e) {
  constexpr double kTolerance = 0.002;  // mm: numbers are written to 0.001
  const auto* stroke = attribute(e, "Stroke");
  if (stroke && stroke->value == "false") return true;
  const auto* boundary_text = attribute(e, "Boundary");
  const ofd::XmlElement* data = nullptr;
  for (const ofd::XmlElement& c : e.children)
    if (c.name == "AbbreviatedData") data = &c;
  if (!boundary_text || !data) return true;
  const std::vector<double> box = numbers(boundary_text->value);
  auto cmds = ofd::parse_path_data(data->text);
  if (box.size() != 4 || !cmds) return true;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const auto* ctm_text = attribute(e, "CTM");
  const std::vector<double> m = ctm_text ? numbers(ctm_text->value) : std::vector<double>{1, 0, 0, 1, 0, 0};
  if (m.size() != 6) return true;
  for (const ofd::PathCmd& cmd : *cmds)
    ofd::for_each_path_point(cmd, true, [&](double x, double y) {
      const double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    });
  if (x0 > x1) return true;
  const auto* width_text = attribute(e, "LineWidth");
  const std::vector<double> width = width_text ? numbers(width_text->value) : std::vector<double>{0.353};
  if (width.size() != 1) return true;
  const double half = width[0] / 2 * std::sqrt(std::abs(m[0] * m[3] - m[1] * m[2]));
  return x0 - half >= -kTolerance && y0 - half >= -kTolerance && x1 + half <= box[2] + kTolerance &&
         y1 + half <= box[3] + kTolerance;
}

inline void check_values(const SchemaType& type, const ofd::XmlElement& e, const std::string& part, Tally& tally) {
  const std::string_view name = type.name;
  if (name == "Image" && !attribute(e, "CTM")) tally.note_outside("ImageObject without CTM", part);
  if (const auto* alpha = attribute(e, "Alpha")) {
    const std::string& v = alpha->value;
    const bool integer = !v.empty() && v.size() <= 3 && std::ranges::all_of(v, [](char c) { return c >= '0' && c <= '9'; });
    if (!integer || std::stoi(v) > 255 || v == "1") tally.note_outside("Alpha not an integer 0-255 (or 1)", part);
  }
  if (name == "Color" && !attribute(e, "ColorSpace")) {
    if (const auto* value = attribute(e, "Value");
        value && !value->value.starts_with("SC") && words(value->value).size() != t_default_components)
      tally.note_outside("colour without ColorSpace and not of the default space's components", part);
  }
  if (name == "Path" && e.name == "PathObject" && !stroke_inside_boundary(e))
    tally.note_outside("stroked PathObject whose stroke leaves its Boundary", part);
  if (name == "ClipArea" && std::ranges::none_of(e.children, [](const ofd::XmlElement& c) {
        return c.name == "Path" || c.name == "Text";
      }))
    tally.note_outside("Clip Area without Path or Text", part);
}

inline void walk(const SchemaType& type, const ofd::XmlElement& e, const std::string& part, Tally& tally) {
  for (const ofd::XmlAttribute& a : e.attributes) {
    const std::string form = std::string(type.name) + "@" + a.name;
    if (std::ranges::find_if(type.attributes, [&](const char* n) { return a.name == n; }) != type.attributes.end())
      ++tally.standard[form];
    else
      tally.note_outside(form, part);
  }
  check_values(type, e, part, tally);
  for (const ofd::XmlElement& c : e.children) {
    const std::string form = std::string(type.name) + "/" + c.name;
    const auto child = std::ranges::find_if(type.children, [&](const Child& k) { return c.name == k.name; });
    if (child == type.children.end()) {
      tally.note_outside(form, part);
      continue;
    }
    ++tally.standard[form];
    const std::string_view child_type = child->type;
    if (child_type == "*") continue;
    if (child_type.empty()) {
      if (!c.attributes.empty() || !c.children.empty())
        tally.note_outside(form + " with attributes or children", part);
      continue;
    }
    if (const SchemaType* t = type_named(child_type)) walk(*t, c, part, tally);
  }
}

}  // namespace detail

// The census of one XML part. A part that does not read, or whose root is
// no OFD part's, adds nothing (but the older annotation part, rooted "Annot").
// `default_components`: the components of a value in the default colour
// space of the part's document.
inline void census_part(const std::string& path, std::span<const std::uint8_t> bytes, Tally& tally,
                        std::size_t default_components = 3) {
  detail::t_default_components = default_components;
  auto root = ofd::parse_xml_dom(bytes);
  if (!root) return;
  if (root->name == "Annot") {
    tally.note_outside("/Annot (a part rooted Annot)", path);
    return;
  }
  const auto it = root_types().find(root->name);
  if (it == root_types().end()) return;
  ++tally.standard["/" + root->name];
  detail::walk(*detail::type_named(it->second), *root, path, tally);
}

// Whether a part is one the census reads: its name ends in ".xml" (any case).
inline bool xml_part(std::string_view path) {
  return path.size() >= 4 && ofd::base::equals_ascii_nocase(path.substr(path.size() - 4), ".xml");
}

// Per document folder ("Doc_0/"), the components of a value in its default
// colour space: the Type of the ColorSpace, in any resource part of the
// package, whose ID the CommonData's DefaultCS of its Document.xml names
// (1 for Gray, 4 for CMYK, else 3).
inline std::map<std::string, std::size_t> default_components(const ofd::PartMap& parts) {
  std::map<std::uint64_t, std::string> space_types;
  std::map<std::string, std::uint64_t> defaults;  // folder -> DefaultCS
  const auto find = [](const ofd::XmlElement& e, std::string_view name) -> const ofd::XmlElement* {
    for (const ofd::XmlElement& c : e.children)
      if (c.name == name) return &c;
    return nullptr;
  };
  for (const auto& [path, bytes] : parts) {
    if (!xml_part(path)) continue;
    auto root = ofd::parse_xml_dom(*bytes);
    if (!root) continue;
    if (root->name == "Res") {
      if (const ofd::XmlElement* spaces = find(*root, "ColorSpaces"))
        for (const ofd::XmlElement& space : spaces->children) {
          const auto* id = detail::attribute(space, "ID");
          const auto* type = detail::attribute(space, "Type");
          if (id && type && !id->value.empty() && std::ranges::all_of(id->value, [](char c) { return c >= '0' && c <= '9'; }))
            space_types.emplace(std::stoull(id->value), ofd::base::ascii_lower(type->value));
        }
    } else if (root->name == "Document") {
      const ofd::XmlElement* common = find(*root, "CommonData");
      const ofd::XmlElement* cs = common ? find(*common, "DefaultCS") : nullptr;
      const auto w = cs ? detail::words(cs->text) : std::vector<std::string>{};
      if (w.size() == 1 && std::ranges::all_of(w[0], [](char c) { return c >= '0' && c <= '9'; }))
        defaults.emplace(path.substr(0, path.rfind('/') + 1), std::stoull(w[0]));
    }
  }
  std::map<std::string, std::size_t> out;
  for (const auto& [folder, id] : defaults) {
    const auto it = space_types.find(id);
    if (it == space_types.end()) continue;
    if (it->second == "gray") out.emplace(folder, 1);
    if (it->second == "cmyk") out.emplace(folder, 4);
  }
  return out;
}

// The census of the XML parts of `parts` that are new or changed beside
// `before` (null: all of them), and of the font files they hold: a font
// file that is a collection counts as "Font file that is a collection".
// With `before`, a form outside the standard that the parts of `before`
// already use is the producer's, carried over, and is not counted.
inline Tally census_package(const ofd::PartMap& parts, const ofd::PartMap* before = nullptr) {
  Tally tally;
  const std::map<std::string, std::size_t> components = default_components(parts);
  const auto components_of = [&](const std::string& path) -> std::size_t {
    for (const auto& [folder, n] : components)
      if (path.starts_with(folder)) return n;
    return 3;
  };
  for (const auto& [path, bytes] : parts) {
    if (before) {
      const auto it = before->find(path);
      if (it != before->end() && *it->second == *bytes) continue;
    }
    if (xml_part(path)) {
      census_part(path, *bytes, tally, components_of(path));
    } else if (bytes->size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes->data()), 4) == "ttcf") {
      tally.note_outside("Font file that is a collection", path);
    }
  }
  if (before) {
    const Tally input = census_package(*before);
    std::erase_if(tally.outside, [&](const auto& entry) { return input.outside.contains(entry.first); });
  }
  return tally;
}

// The forms other parts of the program are still being changed to leave:
// counted and shown, but not failing a census. Each goes from this list as
// its writer changes.
inline const std::set<std::string, std::less<>>& pending_forms() {
  // Empty: every writer emits the standard's forms.
  static const std::set<std::string, std::less<>> pending = {};
  return pending;
}

// The outside forms of `tally` that are not pending.
inline std::map<std::string, std::uint64_t> failing_forms(const Tally& tally) {
  std::map<std::string, std::uint64_t> out;
  for (const auto& [form, n] : tally.outside)
    if (!pending_forms().contains(form)) out.emplace(form, n);
  return out;
}

}  // namespace testsupport::census
