/*
 * Stores font programs for the first document's fonts that lack one, and swaps embedded
 * collections for a single face. embed_document_fonts first finds a program per font ID, then
 * walks pages, templates and annotation files to learn which characters and glyph ids a font
 * draws, and only then cuts subsets, stores them and rewrites the glyph ids. That order matters:
 * turning glyph ids into characters needs the programs, and the walk has to see the ids before
 * they are renumbered. FontState carries the programs and their glyph maps between the stages.
 * unpack_embedded_collections is a separate entry point that shares none of this state.
 */
#include "archive/repair/font_step.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "archive/check/package_paths.h"
#include "archive/limits.h"
#include "archive/repair/part_keys.h"
#include "archive/repair/resource_paths.h"
#include "base/utf8.h"
#include "core/model/page_file.h"
#include "core/model/resource_lookup.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "fonts/font_error.h"
#include "fonts/index/name_key.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/truetype_subset.h"

namespace ofd::archive {
namespace {

using GlyphMap = std::map<std::uint16_t, char32_t>;

// What one call gathers about the document's text.
struct Coverage {
  std::map<std::uint64_t, std::u32string> text;               // font ID -> characters drawn
  std::map<std::uint64_t, std::set<std::uint64_t>> glyph_ids;  // font ID -> glyph ids drawn
};

// `programs` is filled before the coverage walk and only read from then on. `glyph_cache` fills on
// demand, and a nullopt in it records a face that could not be parsed, so the scan is not tried
// again.
struct FontState {
  std::map<std::uint64_t, FontProgram> programs;
  std::map<std::uint64_t, std::optional<GlyphMap>> glyph_cache;
};

std::string utf8_of(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) base::append_utf8(out, c);
  return out;
}

std::u32string chars_of(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const base::DecodedChar d = base::decode_utf8(text, pos);
    if (d.code != base::kBadSequence) out.push_back(d.code);
    pos += d.size;
  }
  return out;
}

// The lowest code point of every glyph the face's Unicode subtables reach.
std::optional<GlyphMap> build_glyph_map(const FontProgram& program) {
  auto face = fonts::Face::borrow(*program.data, program.face_index);
  if (!face) return std::nullopt;
  GlyphMap map;
  const auto& subtables = face->cmap_subtables();
  // Takes the first Unicode subtable that maps the character. emplace leaves an existing entry
  // alone, so with both loops counting upwards the lowest code point wins: if U+0020 and U+00A0
  // both reach glyph 3, the map holds 3 -> U+0020.
  auto record = [&](char32_t cp) {
    for (const fonts::CmapSubtable& sub : subtables) {
      if (!sub.is_unicode()) continue;
      if (auto glyph = fonts::lookup_cmap(sub, cp)) {
        map.emplace(*glyph, cp);
        return;
      }
    }
  };
  // Surrogates are left out because they are not characters. Code points from U+10000 to U+1FFFF
  // are not scanned either, so a glyph reached only from there is absent from the map, and
  // embed_font_subset treats it as having no character.
  for (char32_t cp = 32; cp <= 0xFFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) record(cp);
  }
  for (char32_t cp = 0x20000; cp <= 0x3134F; ++cp) record(cp);
  return map;
}

// Null either when no program was found for the font or when its face did not parse. The pointer
// is into a std::map node, so it stays valid while other fonts are added to the cache.
const GlyphMap* glyph_map(std::uint64_t font_id, FontState& state) {
  auto program = state.programs.find(font_id);
  if (program == state.programs.end()) return nullptr;
  auto [it, fresh] = state.glyph_cache.try_emplace(font_id);
  if (fresh) it->second = build_glyph_map(program->second);
  return it->second ? &*it->second : nullptr;
}

// The code's own Glyphs win over those of its transforms; the transforms' lists are joined in
// order only when Glyphs is absent or empty.
std::vector<std::uint64_t> code_glyphs(const TextCode& code) {
  if (code.glyphs && !code.glyphs->empty()) return *code.glyphs;
  std::vector<std::uint64_t> out;
  for (const CgTransform& t : code.transforms) out.insert(out.end(), t.glyphs.begin(), t.glyphs.end());
  return out;
}

// Ids within 16 bits that have no character in the map are dropped here without a warning. They
// still stand in Coverage::glyph_ids, and embed_font_subset answers them by embedding the whole
// program.
std::u32string glyph_code_points(std::uint64_t font_id, const std::vector<std::uint64_t>& glyphs,
                                 FontState& state) {
  std::u32string out;
  if (glyphs.empty()) return out;
  const GlyphMap* map = glyph_map(font_id, state);
  if (!map) return out;
  for (std::uint64_t g : glyphs) {
    if (g > 0xFFFF) continue;
    auto it = map->find(static_cast<std::uint16_t>(g));
    if (it != map->end()) out.push_back(it->second);
  }
  return out;
}

struct Walker {
  const OfdDocument& doc;
  FontState& state;
  Coverage& coverage;

  void walk(const std::vector<PageObject>& objects, const OfdPage* page, std::size_t depth) {
    // Blocks and composite units both add a level, so this cap also ends a unit that draws itself,
    // directly or through another unit.
    if (depth > kMaxCoverageDepth) return;
    for (const PageObject& object : objects) {
      if (const auto* block = std::get_if<PageBlock>(&object)) {
        walk(block->objects, page, depth + 1);
      } else if (const auto* composite = std::get_if<CompositeObject>(&object)) {
        if (!composite->resource_id) continue;
        // The unit the renderer draws for this ID, so that the subset holds
        // the glyphs a preview shows.
        const CompositeGraphicUnit* unit =
            lookup_composite_unit(resource_scope_of(doc, page), *composite->resource_id);
        if (!unit) continue;
        for (const PageBlock& unit_block : unit->blocks) walk(unit_block.objects, page, depth + 1);
      } else if (const auto* text = std::get_if<TextObject>(&object)) {
        if (!text->font) continue;
        std::u32string& out = coverage.text[*text->font];
        std::set<std::uint64_t>& ids = coverage.glyph_ids[*text->font];
        for (const TextCode& code : text->text_codes) {
          const std::vector<std::uint64_t> glyphs = code_glyphs(code);
          ids.insert(glyphs.begin(), glyphs.end());
          // Ids in transforms are collected even when the code's own Glyphs took precedence above,
          // because remap_objects rewrites both lists and needs new numbers for both.
          for (const CgTransform& t : code.transforms) ids.insert(t.glyphs.begin(), t.glyphs.end());
          if (!code.text.empty()) {
            out += chars_of(code.text);
          } else {
            out += glyph_code_points(*text->font, glyphs, state);
          }
        }
      }
    }
  }

  // `owner` is the page whose resources composite objects are looked up with. It is null for a
  // template loaded from its own file, since no single page owns that content.
  void walk_page(const OfdPage& page, const OfdPage* owner) {
    for (const Layer& layer : page.layers) {
      for (const PageBlock& block : layer.blocks) walk(block.objects, owner, 0);
    }
    for (const PageBlock& block : page.blocks) walk(block.objects, owner, 0);
  }
};

// The annotation files the document's annotation list names, as found.
std::vector<std::string> annotation_files(const OfdDocument& doc, const PartMap& parts) {
  std::vector<std::string> out;
  if (!doc.annotations) return out;
  for (const OfdAnnot& annot : *doc.annotations) {
    if (auto path = annotation_file_path(doc, annot, parts)) out.push_back(std::move(*path));
  }
  return out;
}

Coverage collect_coverage(const OfdPackage& package, const OfdDocument& doc, FontState& state) {
  Coverage coverage;
  Walker direct{doc, state, coverage};
  for (const TemplatePage& tpl : doc.root.templates) {
    for (const PageBlock& block : tpl.blocks) direct.walk(block.objects, nullptr, 0);
  }
  for (const OfdPage& page : doc.root.pages) direct.walk_page(page, &page);

  // Template page files and annotation files add only characters not yet
  // listed for their font.
  Coverage files;
  Walker from_files{doc, state, files};
  for (const TemplatePage& tpl : doc.root.templates) {
    if (!tpl.blocks.empty()) continue;  // walked with the pages
    if (auto page = load_template_page(package.parts, doc, tpl)) from_files.walk_page(*page, nullptr);
  }
  for (const std::string& path : annotation_files(doc, package.parts)) {
    auto root = parse_xml_dom(*find_part(package.parts, path));
    if (!root) continue;
    auto groups = collect_annot_appearance(*root);
    if (!groups) continue;
    for (const AnnotObjectGroup& group : *groups) from_files.walk(group, nullptr, 0);
  }
  // For example, a font with "AAB" on the pages and "BC" in a template file ends up with "AABC".
  for (const auto& [id, text] : files.text) {
    std::u32string& out = coverage.text[id];
    for (char32_t c : text) {
      if (out.find(c) == std::u32string::npos) out.push_back(c);
    }
  }
  for (const auto& [id, ids] : files.glyph_ids) coverage.glyph_ids[id].insert(ids.begin(), ids.end());
  return coverage;
}

// A FontFile that names a part not in the package counts as not embedded, so the font is given a
// new program, if one is found, and its FontFile is replaced.
bool is_embedded(const FontResource& font, const std::string& base, const PartMap& parts) {
  return font.font_file && part_exists(parts, resolve_loc(*font.font_file, base));
}

// ---- Subsetting with the glyph renumbering -----------------------------------

using GlyphRemap = std::map<std::uint64_t, std::uint64_t>;

// Empty bytes mean there is nothing to store, and callers check that before touching the font. No
// remap means the glyph ids in the document are to stay as they are; an empty map is what a subset
// gives for a font drawn without glyph ids.
struct Embedding {
  std::vector<std::uint8_t> bytes;
  std::string detail;
  std::optional<GlyphRemap> remap;  // old -> new glyph ids, for a subset
};

// The whole program, but of a collection only its face: a font file names
// no face, so a reader of a stored collection would have to guess which one
// is meant. A collection whose face cannot be cut out gives no bytes.
Embedding whole_program(const FontProgram& program, std::string detail) {
  const base::ByteBuffer& data = *program.data;
  if (!fonts::is_collection(data)) return {std::vector<std::uint8_t>(data.begin(), data.end()), std::move(detail), std::nullopt};
  auto face = fonts::collection_face(data, program.face_index);
  return {face ? std::move(*face) : std::vector<std::uint8_t>{}, std::move(detail), std::nullopt};
}

// A font whose program gave nothing to store (a damaged collection).
void record_nothing_stored(const std::string& target, std::vector<std::string>& warnings,
                           std::vector<RepairAction>& actions) {
  warnings.push_back(fmt::format("字型 {} 的字体集合无法取出单一字型，未嵌入", target));
  record_action(&actions, "font-embed-failed", target, "字体集合无法取出单一字型，未嵌入");
}

// Returns a subset where it can and the whole program otherwise: with no text, with a glyph id
// that no character reaches, or when the subsetter fails. `glyphs` may be null; an id up to 0xFFFF
// then leads to the whole program, and the fallback font is passed with no ids.
Embedding embed_font_subset(const FontProgram& program, const std::u32string& text,
                            const std::set<std::uint64_t>& glyph_ids, const GlyphMap* glyphs,
                            const std::string& target, std::vector<std::string>& warnings) {
  if (text.empty()) {
    warnings.push_back(fmt::format("字型 {} 无可用文本（可能仅含字形编号），整包嵌入", target));
    return whole_program(program, "无可用文本，整包嵌入");
  }
  // The subset must keep every glyph the document names by id: each goes
  // in through the character that reaches it, and comes out renumbered.
  std::u32string subset_text = text;
  for (std::uint64_t g : glyph_ids) {
    if (g > 0xFFFF) continue;  // no glyph of any TrueType font
    const auto it = glyphs ? glyphs->find(static_cast<std::uint16_t>(g)) : GlyphMap::const_iterator{};
    if (!glyphs || it == glyphs->end()) {
      warnings.push_back(fmt::format("字型 {} 的字形编号 {} 无对应字符，无法子集化，整包嵌入", target, g));
      return whole_program(program, "字形编号无法保留，整包嵌入");
    }
    // With text "A" and glyph 57 reached by U+00E9, the subset is asked for "A" and U+00E9, so
    // that glyph 57 survives under a new number.
    if (subset_text.find(it->second) == std::u32string::npos) subset_text.push_back(it->second);
  }
  auto subset = fonts::subset_truetype(*program.data, program.face_index, utf8_of(subset_text));
  if (!subset) {
    warnings.push_back(fmt::format("字型 {} 子集化失败（{}），整包嵌入", target, fonts::format_font_error(subset.error())));
    return whole_program(program, "子集化失败，整包嵌入");
  }
  GlyphRemap remap;
  // The loop above returned early for an id without a character, so at() finds each one here and
  // `glyphs` is not null. If the subset puts U+00E9 at glyph 2, remap[57] becomes 2. A character
  // the subset did not keep maps to 0, the missing-glyph slot of TrueType.
  for (std::uint64_t g : glyph_ids) {
    if (g > 0xFFFF) continue;
    const char32_t cp = glyphs->at(static_cast<std::uint16_t>(g));
    const auto mapped = subset->char_to_glyph.find(static_cast<std::uint32_t>(cp));
    remap[g] = mapped == subset->char_to_glyph.end() ? 0 : mapped->second;
  }
  return {std::move(subset->data), fmt::format("子集嵌入（用字 {} 字符）", text.size()), std::move(remap)};
}

// ---- Rewriting glyph ids ------------------------------------------------------------

void remap_ids(std::vector<std::uint64_t>& ids, const GlyphRemap& remap) {
  for (std::uint64_t& g : ids) {
    if (auto it = remap.find(g); it != remap.end()) g = it->second;
  }
}

// Composite objects are not followed here, unlike in Walker: units are rewritten where they are
// declared, by remap_page and remap_document. Following each use would renumber a unit drawn twice
// two times.
void remap_objects(std::vector<PageObject>& objects, std::uint64_t font_id, const GlyphRemap& remap) {
  for (PageObject& object : objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      remap_objects(block->objects, font_id, remap);
    } else if (auto* text = std::get_if<TextObject>(&object); text && text->font == font_id) {
      for (TextCode& code : text->text_codes) {
        if (code.glyphs) remap_ids(*code.glyphs, remap);
        for (CgTransform& t : code.transforms) remap_ids(t.glyphs, remap);
      }
    }
  }
}

void remap_page(OfdPage& page, std::uint64_t font_id, const GlyphRemap& remap) {
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) remap_objects(block.objects, font_id, remap);
  }
  for (PageBlock& block : page.blocks) remap_objects(block.objects, font_id, remap);
  for (PageResource& file : page.page_res) {
    if (!file.resources) continue;
    for (CompositeGraphicUnit& unit : file.resources->composite_units) {
      for (PageBlock& block : unit.blocks) remap_objects(block.objects, font_id, remap);
    }
  }
}

// Tokens are joined again with single spaces, and a token that is not a decimal number or has no
// entry is copied as it stands. With 5 -> 3, "5  x 9" becomes "3 x 9".
std::string remap_text(std::string_view text, const GlyphRemap& remap) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(start, end - start);
    if (!out.empty()) out += ' ';
    const auto id = parse_decimal_u64(token);
    const auto it = id ? remap.find(*id) : remap.end();
    out += it != remap.end() ? std::to_string(it->second) : std::string(token);
    pos = end;
  }
  return out;
}

// Accepts the id with or without a leading '#', so "#12" and " 12 " both match font 12. A value
// that is not a number parses to nullopt and matches no font.
bool names_font(const XmlElement& text_object, std::uint64_t font_id) {
  auto font = attr_text(text_object, "Font");
  if (!font) return false;
  const std::string text = trimmed(*font);
  std::string_view v = text;
  if (v.starts_with('#')) v.remove_prefix(1);
  return parse_decimal_u64(v) == font_id;
}

// Glyphs children (of CGTransform and TextCode) and Glyphs attributes under
// the font's TextObject elements.
bool remap_xml(XmlElement& element, std::uint64_t font_id, const GlyphRemap& remap, bool inside) {
  bool changed = false;
  // `inside` is passed down and never reset below a matching TextObject, so Glyphs at any depth
  // beneath it are rewritten.
  inside = inside || (element.name == "TextObject" && names_font(element, font_id));
  if (inside) {
    if (element.name == "Glyphs") {
      std::string next = remap_text(element.text, remap);
      changed = next != element.text;
      element.text = std::move(next);
    }
    for (XmlAttribute& attr : element.attributes) {
      if (attr.name != "Glyphs") continue;
      std::string next = remap_text(attr.value, remap);
      changed = changed || next != attr.value;
      attr.value = std::move(next);
    }
  }
  // The recursive call stands left of `||` so that it runs for each child; the other way round,
  // the first change would end the rewriting of later siblings.
  for (XmlElement& child : element.children) changed = remap_xml(child, font_id, remap, inside) || changed;
  return changed;
}

// The places visited here have to match those collect_coverage reads: text rewritten here but not
// gathered there could name a glyph missing from the subset, and text gathered but not rewritten
// would keep its old ids.
void remap_document(OfdPackage& package, OfdDocument& doc, std::uint64_t font_id, const GlyphRemap& remap) {
  for (OfdPage& page : doc.root.pages) remap_page(page, font_id, remap);
  for (ResourceSetRef& ref : document_resource_sets(doc)) {
    for (CompositeGraphicUnit& unit : ref.set->composite_units) {
      for (PageBlock& block : unit.blocks) remap_objects(block.objects, font_id, remap);
    }
  }
  std::vector<std::string> files;
  for (TemplatePage& tpl : doc.root.templates) {
    for (PageBlock& block : tpl.blocks) remap_objects(block.objects, font_id, remap);
    if (tpl.base_loc && tpl.blocks.empty()) files.push_back(resolve_loc(*tpl.base_loc, document_xml(doc)));
  }
  for (std::string& path : annotation_files(doc, package.parts)) files.push_back(std::move(path));
  std::set<std::string> done;
  for (const std::string& path : files) {
    const auto key = find_part_key(package.parts, path);
    // Two paths can lead to one part. It is rewritten once, because a second pass would look up
    // ids that are already new.
    if (!key || !done.insert(*key).second) continue;
    auto root = parse_xml_dom(*package.parts.at(*key));
    if (!root) continue;
    // Only a tree that changed is serialized, so a file that does not use the font keeps its
    // bytes.
    if (remap_xml(*root, font_id, remap, false)) put_part(package.parts, *key, serialize_xml_document(*root));
  }
}

// Stores the program beside the resource file and points FontFile at it.
void store_font_program(OfdPackage& package, const ResourceSetRef& ref, FontResource& font,
                        std::uint64_t id, std::vector<std::uint8_t> bytes) {
  const bool otf = bytes.size() >= 4 && bytes[0] == 'O' && bytes[1] == 'T' && bytes[2] == 'T' && bytes[3] == 'O';
  const std::string ext = otf ? "otf" : "ttf";
  const std::string folder = ref.output_folder();
  const std::string name = first_free_name(
      [&](std::string_view suffix) {
        return suffix.empty() ? fmt::format("Font_{}.{}", id, ext) : fmt::format("Font_{}_{}.{}", id, suffix, ext);
      },
      [&](const std::string& n) { return has_part(package.parts, join_folder_name(folder, n)); });
  put_part(package.parts, join_folder_name(folder, name), std::move(bytes));
  font.font_file = ref.location_prefix() + name;
}

}  // namespace

void unpack_embedded_collections(OfdPackage& package, std::vector<RepairAction>& actions,
                                 std::vector<std::string>& warnings) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  // One stored face per collection file, whichever fonts share it.
  std::map<std::string, std::string> unpacked;  // collection path -> path of its face
  std::set<std::string> failed;
  for (ResourceSetRef& ref : document_resource_sets(*doc)) {
    for (FontResource& font : ref.set->fonts) {
      if (!font.font_file) continue;
      const std::string path = resolve_loc(*font.font_file, ref.base);
      PartBuffer bytes = find_part(package.parts, path);
      // The collection stays in the package through this loop, since a later font sharing it is
      // recognised by reading it again here; removed earlier, that font would be skipped and keep
      // a FontFile that leads nowhere.
      if (!bytes || !fonts::is_collection(*bytes)) continue;
      const std::string target = fmt::format("#{} {}", id_or_zero(font.id), font_display_name(font));
      auto done = unpacked.find(path);
      if (done == unpacked.end()) {
        auto face = fonts::collection_face(*bytes, 0);
        if (!face) {
          // A failed collection is warned about once, while the action is recorded for each font
          // that names it.
          if (failed.insert(path).second) {
            warnings.push_back(fmt::format("字型 {} 嵌入的是字体集合，无法取出单一字型，已保留原状", target));
          }
          record_action(&actions, "font-embed-failed", target, "嵌入的字体集合无法取出单一字型，已保留原状");
          continue;
        }
        const bool otf = face->size() >= 4 && (*face)[0] == 'O' && (*face)[1] == 'T' && (*face)[2] == 'T' &&
                         (*face)[3] == 'O';
        const std::string loc = free_part_location(*font.font_file, otf ? "otf" : "ttf", ref.base, package.parts);
        const std::string face_path = resolve_loc(loc, ref.base);
        put_part(package.parts, face_path, std::move(*face));
        done = unpacked.emplace(path, face_path).first;
        font.font_file = loc;
      } else {
        // Named from the resource file of this font, so a location that
        // resolves to the stored face.
        font.font_file = "/" + normalize_part_path(done->second);
      }
      record_action(&actions, "font-collection-unpacked", target,
                    fmt::format("嵌入的字体集合已只存所用字型（第 1 个）为单一字型 {}", done->second));
    }
  }
  // The collections go once no font names them.
  for (const auto& [path, face_path] : unpacked) {
    // Both sides are normalized so that a different spelling of the same path still counts as a
    // use; removing a collection that a font names would leave that font without its program.
    bool named = false;
    for (const ResourceSetRef& ref : document_resource_sets(*doc))
      for (const FontResource& font : ref.set->fonts)
        named = named || (font.font_file && normalize_part_path(resolve_loc(*font.font_file, ref.base)) ==
                                                normalize_part_path(path));
    if (!named) remove_part(package.parts, path);
  }
}

std::vector<std::string> font_resource_names(const FontResource& font) {
  std::vector<std::string> out;
  auto add = [&](std::string text) {
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  };
  for (const std::string& name : collect_font_names({&font.font_name, &font.family_name})) {
    add(name);
    // Six capitals, a '+' and at least one character after it: "ABCDEF+Song" also gives "Song",
    // while "ABCDEF+" has only 7 characters and is left whole.
    const bool tagged = name.size() >= 8 && name[6] == '+' &&
                        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (tagged) add(name.substr(7));
  }
  return out;
}

std::vector<std::string> font_lookup_names(const FontResource& font) {
  std::vector<std::string> out;
  auto add = [&](std::string_view text) {
    std::string t = trimmed(text);
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  };
  // Order is preference: plain names go in before the normalized keys, and embed_document_fonts
  // takes the first name that hits.
  const std::vector<std::string> names = font_resource_names(font);
  for (const std::string& name : names) add(name);
  for (const std::string& name : names) {
    for (const std::string& key : fonts::normalize_font_name(name)) add(key);
  }
  return out;
}

void embed_document_fonts(OfdPackage& package, const FontResolver& resolver,
                          const RepairOptions& options, std::vector<RepairAction>& actions,
                          std::vector<std::string>& warnings) {
  OfdDocument* doc = first_document(package);
  if (!doc) return;
  std::vector<ResourceSetRef> sets = document_resource_sets(*doc);

  // Filled before anything is stored, so only fonts that came embedded act as sources. try_emplace
  // lets the first font with a name keep it.
  std::map<std::string, FontProgram> by_name;
  for (const ResourceSetRef& ref : sets) {
    for (const FontResource& font : ref.set->fonts) {
      if (!is_embedded(font, ref.base, package.parts)) continue;
      const FontProgram program{
          base::share_bytes(find_part(package.parts, resolve_loc(*font.font_file, ref.base))), 0};
      for (const std::string& name : font_lookup_names(font)) by_name.try_emplace(name, program);
    }
  }

  // The program of an ID is found for the font record the renderer takes
  // for it (the later of two with one ID); every record of the ID is then
  // embedded with it.
  FontState state;
  const ResourceScope scope = resource_scope_of(*doc);
  for (const ResourceSetRef& ref : sets) {
    for (const FontResource& font : ref.set->fonts) {
      if (!font.id || lookup_font(scope, *font.id) != &font) continue;
      if (is_embedded(font, ref.base, package.parts)) continue;
      std::optional<FontProgram> program = resolver ? resolver(font) : std::nullopt;
      // A result without data counts as no result, so the search by name below still runs.
      if (program && !program->data) program.reset();
      if (!program) {
        for (const std::string& name : font_lookup_names(font)) {
          if (auto it = by_name.find(name); it != by_name.end()) {
            program = it->second;
            break;
          }
        }
      }
      if (program) state.programs.insert_or_assign(*font.id, *program);
    }
  }

  const Coverage coverage = collect_coverage(package, *doc, state);
  // The fallback program is shared with the options: it is often a CJK
  // collection of twenty megabytes and more, not to be copied per repair.
  std::optional<FontProgram> fallback;
  if (options.fallback_font) fallback = FontProgram{options.fallback_font, 0};

  for (ResourceSetRef& ref : sets) {
    for (FontResource& font : ref.set->fonts) {
      const std::string display = font_display_name(font);
      // Text refers to a font by its ID, and coverage, programs and file names are all keyed by
      // it, so a record without one is reported and skipped.
      if (!font.id) {
        record_action(&actions, "font-embed-failed", display, "字型缺少资源 ID，无法嵌入");
        continue;
      }
      if (is_embedded(font, ref.base, package.parts)) continue;
      const std::uint64_t id = *font.id;
      const std::string target = fmt::format("#{} {}", id, display);
      // Empty values for a font nothing draws with; as statics they are lvalues, so the references
      // below bind without copying the coverage entry.
      static const std::u32string kNoText;
      static const std::set<std::uint64_t> kNoGlyphs;
      const auto text_it = coverage.text.find(id);
      const auto glyphs_it = coverage.glyph_ids.find(id);
      const std::u32string& text = text_it == coverage.text.end() ? kNoText : text_it->second;
      const std::set<std::uint64_t>& glyph_ids = glyphs_it == coverage.glyph_ids.end() ? kNoGlyphs : glyphs_it->second;

      const auto program = state.programs.find(id);
      if (program != state.programs.end()) {
        Embedding e = embed_font_subset(program->second, text, glyph_ids, glyph_map(id, state), target, warnings);
        // The test comes before store_font_program, so a font that got no bytes keeps its old
        // FontFile.
        if (e.bytes.empty()) {
          record_nothing_stored(target, warnings, actions);
          continue;
        }
        store_font_program(package, ref, font, id, std::move(e.bytes));
        if (e.remap) remap_document(package, *doc, id, *e.remap);
        record_action(&actions, "font-embedded", target, e.detail);
      } else if (fallback) {
        // The fallback's own glyph ids mean nothing to this document's
        // glyph-id text: it is subset by characters only.
        Embedding e = embed_font_subset(*fallback, text, {}, nullptr, target, warnings);
        if (e.bytes.empty()) {
          record_nothing_stored(target, warnings, actions);
          continue;
        }
        store_font_program(package, ref, font, id, std::move(e.bytes));
        warnings.push_back(fmt::format("字型「{}」未找到原字体字节，已用回退字体替代（字形/版式可能与原件不同）", display));
        record_action(&actions, "font-substituted", target, fmt::format("未找到原字体，已用回退字体替代（{}）", e.detail));
      } else {
        warnings.push_back(fmt::format("字型「{}」未找到字节来源，未嵌入（请安装该字体或指定回退字体）", display));
        record_action(&actions, "font-missing", target, fmt::format("未找到字体「{}」的字节来源，请安装该字体后重试", display));
      }
    }
  }
}

}  // namespace ofd::archive
