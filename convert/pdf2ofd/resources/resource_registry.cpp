#include "convert/pdf2ofd/resources/resource_registry.h"

#include <fmt/format.h>

#include "base/siphash.h"
#include "base/utf8.h"
#include "fonts/sfnt/sfnt_directory.h"

namespace ofd::pdf2ofd {

std::uint64_t next_id(ResourceRegistry& registry) { return ++registry.max_unit_id; }

std::uint64_t take_image_key(ResourceRegistry& registry) { return registry.next_image_key--; }

namespace {

// Bytes as the registry keeps them until the package is written: exactly
// the bytes, without the room their producer left behind them (an
// encoder's reservation, a buffer grown by doubling), which would stay
// held as long as they do.
SharedBytes kept_bytes(std::vector<std::uint8_t> data) {
  if (data.capacity() != data.size()) data = std::vector<std::uint8_t>(data.begin(), data.end());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
}

// The program registered under `id`, or null.
const SharedBytes* registered_program(const ResourceRegistry& registry, std::uint64_t id) {
  for (const auto& [hash, entry] : registry.font_programs_by_hash)
    if (entry.second == id) return &entry.first;
  return nullptr;
}

// A program not known by its key: the resource of the very same bytes, or
// a new one. The key is noted for it unless it names another already.
std::uint64_t register_program(ResourceRegistry& registry, FontKey key, SharedBytes data, std::string_view ext,
                               std::string_view name) {
  const std::uint64_t hash = data ? base::siphash13(*data) : 0;
  for (auto [same, end] = registry.font_programs_by_hash.equal_range(hash); same != end; ++same) {
    if (data && same->second.first && *same->second.first == *data) {
      registry.font_program_ids.emplace(key, same->second.second);
      return same->second.second;
    }
  }
  const std::uint64_t id = next_id(registry);
  registry.font_programs_by_hash.emplace(hash, std::make_pair(data, id));
  // A font file names no face: of a collection the face the conversion
  // read (the first) is stored, as a file of its own, and a collection it
  // cannot be taken out of is not stored.
  bool stored = true;
  if (data && fonts::is_collection(*data)) {
    auto face = fonts::collection_face(*data, 0);
    stored = face.has_value();
    if (face) {
      ext = font_program_extension(*face);
      data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*face));
    }
  }
  if (stored)
    registry.package_files.emplace_back(fmt::format("Doc_0/Res/Font_{}.{}", id, ext), std::move(data));
  const std::string base = pdf_font_base_name(name);
  FontResource font;
  font.id = id;
  font.font_name = base;
  font.family_name = base;
  if (stored) font.font_file = fmt::format("Res/Font_{}.{}", id, ext);
  registry.public_res.fonts.push_back(std::move(font));
  registry.font_program_ids.emplace(key, id);
  registry.embedded_fonts.push_back(EmbeddedFontRecord{std::string(ext), id, {}});
  return id;
}

}  // namespace

std::uint64_t register_embedded_font(ResourceRegistry& registry, FontKey key, SharedBytes data,
                                     std::string_view ext, std::string_view name) {
  if (const auto it = registry.font_program_ids.find(key); it != registry.font_program_ids.end())
    return it->second;
  return register_program(registry, key, std::move(data), ext, name);
}

const FittedProgram* find_fitted_program(const ResourceRegistry& registry, const SharedBytes& original) {
  if (!original) return nullptr;
  for (auto [same, end] = registry.fitted_programs.equal_range(base::siphash13(*original)); same != end; ++same) {
    if (*same->second.original == *original) return &same->second;
  }
  return nullptr;
}

void remember_fitted_program(ResourceRegistry& registry, SharedBytes original, SharedFace stored) {
  if (!original) return;
  const std::uint64_t hash = base::siphash13(*original);
  registry.fitted_programs.emplace(hash, FittedProgram{std::move(original), std::move(stored)});
}

std::uint64_t register_font_file(ResourceRegistry& registry, FontKey key,
                                 std::vector<std::uint8_t> data, std::string_view ext,
                                 std::string_view name) {
  // The key of such a file is made from a hash of what it holds (a field
  // text's subset: 24 bits of its characters' hash), which two different
  // programs can share: a known key serves only the very same bytes, as
  // image keys do; other bytes are a program of their own.
  if (const auto it = registry.font_program_ids.find(key); it != registry.font_program_ids.end()) {
    const SharedBytes* known = registered_program(registry, it->second);
    if (known != nullptr && *known && **known == data) return it->second;
  }
  return register_program(registry, key, kept_bytes(std::move(data)), ext, name);
}

std::string_view font_program_extension(std::span<const std::uint8_t> program) {
  const bool otto = program.size() >= 4 && program[0] == 'O' && program[1] == 'T' &&
                    program[2] == 'T' && program[3] == 'O';
  return otto ? "otf" : "ttf";
}

std::uint64_t register_image_resource(ResourceRegistry& registry, std::uint64_t key,
                                      std::vector<std::uint8_t> data, std::string_view ext) {
  if (const auto it = registry.image_ids.find(key); it != registry.image_ids.end()) return it->second;
  const std::uint64_t id = next_id(registry);
  registry.package_files.emplace_back(fmt::format("Doc_0/Res/Image_{}.{}", id, ext), kept_bytes(std::move(data)));
  MultiMedia media;
  media.id = id;
  media.media_type = MediaKind::Image;
  media.format = std::string(ext);
  media.media_file = fmt::format("Res/Image_{}.{}", id, ext);
  registry.document_res.multimedias.push_back(std::move(media));
  registry.image_ids.emplace(key, id);
  return id;
}

void cache_font(ResourceRegistry& registry, FontKey key, SharedFontInfo font) {
  registry.font_cache[key] = std::move(font);
}

SharedFontInfo lookup_cached_font(const ResourceRegistry& registry, FontKey key) {
  const auto it = registry.font_cache.find(key);
  return it == registry.font_cache.end() ? nullptr : it->second;
}

void note_used_glyphs(ResourceRegistry& registry, std::uint64_t font_id,
                      std::span<const std::pair<char32_t, std::uint16_t>> pairs) {
  for (EmbeddedFontRecord& record : registry.embedded_fonts) {
    if (record.font_id != font_id) continue;
    for (const auto& [c, glyph] : pairs) {
      if (glyph == 0) continue;
      if (c < record.used_ascii.size()) {
        if (record.used_ascii[c] != 0) continue;
        record.used_ascii[c] = glyph;
      }
      record.used.try_emplace(c, glyph);
    }
    return;
  }
}

EmbeddedFontRecord* embedded_font_record(ResourceRegistry& registry, std::uint64_t font_id) {
  for (EmbeddedFontRecord& record : registry.embedded_fonts) {
    if (record.font_id == font_id) return &record;
  }
  return nullptr;
}

std::uint16_t glyph_by_char_alone(EmbeddedFontRecord& record, const OwnedFace& face, char32_t c) {
  const bool ascii = c < record.alone_ascii.size();
  if (ascii && record.alone_ascii[c] != 0) return static_cast<std::uint16_t>(record.alone_ascii[c] - 1);
  if (const auto known = record.by_char_alone.find(c); known != record.by_char_alone.end()) return known->second;
  const auto used = record.used.find(c);
  // Not noted yet: no answer to remember, the first glyph is still open.
  if (used == record.used.end()) return 0;
  const std::optional<std::uint16_t> own = face.glyph_for_char(c);
  const std::uint16_t glyph = own && *own == used->second && *own < face.glyph_count() ? *own : 0;
  record.by_char_alone.emplace(c, glyph);
  if (ascii) record.alone_ascii[c] = std::uint32_t{glyph} + 1;
  return glyph;
}

void note_font_text(ResourceRegistry& registry, std::uint64_t font_id, std::string_view text) {
  for (SubstituteFontRecord& record : registry.substitute_fonts) {
    if (record.font_id != font_id) continue;
    record.text.append(text);
    return;
  }
}

std::string pdf_font_base_name(std::string_view name) {
  std::string_view text = base::trim_unicode_space(name);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos && plus >= 1 && plus <= 7 && plus + 1 < text.size()) {
    bool tag = true;
    for (std::size_t i = 0; i < plus; ++i) tag = tag && text[i] >= 'A' && text[i] <= 'Z';
    if (tag) return std::string(text.substr(plus + 1));
  }
  return std::string(text);
}

}  // namespace ofd::pdf2ofd
