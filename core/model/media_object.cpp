// Image, video and composite objects: the common properties plus resource
// identifiers. The identifiers are plain decimals here; a "#" form does not
// read, unlike a text object's Font, because producers never write one and
// a silent reinterpretation would point at the wrong resource.
#include <utility>

#include "core/model/detail/element_util.h"
#include "core/model/page_object.h"

namespace ofd {

OfdResult<ImageObject> parse_image_object(const XmlElement& element) {
  auto props = parse_graphic_props(element);
  if (!props) return ofd_fail(std::move(props.error()));
  static constexpr std::string_view kAttributes[] = {"ResourceID", "ImageMask"};
  return ImageObject{std::move(*props), attr_u64(element, "ResourceID"),
                     attr_u64(element, "ImageMask"),
                     keep_unknown_xml(element, {graphic_props_names(), {kAttributes, {}}})};
}

OfdResult<VideoObject> parse_video_object(const XmlElement& element) {
  auto props = parse_graphic_props(element);
  if (!props) return ofd_fail(std::move(props.error()));
  static constexpr std::string_view kAttributes[] = {"ResourceID", "PosterID"};
  return VideoObject{std::move(*props), attr_u64(element, "ResourceID"),
                     attr_u64(element, "PosterID"),
                     keep_unknown_xml(element, {graphic_props_names(), {kAttributes, {}}})};
}

OfdResult<CompositeObject> parse_composite_object(const XmlElement& element) {
  auto props = parse_graphic_props(element);
  if (!props) return ofd_fail(std::move(props.error()));
  static constexpr std::string_view kAttributes[] = {"ResourceID"};
  return CompositeObject{std::move(*props), attr_u64(element, "ResourceID"),
                         keep_unknown_xml(element, {graphic_props_names(), {kAttributes, {}}})};
}

XmlElement write_image_object(const ImageObject& object, std::size_t depth) {
  XmlElement element = detail::element_named("ImageObject");
  if (object.image_mask) set_attr_u64(element, "ImageMask", *object.image_mask);
  const GraphicProps& p = object.props;
  if (!p.ctm && p.boundary && p.boundary->w > 0 && p.boundary->h > 0) {
    // Other readers draw an image only through its CTM, in the unit square
    // it maps; without one our renderer fills the Boundary, which the CTM
    // [w 0 0 h 0 0] says for them. Its clips stay in the Boundary's space,
    // where they were: the CTM must not move them.
    GraphicProps placed = p;
    placed.ctm = CtMatrix{p.boundary->w, 0, 0, p.boundary->h, 0, 0};
    for (Clip& clip : placed.clips) clip.trans_flag = false;
    write_graphic_props(placed, element, depth);
  } else {
    write_graphic_props(p, element, depth);
  }
  if (object.resource_id) set_attr_u64(element, "ResourceID", *object.resource_id);
  restore_kept_xml(element, object.kept, depth);
  return element;
}

XmlElement write_video_object(const VideoObject& object, std::size_t depth) {
  XmlElement element = detail::element_named("VideoObject");
  write_graphic_props(object.props, element, depth);
  if (object.resource_id) set_attr_u64(element, "ResourceID", *object.resource_id);
  if (object.poster_id) set_attr_u64(element, "PosterID", *object.poster_id);
  restore_kept_xml(element, object.kept, depth);
  return element;
}

XmlElement write_composite_object(const CompositeObject& object, std::size_t depth) {
  XmlElement element = detail::element_named("CompositeObject");
  write_graphic_props(object.props, element, depth);
  if (object.resource_id) set_attr_u64(element, "ResourceID", *object.resource_id);
  restore_kept_xml(element, object.kept, depth);
  return element;
}

}  // namespace ofd
