// RenderContext: what one page drawing looks its resources up in.
//
// Built per page from the package, a document and a page index and the
// options. The resources of the document's PublicRes, then DocumentRes,
// then the page's own resource file are merged into one map per kind,
// the later file winning for an ID present in several (within one file the
// later record wins). Font and image file locations are resolved against
// the base path of the file that declared them; a later record without a
// file location leaves an earlier record's path in place. Records without
// an ID are entered nowhere; colour spaces are not read (a colour's meaning
// is its component count).
//
// The context also carries the loaded fallback and extra fonts, the decode
// caches of one page (fonts, images, pattern tiles; misses included), the
// caller's layer overrides and the nesting counters of offscreen drawings.
// One thread, one page; the package must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/ofd_package.h"
#include "render/font/loaded_font.h"
#include "render/image/decoded_image_cache.h"
#include "render/image/image_data.h"
#include "render/limits.h"
#include "render/walk/render_options.h"

namespace ofd::render {

// Pixels per millimetre of pattern tiles on the PDF walk: 288 dpi.
inline constexpr float kPdfTileScale = 11.338583f;

// A part the page needed and drew nothing from, and why: not in the
// package, there but not readable (not XML, a resource file refused, a
// picture that does not decode, a signature value of no known form), or
// read but its page objects do not parse. The entry points turn each into
// one warning (render_page.h). The signature description and list files
// are the document's, not the page's (which pages their stamps are on is
// in them): is_document_part says so, and their warnings name no page.
enum class LeftOutPart : std::uint8_t {
  TemplateMissing,
  TemplateUnreadable,
  TemplateObjectsUnparsed,
  AnnotationMissing,
  AnnotationUnreadable,
  AnnotationBlockUnparsed,
  AppearanceUnparsed,
  ResourceMissing,
  ResourceUnreadable,
  ImageMissing,
  ImageUnreadable,
  SignedValueMissing,
  SignedValueUnreadable,
  SignatureMissing,
  SignatureUnreadable,
  SignatureListMissing,
  SignatureListUnreadable,
};

// The signature description and list files: parts of the document whose
// loss cannot be pinned on a page.
constexpr bool is_document_part(LeftOutPart what) {
  return what == LeftOutPart::SignatureMissing || what == LeftOutPart::SignatureUnreadable ||
         what == LeftOutPart::SignatureListMissing || what == LeftOutPart::SignatureListUnreadable;
}

struct LeftOut {
  LeftOutPart what;
  std::string path;  // the part's package path as looked for
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// A resource a page object named by ID that none of the page's resource
// files holds: a font, a draw parameter (the object's, its layer's, or one
// of a Relative chain), a multimedia record (an image, its mask, a video's
// poster) or a composite unit. The object is drawn with what is left (a
// substitute font, default styles) or not at all; a resource file the
// reader could not read is the likely reason (render_page.h).
enum class ResourceKind : std::uint8_t { Font, DrawParam, MultiMedia, CompositeUnit };

struct MissedResource {
  ResourceKind kind;
  std::uint64_t id;
  friend bool operator==(const MissedResource&, const MissedResource&) = default;
};

struct RenderContext {
  std::string doc_xml_path;  // "{folder}/Document.xml": the base of the page's locations
  std::vector<SharedFont> loaded_fonts;  // fallback font, then the extra fonts, each once
  const OfdPackage* package = nullptr;
  const OfdDocument* document = nullptr;
  std::size_t doc_index = 0;  // the document's place in the package
  std::unordered_map<std::uint64_t, DrawParam> draw_params;
  std::unordered_map<std::uint64_t, FontResource> fonts;
  std::unordered_map<std::uint64_t, MultiMedia> multimedia;
  std::unordered_map<std::uint64_t, std::string> font_files;   // Font ID -> package path
  std::unordered_map<std::uint64_t, std::string> media_files;  // MultiMedia ID -> package path
  std::unordered_map<std::uint64_t, CompositeGraphicUnit> composites;
  std::map<std::uint64_t, bool> layer_visibility;
  mutable std::unordered_map<std::uint64_t, SharedFont> font_cache;    // filled by text drawing
  mutable std::unordered_map<std::uint64_t, SharedImage> image_cache;  // null: failed decode
  // The caller's cache across pages (RenderOptions::image_cache), or none.
  DecodedImageCache* shared_images = nullptr;
  // The caller's embedded fonts across pages (RenderOptions::font_cache),
  // or none.
  PartFontCache* shared_fonts = nullptr;
  // Where text layout notes the characters no font shows
  // (RenderOptions::uncovered_chars), or none.
  std::set<std::uint32_t>* uncovered_chars = nullptr;
  SharedFont fallback_font;
  FontData fallback_font_data;
  // Pattern tiles rendered inside pattern tiles (at most kMaxOffscreenDepth
  // + 1 levels).
  std::uint32_t offscreen_depth = 0;
  // The composite units being drawn, outermost first: a unit met again
  // inside itself draws nothing there.
  std::vector<std::uint64_t> composite_stack;
  // Objects the page may still draw out of composite units
  // (kCompositeDrawBudget), and whether a composite was left out for want
  // of them.
  std::uint64_t composite_draws_left = kCompositeDrawBudget;
  bool composite_budget_hit = false;
  // The parts the walk needed and drew nothing from, each once, in the
  // order it met them (note_left_out).
  mutable std::vector<LeftOut> left_out;
  // The resources the walk looked up and did not find, each once, in the
  // order it met them (note_missed_resource).
  mutable std::vector<MissedResource> missed_resources;
  // Pixels per millimetre of pattern tiles: the raster surface's own scale
  // on the raster walk, kPdfTileScale on the PDF walk.
  float tile_scale = kPdfTileScale;
  // Pattern tiles by (pattern debug text, scale, nesting level); null: no
  // tile. And the pixels of tiles still allowed (limits.h).
  mutable std::map<std::string, SharedImage> tile_cache;
  mutable std::uint64_t tile_pixels_left = 0;
};

// Adds the part to ctx.left_out unless it is there already.
void note_left_out(const RenderContext& ctx, LeftOutPart what, std::string path);
// Adds the resource to ctx.missed_resources unless it is there already.
void note_missed_resource(const RenderContext& ctx, ResourceKind kind, std::uint64_t id);

// "文档索引 {} 不存在" for a document index past the package's documents.
// A page index out of range, or a page without resources, just gives a
// context without page resources.
std::expected<RenderContext, std::string> build_render_context(const OfdPackage& package,
                                                               std::size_t doc_index,
                                                               std::size_t page_index,
                                                               const RenderOptions& options);
// The same for a page given apart from the document's page list (read
// from its file on its own); null: no page resources. `read_apart` as
// render_page_to_target takes it: sets of the page's resource files read
// apart from it.
std::expected<RenderContext, std::string> build_page_render_context(
    const OfdPackage& package, std::size_t doc_index, const OfdPage* page, const RenderOptions& options,
    std::span<const ResourceSet* const> read_apart = {});

// The key a font buffer is remembered under: SipHash-1-3 of its size and of
// its first and last 64 KiB (a buffer of at most 128 KiB: of the size and
// all of it). Equal bytes give equal keys; users confirm a hit on the bytes.
std::uint64_t font_buffer_key(std::span<const std::uint8_t> bytes);

// This thread's font from a font buffer (face 0), keyed by font_buffer_key,
// and that key, remembered per live buffer, so a buffer passed for every
// page is keyed once; the font shares the buffer; no font when the bytes do
// not parse.
struct BufferFont {
  SharedFont font;
  std::uint64_t hash = 0;
};
BufferFont font_of_buffer(const FontData& data);
SharedFont cached_font_from_data(const FontData& data);

}  // namespace ofd::render
