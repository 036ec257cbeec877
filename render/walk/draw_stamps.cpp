// The stamp step of the page walk and the making of seal pictures.
#include "render/walk/draw_stamps.h"

#include <fmt/format.h>

#include <algorithm>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/siphash.h"
#include "core/document/package_reader.h"
#include "core/model/signature.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "render/image/image_bytes.h"
#include "render/image/image_decode.h"
#include "render/limits.h"
#include "render/stamp/seal_picture.h"
#include "render/stamp/stamp_place.h"
#include "render/walk/render_context.h"
#include "render/walk/render_page.h"
#include "sign/seal/ses_signature.h"
#include "sign/verify/signature_verify.h"

namespace ofd::render {

namespace {

// 192 dpi: OFD seals are small, so they are drawn at twice the preview
// resolution and stay sharp when a page is zoomed or printed.
constexpr float kEmbeddedSealScale = 7.5590553f;

bool on_page(const StampAnnot& stamp, const OfdPage& page) {
  return !stamp.page_ref || (page.id && *page.id == *stamp.page_ref);
}

std::optional<ImageData> raster_seal(std::span<const std::uint8_t> data) {
  if (auto image = decode_raster_image(data)) return knock_out_white(*image);
  if (auto image = decode_jpx_image(data)) return knock_out_white(*image);
  return std::nullopt;
}

}  // namespace

StampKey stamp_key(const StampBytes& signed_value, const FontData& fallback_font) {
  StampKey key{0, signed_value, fallback_font};
  key.hash = fallback_font
                 ? base::siphash13(*signed_value, font_of_buffer(fallback_font).hash, fallback_font->size())
                 : base::siphash13(*signed_value);
  return key;
}

std::optional<ImageData> render_embedded_ofd(std::span<const std::uint8_t> bytes,
                                             const FontData& fallback_font) {
  auto package = read_package(bytes);
  if (!package) return std::nullopt;
  RenderOptions options;
  options.fallback_font = fallback_font;
  options.scale = kEmbeddedSealScale;
  options.draw_annotations = false;  // the nested walk never reaches the stamp step
  options.transparent = true;
  auto target = render_page_pixmap(*package, 0, 0, options);
  if (!target) return std::nullopt;
  return target->canvas_image();
}

SharedImage stamp_picture(const RenderContext& ctx, const StampBytes& signed_value) {
  const StampKey key = stamp_key(signed_value, ctx.fallback_font_data);
  if (SharedImage hit = cached_stamp_image(key)) return hit;
  auto ses = sign::parse_ses_signature(*signed_value);
  if (!ses || !ses->picture) return nullptr;
  const std::string& type = ses->picture->type;
  const bool ofd_seal = base::equals_ascii_nocase(type, "OFD") || base::equals_ascii_nocase(type, "GBD");
  const auto picture = ofd_seal
                           ? render_embedded_ofd(ses->picture->data, ctx.fallback_font_data)
                           : raster_seal(ses->picture->data);
  if (!picture) return nullptr;
  auto shared = std::make_shared<const ImageData>(crop_to_content(*picture));
  remember_stamp_image(key, shared);
  return shared;
}

std::vector<PageStamp> page_stamps(const RenderContext& ctx, const OfdPage& page) {
  std::vector<PageStamp> out;
  const OfdDocument& doc = *ctx.document;
  if (!doc.signatures) {
    // A list that is named and kept nothing of takes every seal with it.
    if (auto list = sign::signature_list_path(*ctx.package, ctx.doc_index)) {
      const bool there = find_part(ctx.package->parts, *list) != nullptr;
      note_left_out(ctx, there ? LeftOutPart::SignatureListUnreadable : LeftOutPart::SignatureListMissing,
                    std::move(*list));
    }
    return out;
  }
  const std::string list_path = fmt::format("{}/Signs/Signatures.xml", doc.folder_path);
  for (std::size_t index = 0; index < doc.signatures->signatures.size(); ++index) {
    const OfdSignature& entry = doc.signatures->signatures[index];
    const OfdSignature* signature = &entry;
    std::string base = list_path;
    std::optional<OfdSignature> loaded;
    if (entry.base_loc) {
      // Where verification finds it: beside the list as it really lies
      // (Doc_0/Signatures.xml naming Signs/Sign_0/Signature.xml), else
      // beside the usual Signs/Signatures.xml. Whether it held stamps is
      // written in it, so its loss is the document's, not a page's.
      base = sign::locate_signature(*ctx.package, ctx.doc_index, entry, index).signature_xml;
      PartBuffer part = find_part(ctx.package->parts, base);
      if (!part) {
        note_left_out(ctx, LeftOutPart::SignatureMissing, base);
        continue;
      }
      auto root = parse_xml_dom(*part);
      std::optional<OfdSignature> parsed;
      if (root && root->name == "Signature")
        if (auto element = parse_signature_element(*root)) parsed = std::move(*element);
      if (!parsed) {
        note_left_out(ctx, LeftOutPart::SignatureUnreadable, base);
        continue;
      }
      loaded = std::move(*parsed);
      signature = &*loaded;
    }
    std::vector<const StampAnnot*> stamps;
    if (signature->signed_info)
      for (const StampAnnot& s : signature->signed_info->stamp_annots) stamps.push_back(&s);
    if (signature->stamp_annot) stamps.push_back(&*signature->stamp_annot);
    if (!signature->signed_value || stamps.empty()) continue;
    // A value lost or spoilt shows as a missing seal on the pages its
    // stamps would be drawn on; one that reads as a signature value without
    // a seal picture (a plain signature) never had a seal to show.
    const bool stamped_here = std::any_of(stamps.begin(), stamps.end(), [&](const StampAnnot* stamp) {
      return on_page(*stamp, page) && stamp->boundary;
    });
    std::string value_path = resolve_loc(*signature->signed_value, base);
    PartBuffer value = find_part(ctx.package->parts, value_path);
    if (!value) {
      if (stamped_here) note_left_out(ctx, LeftOutPart::SignedValueMissing, std::move(value_path));
      continue;
    }
    const SharedImage picture = stamp_picture(ctx, value);
    if (!picture) {
      if (stamped_here && !sign::reads_as_signature_value(*value))
        note_left_out(ctx, LeftOutPart::SignedValueUnreadable, std::move(value_path));
      continue;
    }
    for (const StampAnnot* stamp : stamps)
      if (on_page(*stamp, page) && stamp->boundary) out.push_back({picture, *stamp});
  }
  return out;
}

void draw_signature_stamps(RenderContext& ctx, RenderTarget& target, const OfdPage& page) {
  for (const PageStamp& s : page_stamps(ctx, page)) place_stamp(target, *s.picture, s.stamp);
}

}  // namespace ofd::render
