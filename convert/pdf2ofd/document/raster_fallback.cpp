/*
 * Draws page objects to pixels by wrapping them in a temporary one-page package. one_page_package
 * picks free ids and assembles the model; rasterize_via_ofd then writes that model to parts, reads
 * the parts back and renders the result. Each stage starts only if the one before succeeded, and a
 * failure ends the call with nullopt.
 */
#include "convert/pdf2ofd/document/raster_fallback.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/part_map.h"
#include "render/walk/render_page.h"

namespace ofd::pdf2ofd {
namespace {

// Walks nested blocks recursively, counting a block's own id as well as those of its contents. An
// object without an id counts as 0, so an empty list gives 0.
std::uint64_t largest_page_object_id(const std::vector<PageObject>& objects) {
  std::uint64_t largest = 0;
  for (const PageObject& object : objects) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, PageBlock>) {
            largest = std::max({largest, o.id.value_or(0), largest_page_object_id(o.objects)});
          } else {
            largest = std::max(largest, o.props.id.value_or(0));
          }
        },
        object.variant());
  }
  return largest;
}

}  // namespace

OfdPackage one_page_package(const std::vector<PageObject>& objects, double width_mm,
                            double height_mm, const std::optional<RasterResources>& resources) {
  // Starts from the highest id in use, and each new element increments it first. With objects up
  // to 12 and resources up to 40, the page gets 41 and the layer 42; without resources they get 13
  // and 14.
  std::uint64_t id = std::max(largest_page_object_id(objects), resources ? resources->max_unit_id : 0);
  OfdPackage package = new_package();
  OfdDocument& doc = first_document_mut(package);
  OfdPage page;
  page.id = ++id;
  page.base_loc = "Pages/Page_1/Content.xml";
  page.area = PageArea{.physical_box = StBox{0, 0, width_mm, height_mm}};
  Layer layer;
  layer.id = ++id;
  layer.layer_type = LayerType::Body;
  if (!objects.empty()) {
    PageBlock block;
    block.loose = true;
    block.objects = objects;
    layer.blocks.push_back(std::move(block));
  }
  page.layers.push_back(std::move(layer));
  doc.root.pages.push_back(std::move(page));
  // Set once both ids are taken, so the recorded maximum covers the page and layer too.
  if (doc.root.common_data) doc.root.common_data->max_unit_id = id;
  if (resources) {
    doc.public_res = resources->public_res;
    doc.document_res = resources->document_res;
    for (const auto& [path, bytes] : resources->package_files) put_part(package.parts, path, bytes);
  }
  return package;
}

std::optional<RgbaImage> RasterFallback::rasterize_via_ofd(
    std::vector<PageObject>& objects, double width_mm, double height_mm, float scale,
    bool transparent, const std::optional<RasterResources>& resources) {
  auto parts = write_package_parts(one_page_package(objects, width_mm, height_mm, resources));
  if (!parts) return std::nullopt;
  auto package = read_package_parts(std::move(*parts));
  if (!package) return std::nullopt;
  render::RenderOptions options;
  if (resources && resources->fallback_font_bytes) options.fallback_font = resources->fallback_font_bytes;
  options.scale = scale;
  options.draw_annotations = true;
  options.transparent = transparent;
  // The two zeros pick the first document and its first page, the only ones the package has.
  auto drawn = render::render_page_pixmap(*package, 0, 0, options);
  if (!drawn) return std::nullopt;
  render::ImageData image = drawn->canvas_image();
  return RgbaImage{std::move(image.pixels), image.width, image.height};
}

}  // namespace ofd::pdf2ofd
