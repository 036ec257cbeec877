// PdfResources: everything the pages of one conversion refer to by name,
// registered while the pages are drawn and written once afterwards.
//
// Names are 1-based in registration order: fonts "F{}", images "Im{}",
// transparency states "GS{}", and patterns "P{}", gradient and tiling
// patterns sharing one count. Entries are only appended, so a name stays
// valid for every page.
//
// Pages drawn on several threads each register into a registry of their
// own (one per contiguous run of pages); the registries are then merged
// in page order, which gives every entry the name the drawing of all pages
// into one registry would have given it, and the names a later range used
// that now differ are renamed in its pages.
//
// Fonts and images are found again by a 64-bit FNV-1a hash; on a hit the
// bytes are compared as well, so two different programs or images whose
// hashes collide get entries of their own instead of sharing one.
//
// Glyphs drawn are first noted in a dense table per font (indexed by glyph
// id, at most 65,536 slots, so bounded by the fonts and not by the pages)
// and moved into the entry's ordered maps when the entries are read: a
// thousand pages of text record a million glyphs, nearly all of them seen
// before.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/ofd2pdf/font/pdf_font.h"
#include "convert/ofd2pdf/resources/encoded_image.h"
#include "convert/ofd2pdf/resources/ext_gstate.h"
#include "convert/ofd2pdf/resources/gradient_pattern.h"
#include "convert/ofd2pdf/resources/tiling_pattern.h"
#include "render/records/render_records.h"

namespace ofd::ofd2pdf {

// The notice recorded once per conversion when a CFF font's text has to be
// kept as an invisible layer.
inline constexpr std::string_view kCffFallbackNotice =
    "CFF/OTF 字体文本以隐形文本层保留（可检索可复制），视觉为矢量轮廓";

class PdfResources {
 public:
  // The font entry of the glyph's program and embed flag (registered on
  // first use), with the glyph recorded in it; returns (name, code), the
  // code being the glyph id.
  std::pair<std::string, std::uint32_t> font_resource(const render::PlacedGlyph& glyph);
  // The same registration, giving the entry's index in fonts().
  std::size_t font_index(const render::PlacedGlyph& glyph);
  // The name and CFF fallback flag of entry `index`, without moving the
  // glyphs noted so far.
  const std::string& font_name(std::size_t index) const { return fonts_[index].name; }
  bool font_cff_fallback(std::size_t index) const { return fonts_[index].cff_fallback; }
  // The width a reader takes for `glyph` of entry `index`: its W entry
  // (pdf_glyph_width of the program the entry embeds), or the default
  // width where W lists none. Remembered per entry and glyph.
  std::int64_t font_glyph_width(std::size_t index, std::uint32_t glyph);
  // The entry a font name stands for (for the text decision); null when
  // unknown.
  const PdfFontEntry* lookup_font(std::string_view name) const;

  // The image's name, encoding it on first registration.
  std::string image_resource(const render::ImageData& image,
                             std::optional<std::span<const std::uint8_t>> source);

  // The transparency state for quantised alpha q (0..255): its name.
  std::string alpha_state(std::uint32_t q);

  std::string gradient_pattern(const render::Paint& paint, double page_height);
  std::string tiling_pattern(const render::paint::Pattern& pattern, double page_height);

  // Read by the document writer, in registration order; every glyph drawn
  // so far is in the entries' maps.
  std::vector<PdfFontEntry>& fonts();
  const std::vector<EncodedImage>& images() const { return images_; }
  const std::vector<AlphaState>& alpha_states() const { return alpha_states_; }
  const std::vector<GradientPatternEntry>& gradient_patterns() const { return gradients_; }
  const std::vector<TilingPatternEntry>& tiling_patterns() const { return tilings_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Takes over the entries of `later`, the registry of pages drawn after
  // every page drawn into this one: each entry found here again by the
  // same comparison as when registering keeps this registry's entry, any
  // other is appended (named in `later`'s order), and each glyph's
  // character drawn in `later` replaces the one noted here. Returns the
  // names of `later` that now stand for an entry of another name, with
  // that name.
  std::map<std::string, std::string, std::less<>> merge(PdfResources&& later);

 private:
  std::string next_pattern_name() const;
  std::size_t find_or_add_font(const render::PlacedGlyph& glyph);

  // The glyphs of one entry drawn since its maps were last filled: the
  // last character per glyph id, and which ids were drawn.
  struct PendingGlyphs {
    std::vector<std::uint32_t> chars;
    std::vector<std::uint8_t> drawn;
    std::vector<std::uint32_t> ids;  // the drawn ids, each once, unordered
    // font_glyph_width's answers by glyph id, -1 where not asked yet.
    std::vector<std::int32_t> widths;
  };

  // What an image was registered from, for comparing on a hash hit.
  struct ImageKey {
    bool from_source = false;
    std::uint64_t hash = 0;  // the key of image_index_
    std::vector<std::uint8_t> bytes;  // the source file, or the RGBA pixels deflated
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  std::vector<PdfFontEntry> fonts_;
  std::vector<PendingGlyphs> pending_;  // one per entry of fonts_
  std::multimap<std::pair<std::uint64_t, bool>, std::size_t> font_index_;
  // (program buffer, face in it, embed flag) -> entry, for buffers already
  // compared; the buffers are pinned so that an address is never reused
  // meanwhile.
  using FontAlias = std::tuple<const void*, std::uint32_t, bool>;
  std::map<FontAlias, std::size_t> font_alias_;
  std::vector<fonts::FontBytes> pinned_;
  // The alias of the glyph before, and its entry.
  std::optional<std::pair<FontAlias, std::size_t>> last_font_;
  std::vector<EncodedImage> images_;
  std::vector<ImageKey> image_keys_;
  std::multimap<std::uint64_t, std::size_t> image_index_;
  // (source buffer, size) -> the entry last found or made from it; a hit
  // counts only when the entry's bytes equal the source's.
  std::map<std::pair<const void*, std::size_t>, std::size_t> source_seen_;
  std::vector<AlphaState> alpha_states_;
  std::map<std::uint32_t, std::size_t> alpha_index_;
  std::vector<GradientPatternEntry> gradients_;
  std::map<std::string, std::size_t> gradient_index_;
  std::vector<TilingPatternEntry> tilings_;
  std::map<std::string, std::size_t> tiling_index_;
  std::vector<std::string> warnings_;
  bool cff_notice_given_ = false;
};

}  // namespace ofd::ofd2pdf
