// Loading fonts for drawing: the sfnt parser first, a CFF wrap at face 0
// second, and the per-thread cache of fallback fonts.
#include "render/font/loaded_font.h"

#include <algorithm>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "fonts/cff/cff_wrap.h"
#include "fonts/sfnt/name.h"

namespace ofd::render {

SharedFont load_font(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
  return load_font(base::share_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), face_index);
}

SharedFont load_font(fonts::FontBytes bytes, std::uint32_t face_index) {
  if (!bytes) return nullptr;
  auto face = fonts::Face::load(bytes, face_index);
  if (!face) {
    // Only face 0 can be a bare CFF program: such a program has no faces.
    if (face_index != 0) return nullptr;
    auto wrapped = fonts::wrap_cff_font(*bytes);
    if (!wrapped) return nullptr;
    face = fonts::Face::load(base::share_bytes(std::move(wrapped->data)), 0);
    if (!face) return nullptr;
  }
  return std::make_shared<const LoadedFont>(std::move(*face));
}

std::optional<std::uint16_t> glyph_for_char(const LoadedFont& font, std::uint32_t ch) {
  // A character mapped to glyph 0 (.notdef, as gaps inside format 4 ranges
  // are) has no glyph in this font: the fallback must look elsewhere
  // instead of drawing the missing-glyph box.
  if (ch >= 0x10000) {
    auto glyph = font.face.glyph_for_char(ch);
    if (glyph == 0) return std::nullopt;
    return glyph;
  }
  constexpr std::uint32_t kNoGlyph = 1, kGlyphBase = 2;
  if (font.glyph_memo.empty()) font.glyph_memo.resize(0x100);
  auto& block = font.glyph_memo[ch >> 8];
  if (!block) block = std::make_unique<std::array<std::uint32_t, 256>>();
  std::uint32_t& slot = (*block)[ch & 0xFF];
  if (slot == 0) {
    const std::optional<std::uint16_t> glyph = font.face.glyph_for_char(ch);
    slot = !glyph || *glyph == 0 ? kNoGlyph : *glyph + kGlyphBase;
  }
  if (slot == kNoGlyph) return std::nullopt;
  return static_cast<std::uint16_t>(slot - kGlyphBase);
}

namespace {

// Full Unicode lower case (root locale), so "Ärial" and "ÄRIAL" agree.
std::string unicode_lower(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

std::string font_family_name(const LoadedFont& font) {
  if (font.family_cache) return *font.family_cache;
  std::string family;
  bool have_family = false;
  // name_records already ends at the first record with a platform above 4
  // or a string outside the storage.
  for (const fonts::NameRecord& record : font.face.name_records()) {
    if (record.name_id != 16 && record.name_id != 1) continue;
    auto text = fonts::decode_name_utf16(record);
    if (!text) continue;
    if (record.name_id == 16) {
      family = *text;
      break;
    }
    if (!have_family && !text->empty()) {
      family = *text;
      have_family = true;
    }
  }
  font.family_cache = unicode_lower(family);
  return *font.family_cache;
}

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::uint64_t content_hash(const LoadedFont& font) {
  if (!font.hash_cache) font.hash_cache = fnv1a_64(*font.data);
  return *font.hash_cache;
}

SharedFont PartFontCache::font_of(const PartBytes& part) {
  if (!part) return nullptr;
  auto [it, added] = fonts_.try_emplace(part.get());
  if (added) it->second = {part, load_font(base::share_bytes(part), 0)};
  return it->second.second;
}

SharedFont cached_fallback_font(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
  return cached_fallback_font(hash, base::share_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

SharedFont cached_fallback_font(std::uint64_t hash, const fonts::FontBytes& bytes) {
  if (!bytes) return nullptr;
  thread_local std::unordered_map<std::uint64_t, SharedFont> cache;
  auto it = cache.find(hash);
  // A 64-bit hash alone must never hand out another font: a hit counts only
  // when the cached program is these very bytes.
  if (it != cache.end() && (it->second->data == bytes || std::ranges::equal(*it->second->data, *bytes)))
    return it->second;
  // The font shares the caller's buffer: a collection of 20 MB is neither
  // copied nor paged in again.
  SharedFont font = load_font(bytes, 0);
  if (font) cache.insert_or_assign(hash, font);
  return font;
}

}  // namespace ofd::render
