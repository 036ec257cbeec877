/*
 * Brings the first document's image declarations to whitelisted formats: repair_images fills in a
 * missing format name, transcodes other formats to PNG, and removes declarations whose file is not
 * in the package. Objects that drew a removed image are then taken out by
 * drop_removed_media_users, both in the model and in the template and annotation parts held as
 * XML. They come last, once it is known which IDs are no longer declared. An image that cannot be
 * decoded keeps its file and its declaration.
 */
#include "archive/repair/image_step.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "archive/check/image_format.h"
#include "archive/check/package_paths.h"
#include "archive/repair/part_keys.h"
#include "archive/repair/resource_paths.h"
#include "base/ascii.h"
#include "codecs/jbig2/jbig2.h"
#include "core/model/value_types.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "render/image/image_decode.h"
#include "render/image/png_encode.h"
#include "render/limits.h"

namespace ofd::archive {
namespace {

// The project's PNG encoder with the row filters of a file that is kept.
std::optional<std::vector<std::uint8_t>> stored_png(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> rgba) {
  auto png = render::encode_rgba_png(rgba, width, height, render::PngRowFilter::Adaptive);
  if (!png) return std::nullopt;
  return std::move(*png);
}

// A 1-bit JBIG2 page as opaque RGBA: black for a set bit, white otherwise,
// converted a row at a time. Pages whose RGBA form is over the decoders'
// cap are not transcoded, as the other formats are not.
std::optional<std::vector<std::uint8_t>> jbig2_as_png(std::span<const std::uint8_t> bytes) {
  auto bitmap = codecs::jbig2::decode_jbig2(bytes);
  if (!bitmap || bitmap->width == 0 || bitmap->height == 0) return std::nullopt;
  // Widened to 64 bits before multiplying: 40000 by 40000 pixels need 6,400,000,000 bytes, which a
  // 32-bit product would wrap.
  const std::uint64_t rgba_bytes = std::uint64_t{bitmap->width} * bitmap->height * 4;
  if (rgba_bytes > render::kMaxDecodedImageBytes) return std::nullopt;
  auto png = render::encode_rgba_png_rows(
      bitmap->width, bitmap->height,
      [&](std::uint32_t y, std::span<std::uint8_t> out) {
        const std::uint8_t* row = bitmap->data.data() + std::size_t{y} * bitmap->stride;
        for (std::uint32_t x = 0; x < bitmap->width; ++x) {
          // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted right by 7
          // - 2 = 5.
          const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
          const std::uint8_t v = black ? 0 : 255;
          out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = v;
          out[x * 4 + 3] = 255;
        }
      },
      render::PngRowFilter::Adaptive);
  if (!png) return std::nullopt;
  return std::move(*png);
}

// A position rather than a pointer to the declaration; it holds as long as nothing before it in
// the list is erased.
struct Noted {
  ResourceSet* set;
  std::size_t index;
};

// Image and video objects that draw one of `gone` (by ResourceID or
// ImageMask), taken out of the list and of its nested blocks; the count
// removed.
std::size_t drop_image_users(std::vector<PageObject>& objects, const std::set<std::uint64_t>& gone) {
  std::size_t removed = 0;
  for (PageObject& object : objects)
    if (auto* block = std::get_if<PageBlock>(&object)) removed += drop_image_users(block->objects, gone);
  // Nested blocks were cleared of users above; a block itself is kept even when nothing is left in
  // it.
  removed += std::erase_if(objects, [&](const PageObject& object) {
    if (const auto* video = std::get_if<VideoObject>(&object))
      return video->resource_id && gone.contains(*video->resource_id);
    const auto* image = std::get_if<ImageObject>(&object);
    return image && ((image->resource_id && gone.contains(*image->resource_id)) ||
                     (image->image_mask && gone.contains(*image->image_mask)));
  });
  return removed;
}

// The same on an XML tree (a template page file, an annotation file).
std::size_t drop_image_elements(XmlElement& element, const std::set<std::uint64_t>& gone) {
  std::size_t removed = 0;
  for (XmlElement& child : element.children) removed += drop_image_elements(child, gone);
  // An element goes with its whole subtree. An attribute that does not parse as a reference is
  // passed over, so that the other one can still match.
  removed += std::erase_if(element.children, [&](const XmlElement& child) {
    if (child.name != "ImageObject" && child.name != "VideoObject") return false;
    for (const char* name : {"ResourceID", "ImageMask"}) {
      auto value = attr_text(child, name);
      if (!value) continue;
      if (auto id = parse_refid(*value); id && gone.contains(*id)) return true;
    }
    return false;
  });
  return removed;
}

}  // namespace

void drop_removed_media_users(OfdPackage& package, OfdDocument& doc, const std::set<std::uint64_t>& gone,
                              std::vector<RepairAction>& actions) {
  if (gone.empty()) return;
  // Counts removed objects only; pictures cleared from units are not included, so if nothing else
  // referred to the IDs, no action is recorded.
  std::size_t removed = 0;
  // A unit's stand-in pictures go with their declarations; the unit stays.
  for (const ResourceSetRef& ref : document_resource_sets(doc))
    for (CompositeGraphicUnit& unit : ref.set->composite_units)
      for (std::optional<std::uint64_t>* picture : {&unit.thumbnail, &unit.substitution})
        if (*picture && gone.contains(**picture)) picture->reset();
  for (OfdPage& page : doc.root.pages) {
    for (Layer& layer : page.layers)
      for (PageBlock& block : layer.blocks) removed += drop_image_users(block.objects, gone);
    for (PageBlock& block : page.blocks) removed += drop_image_users(block.objects, gone);
  }
  for (TemplatePage& tpl : doc.root.templates)
    for (PageBlock& block : tpl.blocks) removed += drop_image_users(block.objects, gone);
  for (const ResourceSetRef& ref : document_resource_sets(doc))
    for (CompositeGraphicUnit& unit : ref.set->composite_units)
      for (PageBlock& block : unit.blocks) removed += drop_image_users(block.objects, gone);
  // Only templates without parsed blocks are edited as files; the others were handled in the model
  // above. The set drops repeated paths.
  std::set<std::string> files;
  for (const TemplatePage& tpl : doc.root.templates)
    if (tpl.base_loc && tpl.blocks.empty()) files.insert(resolve_loc(*tpl.base_loc, document_xml(doc)));
  if (doc.annotations)
    for (const OfdAnnot& annot : *doc.annotations)
      if (auto path = annotation_file_path(doc, annot, package.parts)) files.insert(*path);
  for (const std::string& path : files) {
    const auto key = find_part_key(package.parts, path);
    if (!key) continue;
    auto root = parse_xml_dom(*package.parts.at(*key));
    if (!root) continue;
    // Written back only when something was removed, so an unaffected part keeps its bytes.
    if (const std::size_t n = drop_image_elements(*root, gone); n > 0) {
      removed += n;
      put_part(package.parts, *key, serialize_xml_document(*root));
    }
  }
  if (removed == 0) return;
  // For IDs 3 and 7 this gives "#3 #7", in the ascending order of the set.
  std::string ids;
  for (std::uint64_t id : gone) ids += fmt::format("{}#{}", ids.empty() ? "" : " ", id);
  record_action(&actions, "image-users-removed", ids,
                fmt::format("引用已移除图像声明的图像对象 {} 个已一并移除（不留悬空引用）", removed));
}

// The raster decoder is tried first, and JBIG2 when it fails. There is no result if neither can
// read the bytes or the PNG encoder fails.
std::optional<std::vector<std::uint8_t>> transcode_to_png(std::span<const std::uint8_t> bytes) {
  if (auto image = render::decode_raster_image(bytes)) {
    return stored_png(image->width, image->height, image->pixels);
  }
  return jbig2_as_png(bytes);
}

void repair_images(OfdPackage& package, std::vector<RepairAction>& actions) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  const std::vector<ResourceSetRef> sets = document_resource_sets(*doc);

  // Counts declarations of any media type per resolved path, so a file shared with, say, a sound
  // is not removed when the image is transcoded.
  std::map<std::string, std::size_t> users;
  for (const ResourceSetRef& ref : sets) {
    for (const MultiMedia& media : ref.set->multimedias) {
      if (media.media_file) ++users[resolve_loc(*media.media_file, ref.base)];
    }
  }

  std::vector<Noted> removals;
  for (const ResourceSetRef& ref : sets) {
    // Declarations are changed in place only (removals wait until the end),
    // so the positions of this snapshot stay valid.
    const std::size_t count = ref.set->multimedias.size();
    for (std::size_t i = 0; i < count; ++i) {
      // A copy, so the old format and file name stay readable; changes are written through
      // ref.set.
      const MultiMedia media = ref.set->multimedias[i];
      // A declaration without a type is treated as an image.
      if (media.media_type && *media.media_type != MediaKind::Image) continue;
      if (!media.media_file) continue;
      const std::uint64_t id = id_or_zero(media.id);
      const std::string path = resolve_loc(*media.media_file, ref.base);
      PartBuffer bytes = find_part(package.parts, path);
      if (!bytes) {
        record_action(&actions, "image-missing", fmt::format("#{} {}", id, path),
                      "图像文件不在包内（悬空引用），已移除声明");
        // The declaration is only noted; erasing it here would shift the entries the loop has
        // still to visit.
        removals.push_back({ref.set, i});
        continue;
      }
      std::optional<std::string> format;
      // A declared format wins over the content; a blank one counts as none, and the file is
      // sniffed instead.
      if (media.format && !trimmed(*media.format).empty()) {
        format = base::ascii_lower(*media.format);
      } else {
        format = sniff_image_format(*bytes, *media.media_file);
      }
      if (format && is_whitelisted_image_format(*format)) {
        if (!media.format) {
          ref.set->multimedias[i].format = *format;
          record_action(&actions, "image-format-filled", fmt::format("#{}", id),
                        fmt::format("无 @Format 声明，按魔数/扩展名判定为 {}（在白名单内），已补写声明（未转码）",
                                    *format));
        }
        continue;
      }
      const std::string shown = format.value_or("未知格式");
      auto png = transcode_to_png(*bytes);
      // Nothing has been written at this point, so the declaration and the file stay as they were.
      if (!png) {
        record_action(&actions, "image-transcode-failed", fmt::format("#{}", id),
                      fmt::format("图像格式 {} 无法解码转码，已保留原状", shown));
        continue;
      }
      // A name no other part holds, so images with a missing or repeated ID
      // never end in one file.
      const std::string folder = ref.output_folder();
      const std::string name = first_free_name(
          [&](std::string_view suffix) {
            return suffix.empty() ? fmt::format("Image_{}.png", id) : fmt::format("Image_{}_{}.png", id, suffix);
          },
          [&](const std::string& n) { return has_part(package.parts, join_folder_name(folder, n)); });
      const std::string new_path = "/" + normalize_part_path(join_folder_name(folder, name));
      put_part(package.parts, new_path, std::move(*png));
      // The old file goes only if this was its single declaration: with two users the count stays
      // at 2 for both and the file is kept. The path test guards the part just written, in case
      // both paths name the same one.
      if (users[path] <= 1 && normalize_part_path(path) != normalize_part_path(new_path)) {
        remove_part(package.parts, path);
      }
      ref.set->multimedias[i].format = "png";
      ref.set->multimedias[i].media_file = ref.location_prefix() + name;
      record_action(&actions, "image-transcoded", fmt::format("#{}", id),
                    fmt::format("图像格式 {} 不在 GB/T 42133 白名单，已转码为 PNG", shown));
    }
  }
  // Back to front within each set, so earlier positions stay valid.
  std::set<std::uint64_t> gone;
  for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
    // The ID has to be read before the erase below. A declaration without an ID leaves no users to
    // look for.
    if (const auto& id = it->set->multimedias[it->index].id) gone.insert(*id);
    it->set->multimedias.erase(it->set->multimedias.begin() + static_cast<std::ptrdiff_t>(it->index));
  }
  // An ID another set still declares keeps its users.
  for (const ResourceSetRef& ref : document_resource_sets(*doc))
    for (const MultiMedia& media : ref.set->multimedias)
      if (media.id) gone.erase(*media.id);
  // Runs after the erasures; an empty set makes it return at once, which covers a document with no
  // missing image files.
  drop_removed_media_users(package, *doc, gone, actions);
}

}  // namespace ofd::archive
