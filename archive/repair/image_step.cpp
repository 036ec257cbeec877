#include "archive/repair/image_step.h"

#include <fmt/format.h>

#include <map>
#include <string>

#include "archive/check/image_format.h"
#include "archive/check/package_paths.h"
#include "archive/repair/resource_paths.h"
#include "base/ascii.h"
#include "codecs/jbig2/jbig2.h"
#include "core/package/part_path.h"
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
  const std::uint64_t rgba_bytes = std::uint64_t{bitmap->width} * bitmap->height * 4;
  if (rgba_bytes > render::kMaxDecodedImageBytes) return std::nullopt;
  auto png = render::encode_rgba_png_rows(
      bitmap->width, bitmap->height,
      [&](std::uint32_t y, std::span<std::uint8_t> out) {
        const std::uint8_t* row = bitmap->data.data() + std::size_t{y} * bitmap->stride;
        for (std::uint32_t x = 0; x < bitmap->width; ++x) {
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

struct Noted {
  ResourceSet* set;
  std::size_t index;
};

}  // namespace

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
      const MultiMedia media = ref.set->multimedias[i];
      if (media.media_type && *media.media_type != MediaKind::Image) continue;
      if (!media.media_file) continue;
      const std::uint64_t id = id_or_zero(media.id);
      const std::string path = resolve_loc(*media.media_file, ref.base);
      PartBuffer bytes = find_part(package.parts, path);
      if (!bytes) {
        record_action(&actions, "image-missing", fmt::format("#{} {}", id, path),
                      "图像文件不在包内（悬空引用），已移除声明");
        removals.push_back({ref.set, i});
        continue;
      }
      std::optional<std::string> format;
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
      if (!png) {
        record_action(&actions, "image-transcode-failed", fmt::format("#{}", id),
                      fmt::format("图像格式 {} 无法解码转码，已保留原状", shown));
        continue;
      }
      // A name no other part holds, so images with a missing or repeated ID
      // never end in one file.
      const std::string folder = ref.output_folder();
      std::string name = fmt::format("Image_{}.png", id);
      for (char letter = 'a'; has_part(package.parts, join_folder_name(folder, name)) && letter <= 'z'; ++letter) {
        name = fmt::format("Image_{}_{}.png", id, letter);
      }
      const std::string new_path = "/" + normalize_part_path(join_folder_name(folder, name));
      put_part(package.parts, new_path, std::move(*png));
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
  for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
    it->set->multimedias.erase(it->set->multimedias.begin() + static_cast<std::ptrdiff_t>(it->index));
  }
}

}  // namespace ofd::archive
