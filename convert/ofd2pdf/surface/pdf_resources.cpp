/*
 * Registers the fonts, images, alpha states and patterns that drawing uses, and hands out one
 * resource name for equal ones. Each kind has a list of entries and an index from a key to a list
 * position; names follow from the order of registration, so entries must not be removed or
 * reordered. Glyph use is first noted in pending_, which runs parallel to fonts_, and reaches the
 * font entries only when fonts() is called. merge folds a second registry into this one and
 * reports which of its names changed.
 */
#include "convert/ofd2pdf/surface/pdf_resources.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"
#include "convert/ofd2pdf/writer/pdf_value.h"

namespace ofd::ofd2pdf {

namespace {

// Pattern cells are rendered at 288 dpi: 288 / 25.4 pixels per millimetre.
constexpr double kTilePixelsPerMm = 288.0 / 25.4;

// One program: the same face of the same bytes. Two faces of a collection
// share their bytes and are two fonts.
bool same_program(const render::LoadedFont& a, const render::LoadedFont& b) {
  if (a.face_index != b.face_index) return false;
  // Shared buffers are settled without reading them. Two null buffers count as equal here, while
  // one null and one set buffer fail below.
  if (a.data == b.data) return true;
  return a.data && b.data && std::ranges::equal(*a.data, *b.data);
}

}  // namespace

std::size_t PdfResources::find_or_add_font(const render::PlacedGlyph& glyph) {
  const render::LoadedFont& font = *glyph.font;
  const FontAlias alias_key{font.data.get(), font.face_index, glyph.own_font};
  // The glyphs of a run nearly always share their font.
  if (last_font_ && last_font_->first == alias_key) return last_font_->second;
  // An index equal to the list size means "not found" until the end of the search.
  std::size_t index = fonts_.size();
  if (auto a = font_alias_.find(alias_key); a != font_alias_.end()) {
    index = a->second;
  } else {
    // own_font is part of the key, so one program used both ways gets two entries, which differ in
    // embed_whole.
    auto key = std::make_pair(render::content_hash(font), glyph.own_font);
    auto [first, last] = font_index_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      // Different programs can share a hash, so the comparison of bytes decides.
      if (same_program(*fonts_[it->second].font, font)) {
        index = it->second;
        break;
      }
    }
    if (index == fonts_.size()) font_index_.emplace(key, index);
    // Later glyphs of this buffer skip the hash and the comparison.
    font_alias_.emplace(alias_key, index);
    // Holding the buffer keeps its address from being reused by another font, which alias_key
    // would then mistake for this one.
    pinned_.push_back(font.data);
  }
  if (index == fonts_.size()) {
    PdfFontEntry entry;
    entry.name = fmt::format("F{}", fonts_.size() + 1);
    entry.font = glyph.font;
    entry.embed_whole = glyph.own_font;
    if (face_is_opentype_cff(font) && !entry_cid_cff(entry)) {
      entry.cff_fallback = true;
      if (!cff_notice_given_) {
        warnings_.emplace_back(kCffFallbackNotice);
        cff_notice_given_ = true;
      }
    }
    fonts_.push_back(std::move(entry));
    // Both lists must grow together, because one index addresses the font and its pending glyphs.
    pending_.emplace_back();
  }
  last_font_ = std::make_pair(alias_key, index);
  return index;
}

std::size_t PdfResources::font_index(const render::PlacedGlyph& glyph) {
  const std::size_t index = find_or_add_font(glyph);
  PendingGlyphs& p = pending_[index];
  const std::uint32_t id = glyph.glyph_id;
  if (id >= p.drawn.size()) {
    // Glyph ids are 16-bit in every font format drawn here; the table
    // grows to the largest id seen.
    std::size_t size = std::max<std::size_t>(p.drawn.size() * 2, 256);
    while (size <= id) size *= 2;
    // For id 700 and an empty table the size goes 256, 512, 1024; doubling keeps resizes rare.
    p.drawn.resize(size);
    p.chars.resize(size);
  }
  // A glyph drawn for several characters keeps the latest one.
  p.chars[id] = glyph.ch;
  // The flag lets an id enter the list once, however often the glyph is drawn, until fonts()
  // clears it.
  if (!p.drawn[id]) {
    p.drawn[id] = 1;
    p.ids.push_back(id);
  }
  return index;
}

std::int64_t PdfResources::font_glyph_width(std::size_t index, std::uint32_t glyph) {
  // No glyph of a 16-bit font: W lists none.
  if (glyph > 0xFFFF) return kDefaultCidWidth;
  std::vector<std::int32_t>& widths = pending_[index].widths;
  // New slots hold -1, meaning not measured yet, so each glyph's width is computed once.
  if (glyph >= widths.size()) widths.resize(std::max<std::size_t>(2 * widths.size(), std::size_t{glyph} + 1), -1);
  std::int32_t& known = widths[glyph];
  if (known < 0) {
    // A 16-bit advance over a 16-bit em (at least 1) fits 32 bits.
    const std::int64_t w = pdf_glyph_width(*fonts_[index].font, glyph);
    // A measured width of 0 is answered with the default width, the same value glyphs above 0xFFFF
    // get.
    known = static_cast<std::int32_t>(w == 0 ? kDefaultCidWidth : w);
  }
  return known;
}

std::pair<std::string, std::uint32_t> PdfResources::font_resource(
    const render::PlacedGlyph& glyph) {
  // Asking for the name also records the glyph as used, through font_index.
  return {fonts_[font_index(glyph)].name, glyph.glyph_id};
}

// Moves the pending glyphs into the entries' maps. It can be called repeatedly, with drawing in
// between: each call adds what was noted since the last one.
std::vector<PdfFontEntry>& PdfResources::fonts() {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    PendingGlyphs& p = pending_[i];
    PdfFontEntry& entry = fonts_[i];
    for (std::uint32_t id : p.ids) {
      entry.used[id] = p.chars[id];
      entry.glyph_map[id] = id;
      // Clearing just the listed flags empties the table without sweeping it, and lets the glyph
      // be noted again with a newer character.
      p.drawn[id] = 0;
    }
    p.ids.clear();
  }
  return fonts_;
}

// The returned pointer leads into fonts_ and may dangle once another font is added.
const PdfFontEntry* PdfResources::lookup_font(std::string_view name) const {
  for (const PdfFontEntry& e : fonts_)
    if (e.name == name) return &e;
  return nullptr;
}

// An image is identified by its source file's bytes when there is one, otherwise by its pixels and
// size. The lookup goes from the cheapest test to the dearest: known buffer, hash with comparison,
// then encoding as a new entry.
std::string PdfResources::image_resource(const render::ImageData& image,
                                         std::optional<std::span<const std::uint8_t>> source) {
  std::span<const std::uint8_t> bytes = source ? *source : std::span(image.pixels);
  // A picture shared by every page comes from the same part buffer each
  // time: the entry registered from that buffer is checked by comparing the
  // bytes, which costs far less than hashing them again.
  const auto seen_key = std::make_pair(static_cast<const void*>(bytes.data()), bytes.size());
  if (source) {
    if (auto it = source_seen_.find(seen_key); it != source_seen_.end()) {
      const ImageKey& k = image_keys_[it->second];
      // Another picture may since have been placed at the same address with the same length, so
      // the address alone proves nothing.
      if (std::equal(k.bytes.begin(), k.bytes.end(), bytes.begin(), bytes.end()))
        return images_[it->second].name;
    }
  }
  std::uint64_t hash = render::fnv1a_64(bytes);
  // The size is mixed in because pixels alone do not fix it: 2 x 8 and 4 x 4 images can have the
  // same 64 bytes.
  if (!source) hash ^= (std::uint64_t{image.width} << 32) | image.height;
  auto [first, last] = image_index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const ImageKey& k = image_keys_[it->second];
    // k.bytes holds a file in one case and deflated pixels in the other, so the two kinds are not
    // comparable.
    if (k.from_source != source.has_value()) continue;
    bool same = false;
    if (source) {
      same = std::equal(k.bytes.begin(), k.bytes.end(), bytes.begin(), bytes.end());
    } else if (k.width == image.width && k.height == image.height) {
      auto pixels = inflate_zlib(k.bytes);
      // Pixels that fail to inflate count as different, which costs a second copy of the image but
      // no wrong match.
      same = pixels && std::equal(pixels->begin(), pixels->end(), bytes.begin(), bytes.end());
    }
    if (same) {
      if (source) source_seen_.insert_or_assign(seen_key, it->second);
      return images_[it->second].name;
    }
  }
  std::size_t index = images_.size();
  std::string name = fmt::format("Im{}", index + 1);
  images_.push_back(encode_image_for_pdf(name, image, source));
  // Pixels are kept deflated: decoded pages can be large, and they are
  // only inflated again when another image has the same hash.
  image_keys_.push_back(ImageKey{source.has_value(), hash,
                                 source ? std::vector<std::uint8_t>(bytes.begin(), bytes.end())
                                        : deflate_zlib(bytes),
                                 image.width, image.height});
  image_index_.emplace(hash, index);
  if (source) source_seen_.insert_or_assign(seen_key, index);
  return name;
}

// The name comes from the order of first use, not from q: if 51 is the first value asked for, it
// becomes GS1 with both alphas 51 / 255 = 0.2.
std::string PdfResources::alpha_state(std::uint32_t q) {
  auto [it, added] = alpha_index_.try_emplace(q, alpha_states_.size());
  if (added) {
    float a = static_cast<float>(q) / 255.0f;
    alpha_states_.push_back({a, a});
  }
  return fmt::format("GS{}", it->second + 1);
}

std::string PdfResources::next_pattern_name() const {
  // Both lists count: after two gradients and one tiling the next name is P4. The name must
  // therefore be taken before the new entry is pushed.
  return fmt::format("P{}", gradients_.size() + tilings_.size() + 1);
}

std::string PdfResources::gradient_pattern(const render::Paint& paint, double page_height) {
  // The height belongs to the key because the shading's y coordinates are measured from the page's
  // bottom; the same paint on a page of another height is another pattern.
  std::string key = render::record_debug_text(paint) + " H=" + render::debug_double(page_height);
  if (auto it = gradient_index_.find(key); it != gradient_index_.end())
    return gradients_[it->second].name;
  GradientPatternEntry entry;
  entry.name = next_pattern_name();
  entry.page_height = page_height;
  if (const auto* l = std::get_if<render::paint::Linear>(&paint)) {
    entry.paint = *l;
  } else {
    // The paint must be linear or radial; std::get throws for any other kind.
    entry.paint = std::get<render::paint::Radial>(paint);
  }
  gradient_index_.emplace(std::move(key), gradients_.size());
  gradients_.push_back(std::move(entry));
  return gradients_.back().name;
}

std::string PdfResources::tiling_pattern(const render::paint::Pattern& pattern,
                                         double page_height) {
  static const render::ImageData kNoTile = render::empty_image_data();
  const render::ImageData& tile = pattern.tile ? *pattern.tile : kNoTile;
  std::string image = image_resource(tile, std::nullopt);
  const double k = kPointsPerMm;
  double cell_w = tile.width / kTilePixelsPerMm * k;
  double cell_h = tile.height / kTilePixelsPerMm * k;
  // At 288 dpi four pixels make a point, so a tile 512 pixels wide and no higher measures 128
  // points and s is 64 / 128 = 0.5. The cell is then 64 points wide, and dividing the matrix by
  // 0.5 restores its size on the page.
  double s = std::min(1.0, kMaxCellPoints / std::max(cell_w, cell_h));
  const CtMatrix& m = pattern.ctm;
  // Negating b and d and subtracting f from the page height turn the y axis over. Only the
  // translation is in millimetres and needs k, and it is not divided by s because it does not
  // scale with the cell.
  std::array<float, 6> matrix = {
      static_cast<float>(m.a / s),       static_cast<float>(-m.b / s),
      static_cast<float>(m.c / s),       static_cast<float>(-m.d / s),
      static_cast<float>(m.e * k),       static_cast<float>((page_height - m.f) * k)};
  // Matrices that agree to three decimals share an entry, which keeps the first one's values. The
  // image name must stay in front, since merge replaces that prefix.
  std::string key = fmt::format("{} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.2f}", image,
                                matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5],
                                pattern.alpha);
  if (auto it = tiling_index_.find(key); it != tiling_index_.end())
    return tilings_[it->second].name;
  TilingPatternEntry entry{next_pattern_name(), image, static_cast<float>(cell_w * s),
                           static_cast<float>(cell_h * s), matrix};
  tiling_index_.emplace(std::move(key), tilings_.size());
  tilings_.push_back(std::move(entry));
  return tilings_.back().name;
}

// The result maps later's names to the names used here and leaves out those that stay the same.
// later is emptied piece by piece, so it must not be used afterwards. Images are handled before
// tilings, whose keys contain image names.
std::map<std::string, std::string, std::less<>> PdfResources::merge(PdfResources&& later) {
  std::map<std::string, std::string, std::less<>> renames;
  auto note = [&](const std::string& from, const std::string& to) {
    if (from != to) renames.emplace(from, to);
  };
  // Every glyph noted so far goes into the entries' maps first, so that the
  // later registry's characters replace this one's.
  fonts();
  for (PdfFontEntry& entry : later.fonts()) {
    const auto key = std::make_pair(render::content_hash(*entry.font), entry.embed_whole);
    std::size_t index = fonts_.size();
    auto [first, last] = font_index_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (same_program(*fonts_[it->second].font, *entry.font)) {
        index = it->second;
        break;
      }
    }
    if (index == fonts_.size()) {
      font_index_.emplace(key, index);
      PdfFontEntry added;
      added.name = fmt::format("F{}", index + 1);
      added.font = entry.font;
      added.embed_whole = entry.embed_whole;
      // The glyph maps are not copied here; the common code below fills them for new and known
      // fonts alike.
      added.cff_fallback = entry.cff_fallback;
      if (added.cff_fallback && !cff_notice_given_) {
        warnings_.emplace_back(kCffFallbackNotice);
        cff_notice_given_ = true;
      }
      fonts_.push_back(std::move(added));
      pending_.emplace_back();
    }
    PdfFontEntry& here = fonts_[index];
    note(entry.name, here.name);
    for (const auto& [id, ch] : entry.used) here.used.insert_or_assign(id, ch);
    for (const auto& [id, to] : entry.glyph_map) here.glyph_map.insert_or_assign(id, to);
  }
  last_font_.reset();

  for (std::size_t i = 0; i < later.images_.size(); ++i) {
    ImageKey& key = later.image_keys_[i];
    // Equal pixels deflate to equal bytes, so kept keys compare as they are.
    std::optional<std::size_t> found;
    auto [first, last] = image_index_.equal_range(key.hash);
    for (auto it = first; it != last && !found; ++it) {
      const ImageKey& k = image_keys_[it->second];
      if (k.from_source == key.from_source && k.width == key.width && k.height == key.height &&
          k.bytes == key.bytes)
        found = it->second;
    }
    const std::string local = later.images_[i].name;
    if (!found) {
      found = images_.size();
      EncodedImage image = std::move(later.images_[i]);
      image.name = fmt::format("Im{}", *found + 1);
      images_.push_back(std::move(image));
      image_index_.emplace(key.hash, *found);
      // This move comes last because the index entry above still needs key.hash.
      image_keys_.push_back(std::move(key));
    }
    note(local, images_[*found].name);
  }

  // Inverts the index, from value to position into position to value, so that the states are added
  // in the order they were named.
  std::vector<std::uint32_t> alpha_of(later.alpha_states_.size());
  for (const auto& [q, index] : later.alpha_index_) alpha_of[index] = q;
  for (std::size_t i = 0; i < alpha_of.size(); ++i)
    note(fmt::format("GS{}", i + 1), alpha_state(alpha_of[i]));

  // Gradients and tilings share one count: they are taken in the order
  // they were named.
  std::vector<std::string> gradient_keys(later.gradients_.size());
  // The keys exist only in the index, so they are laid out by position to be found beside their
  // entries.
  for (auto& [key, index] : later.gradient_index_) gradient_keys[index] = key;
  std::vector<std::string> tiling_keys(later.tilings_.size());
  for (auto& [key, index] : later.tiling_index_) tiling_keys[index] = key;
  std::size_t g = 0, t = 0;
  while (g < later.gradients_.size() || t < later.tilings_.size()) {
    // Whichever list holds this name at its front is next. With gradients P1 and P3 and tiling P2,
    // g = 1 and t = 0 give P2, which is not the next gradient's name, so the tiling is taken.
    const std::string next = fmt::format("P{}", g + t + 1);
    if (g < later.gradients_.size() && later.gradients_[g].name == next) {
      GradientPatternEntry& entry = later.gradients_[g];
      std::string& key = gradient_keys[g++];
      auto it = gradient_index_.find(key);
      if (it == gradient_index_.end()) {
        // The old name is saved before it is overwritten, since the rename needs both.
        const std::string local = entry.name;
        entry.name = next_pattern_name();
        it = gradient_index_.emplace(std::move(key), gradients_.size()).first;
        gradients_.push_back(std::move(entry));
        note(local, gradients_.back().name);
      } else {
        note(entry.name, gradients_[it->second].name);
      }
    } else {
      TilingPatternEntry& entry = later.tilings_[t];
      const std::string& local_key = tiling_keys[t++];
      // The key starts with the cell image's name, which may change too.
      std::string image = entry.image_name;
      if (auto r = renames.find(image); r != renames.end()) image = r->second;
      // Only the prefix is exchanged: if Im2 became Im5, "Im2 1.000 ..." turns into "Im5 1.000
      // ..." and can match a tiling registered here.
      std::string key = image + local_key.substr(entry.image_name.size());
      auto it = tiling_index_.find(key);
      if (it == tiling_index_.end()) {
        const std::string local = entry.name;
        entry.name = next_pattern_name();
        entry.image_name = image;
        it = tiling_index_.emplace(std::move(key), tilings_.size()).first;
        tilings_.push_back(std::move(entry));
        note(local, tilings_.back().name);
      } else {
        note(entry.name, tilings_[it->second].name);
      }
    }
  }
  // The registry's one warning, the CFF notice, was given above when due.
  return renames;
}

}  // namespace ofd::ofd2pdf
