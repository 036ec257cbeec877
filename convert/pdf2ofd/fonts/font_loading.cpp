#include "convert/pdf2ofd/fonts/font_loading.h"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/utf8.h"
#include "convert/pdf2ofd/fonts/code_resolution.h"
#include "convert/pdf2ofd/fonts/font_maps.h"
#include "convert/pdf2ofd/fonts/simple_encodings.h"
#include "convert/pdf2ofd/fonts/system_fonts.h"
#include "convert/pdf2ofd/fonts/type1_program.h"
#include "convert/pdf2ofd/fonts/type1_to_cff.h"
#include "convert/pdf2ofd/fonts/type3_glyphs.h"
#include "convert/pdf2ofd/fonts/unicode_recovery.h"
#include "convert/pdf2ofd/page/text/text_show.h"
#include "fonts/cff/cff_charset.h"
#include "fonts/cff/cff_program.h"
#include "fonts/cff/cff_wrap.h"
#include "fonts/subset/composite_repair.h"
#include "fonts/subset/program_fit.h"
#include "pdf/object/font/font_data.h"

namespace ofd::pdf2ofd {
namespace {

// What the program chain gives.
struct LoadedProgram {
  SharedFace face;
  SharedBytes registered;  // the bytes a font resource embeds
  bool repaired = false;
  bool names_wanted = false;  // glyph names are read from the face
  // A program wrapped from bare CFF: its glyph names and, for a CID-keyed
  // one, its CID -> glyph map.
  bool wrapped = false;
  std::map<std::uint16_t, std::string> wrapper_names;
  std::optional<std::map<std::uint16_t, std::uint16_t>> wrapper_cids;
  // A Type 1 or name-keyed CFF program's built-in encoding (code, glyph
  // name); empty for StandardEncoding (or Expert) or none.
  std::vector<std::pair<std::uint8_t, std::string>> builtin_encoding;
};

// The built-in encoding of a Type 1 program's clear text.
std::vector<std::pair<std::uint8_t, std::string>> type1_builtin_encoding(std::span<const std::uint8_t> program) {
  const std::vector<std::uint8_t> plain = unwrap_pfb(program);
  const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
  Type1Header header = parse_type1_header(text.substr(0, text.find("eexec")));
  return header.encoding ? std::move(*header.encoding) : std::vector<std::pair<std::uint8_t, std::string>>{};
}

// A font's embedded program as the descriptor gives it.
struct ProgramBytes {
  SharedBytes bytes;     // decoded, or null
  bool embedded = false;  // the descriptor names a program stream, decoded or not
};

// The decoded program of a font: the descriptor's first program stream;
// for an MMType1 font (whose descriptor the reader leaves in its
// dictionary) the dictionary's own FontDescriptor.
ProgramBytes program_bytes(pdf::ObjectResolver& resolver, const pdf::Font& font) {
  if (auto data = pdf::font_embedded_data(font, resolver)) return {*data ? **data : nullptr, true};
  if (font.subtype != pdf::FontType::MMType1) return {};
  const auto* dict = std::get_if<pdf::Dictionary>(&font.data);
  if (dict == nullptr) return {};
  const pdf::Primitive* entry = pdf::dictionary_get(*dict, "FontDescriptor");
  if (entry == nullptr) return {};
  auto descriptor = pdf::read_font_descriptor(*entry, resolver);
  if (!descriptor) return {};
  pdf::PdfResult<SharedBytes> bytes = pdf::pdf_fail(pdf::PdfReadError::Other{"no program"});
  if (descriptor->font_file) {
    bytes = pdf::decode_stream_plain(**descriptor->font_file, resolver);
  } else if (descriptor->font_file2) {
    bytes = pdf::decode_stream_plain(**descriptor->font_file2, resolver);
  } else if (descriptor->font_file3) {
    bytes = pdf::decode_stream(**descriptor->font_file3, resolver);
  } else {
    return {};
  }
  return {bytes ? *bytes : nullptr, true};
}

// The own encoding of a name-keyed CFF program, by the glyph names of its
// wrapping; empty for the Standard and Expert encodings and for a CID-keyed
// or unreadable program.
std::vector<std::pair<std::uint8_t, std::string>> cff_builtin_encoding(
    std::span<const std::uint8_t> cff, const std::map<std::uint16_t, std::string>& names) {
  std::vector<std::pair<std::uint8_t, std::string>> out;
  const auto layout = fonts::read_cff_layout(cff);
  if (!layout) return out;
  const auto top_range = layout->top_index.element(0, cff.size());
  if (!top_range) return out;
  const fonts::CffTopDict top = fonts::decode_top_dict(fonts::cff_bytes(cff, *top_range));
  if (top.ros || !top.encoding || *top.encoding <= 1) return out;
  const auto codes = fonts::read_cff_encoding(cff, *top.encoding, 0x10000);
  if (!codes) return out;
  for (const auto& [code, glyph] : *codes)
    if (const auto name = names.find(glyph); name != names.end()) out.emplace_back(code, name->second);
  return out;
}

// The style a simple font's descriptor gives (Flags bits FixedPitch,
// Serif, Symbolic, Italic, ForceBold; a FontWeight of 600 and more; a
// slanted ItalicAngle). Only a non-symbolic Latin font gets a class.
FontStyleHint descriptor_style(const pdf::Font& font, const PdfFontInfo& info) {
  FontStyleHint hint;
  const auto* simple = std::get_if<pdf::TFont>(&font.data);
  if (simple == nullptr || !simple->font_descriptor) return hint;
  const pdf::FontDescriptor& d = *simple->font_descriptor;
  constexpr std::uint32_t kFixedPitch = 1u << 0, kSerif = 1u << 1, kSymbolic = 1u << 2, kItalic = 1u << 6,
                          kForceBold = 1u << 18;
  hint.bold = (d.flags & kForceBold) != 0 || (d.font_weight && *d.font_weight >= 600.0f);
  hint.italic = (d.flags & kItalic) != 0 || d.italic_angle != 0.0f;
  if ((d.flags & kSymbolic) == 0 && !info.cid_keyed && !info.looks_cjk && !info.is_symbol && !info.is_dingbats) {
    hint.latin = (d.flags & kFixedPitch) != 0 ? LatinClass::Fixed
                 : (d.flags & kSerif) != 0    ? LatinClass::Serif
                                              : LatinClass::Sans;
  }
  return hint;
}

// The simple font's descriptor declares it Nonsymbolic (Flags bit 6) and
// not Symbolic (bit 3).
bool declared_nonsymbolic(const pdf::Font& font) {
  const auto* simple = std::get_if<pdf::TFont>(&font.data);
  if (simple == nullptr || !simple->font_descriptor) return false;
  constexpr std::uint32_t kSymbolic = 1u << 2, kNonsymbolic = 1u << 5;
  const std::uint32_t flags = simple->font_descriptor->flags;
  return (flags & kNonsymbolic) != 0 && (flags & kSymbolic) == 0;
}

bool is_bare_cff(std::span<const std::uint8_t> p) {
  return p.size() >= 3 && p[0] == 0x01 && p[1] == 0x00 && p[2] == 0x04;
}

LoadedProgram load_program(std::span<const std::uint8_t> program) {
  LoadedProgram out;
  if (SharedFace face = owned_face_from_bytes(program)) {
    if (auto rewritten = fonts::repair_composite_glyphs(program)) {
      if (SharedFace repaired = owned_face_from_bytes(*rewritten)) {
        out.face = std::move(repaired);
        out.repaired = true;
        out.names_wanted = true;
      }
    }
    if (!out.face) {
      out.face = std::move(face);
      out.names_wanted = !out.face->has_cmap();
    }
    out.registered = out.face->program();
    return out;
  }
  std::optional<std::vector<std::uint8_t>> cff;
  const bool bare = is_bare_cff(program);
  if (bare) {
    cff.emplace(program.begin(), program.end());
  } else {
    // A refused Type 1 program leaves the font without a face; the font
    // mode decision reports what follows.
    if (auto converted = convert_type1_font(program)) {
      cff = std::move(*converted);
      out.builtin_encoding = type1_builtin_encoding(program);
    }
  }
  if (!cff) return out;
  std::optional<fonts::WrappedCff> wrapped = fonts::wrap_cff_font(*cff);
  if (!wrapped) return out;
  SharedFace face = owned_face_from_bytes(wrapped->data);
  if (!face) return out;
  out.face = std::move(face);
  out.registered = out.face->program();
  out.wrapped = true;
  out.wrapper_names = std::move(wrapped->glyph_names);
  if (bare) out.builtin_encoding = cff_builtin_encoding(*cff, out.wrapper_names);
  out.wrapper_cids = std::move(wrapped->cid_to_glyph);
  return out;
}

// The PDF width of every glyph the font's codes show, in em, as the
// decoding of a shown string gives it: for a simple font each code with a
// Widths entry, for a composite font with a CID decoding each CID with a W
// entry. A glyph that several codes show with different widths (a code
// the encoding leaves empty reaches a glyph by its number) keeps the width
// nearest its own advance, or the smallest where the program has none (a
// wrapped CFF program): our renderer narrows a glyph whose room in a text
// code is well below its advance, so no code may find its glyph much wider
// than its room was before. Vertical fonts step by their vertical metrics,
// and fonts without widths by the program's own advances already: none.
std::map<std::uint16_t, double> pdf_glyph_widths(const PdfFontInfo& info) {
  std::map<std::uint16_t, double> out;
  if (!info.face || info.vertical || info.type3 || !info.has_widths) return out;
  const fonts::Face& face = info.face->face();
  const auto note = [&](std::uint16_t glyph, double width) {
    if (glyph == 0 || glyph >= face.glyph_count() || !(width > 0)) return;
    const double em = width / 1000;
    const auto [it, added] = out.try_emplace(glyph, em);
    if (added) return;
    const double own = face.glyph_advance(glyph).value_or(0) / info.face->units_per_em();
    if (own > 0 ? std::fabs(em - own) < std::fabs(it->second - own) : em < it->second) it->second = em;
  };
  if (!info.cid_keyed) {
    for (unsigned code = 0; code < 256; ++code) {
      const auto entry = info.widths.find(static_cast<std::uint16_t>(code));
      if (entry == info.widths.end() || !(entry->second > 0)) continue;
      const std::uint8_t byte = static_cast<std::uint8_t>(code);
      const std::vector<DecodedGlyph> decoded = recover_glyph_unicode(info, std::span(&byte, 1));
      if (decoded.size() == 1 && decoded[0].has_glyph) note(decoded[0].glyph_id, decoded[0].width);
    }
    return out;
  }
  // The other CMap families find their glyphs by the text.
  if (info.cmap_family != CmapFamily::OtherFamily || info.face->cff_glyphs_unnamed()) return out;
  std::vector<std::pair<std::uint16_t, double>> cids(info.widths.begin(), info.widths.end());
  std::ranges::sort(cids);
  for (const auto& [cid, width] : cids) note(cid_glyph(info, cid), width);
  return out;
}

// The characters the font's codes stand for, each with the glyph the
// decoding draws it with: for a simple font each code whose text is one
// character, for a composite font with a CID decoding each ToUnicode entry
// of one character. A character of several codes keeps the glyph of the
// first. Characters above U+FFFF are left to glyph lists.
fonts::UnicodeToGlyph pdf_character_glyphs(const PdfFontInfo& info) {
  fonts::UnicodeToGlyph out;
  if (!info.face || info.type3) return out;
  const auto note = [&](std::string_view text, std::uint16_t glyph) {
    const base::DecodedChar c = base::decode_utf8(text, 0);
    // Characters the page files cannot hold as themselves (controls,
    // U+FFFE, U+FFFF) and U+FFFD, which stands for unknown text, are no
    // characters a reader looks up.
    if (c.code != base::kBadSequence && c.size == text.size() && c.code >= 0x20 && c.code != 0xFFFD &&
        c.code != 0xFFFE && c.code != 0xFFFF && glyph != 0)
      out.try_emplace(c.code, glyph);
  };
  if (!info.cid_keyed) {
    for (unsigned code = 0; code < 256; ++code) {
      const std::uint8_t byte = static_cast<std::uint8_t>(code);
      const std::vector<DecodedGlyph> decoded = recover_glyph_unicode(info, std::span(&byte, 1));
      if (decoded.size() == 1 && decoded[0].has_glyph && decoded[0].text &&
          !decoded[0].text->empty())
        note(*decoded[0].text, decoded[0].glyph_id);
    }
    return out;
  }
  if (info.cmap_family != CmapFamily::OtherFamily || info.face->cff_glyphs_unnamed()) return out;
  std::vector<std::pair<std::uint16_t, std::string>> entries(info.to_unicode.begin(),
                                                             info.to_unicode.end());
  std::ranges::sort(entries);
  for (const auto& [code, text] : entries) {
    if (!text.empty()) note(text, cid_glyph(info, cid_of_code(info, code)));
  }
  return out;
}

// The program fitted to the PDF (fonts/subset/program_fit.h): its advances
// the PDF's widths, so that where a run keeps to them its text codes need
// no DeltaX and place every glyph exactly; and, in a program without a
// Unicode cmap, its characters mapped to the glyphs the text draws, so
// that its text codes need no glyph list. Sets `stored_face` to the new
// program and returns its bytes; the face that decodes, draws and measures
// the text stays the PDF's own. Nothing changes when the program already
// fits or cannot be rewritten. A program that another font dictionary
// embedded before keeps the fit made for that one (the checks of the
// text against the stored program hold for either), so it stays one file.
SharedBytes fit_program_to_pdf(ResourceRegistry& registry, PdfFontInfo& info, const SharedBytes& program) {
  if (const FittedProgram* known = find_fitted_program(registry, program)) {
    if (!known->stored) return program;
    info.stored_face = known->stored;
    return known->stored->program();
  }
  const auto fitted_face = [&]() -> SharedFace {
    fonts::ProgramFit fit{pdf_glyph_widths(info), pdf_character_glyphs(info)};
    if (fit.advances.empty() && fit.characters.empty()) return nullptr;
    std::optional<std::vector<std::uint8_t>> fitted = fonts::fit_program(*program, fit);
    if (!fitted) return nullptr;
    SharedFace stored = owned_face_from_bytes(*fitted);
    return stored && stored->glyph_count() == info.face->glyph_count() ? stored : nullptr;
  };
  info.stored_face = fitted_face();
  remember_fitted_program(registry, program, info.stored_face);
  return info.stored_face ? info.stored_face->program() : program;
}

std::string without_slashes(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(name);
}

}  // namespace

FontKey font_key(ResourceRegistry& registry, const pdf::MaybeRef<pdf::Font>& font, std::uint64_t page) {
  if (const pdf::PlainRef* ref = font.ref()) return ref->id & ~(FontKey{1} << 63);
  const void* record = font.shared().get();
  registry.inline_font_records.try_emplace(record, font.shared());
  const auto [it, added] = registry.inline_font_keys.try_emplace(
      std::make_pair(record, page), (FontKey{1} << 63) | registry.inline_font_keys.size());
  return it->second;
}

PdfFontInfo load_pdf_font(PageContext& ctx, FontKey key, const pdf::Font& font, const pdf::Name& name) {
  PdfFontInfo info;
  info.cid_keyed = is_cid_keyed(font);
  info.is_type1 = font.subtype == pdf::FontType::Type1 || font.subtype == pdf::FontType::MMType1;
  read_cid_to_gid(info, font);
  read_to_unicode(ctx, info, font, name.text());
  read_widths_and_ordering(ctx.resolver, info, font);
  read_encoding_data(info, font, name.text());

  if (font.subtype == pdf::FontType::Type3) {
    if (const auto* dict = std::get_if<pdf::Dictionary>(&font.data)) {
      if (std::optional<Type3Glyphs> glyphs = convert_type3_font(*dict, ctx.resolver)) {
        read_type3_widths(ctx.resolver, info, *dict, glyphs->scale);
        info.type3 = std::make_shared<const Type3Glyphs>(std::move(*glyphs));
      }
    }
  }

  LoadedProgram program;
  const ProgramBytes embedded = program_bytes(ctx.resolver, font);
  if (embedded.bytes) program = load_program(*embedded.bytes);
  info.face = program.face;
  info.program_repaired = program.repaired;
  // The repair cut composites that never end; text clipped by such glyphs
  // sets no clip (text_outlines.h).
  info.composite_cycle = program.repaired;
  if (program.wrapped) {
    info.glyph_names = std::move(program.wrapper_names);
  } else if (info.face && program.names_wanted) {
    info.glyph_names = face_glyph_names(*info.face);
  }
  // A Type 1 font without an Encoding of its own, or with Differences on
  // no named base, speaks its program's built-in encoding (TeX's math and
  // symbol fonts): its names count as Differences the PDF does not set.
  if (info.is_type1 && !program.builtin_encoding.empty() &&
      (!font.encoding || font.encoding->base.kind == pdf::BaseEncoding::Kind::None)) {
    for (auto& [code, glyph_name] : program.builtin_encoding) info.differences.try_emplace(code, std::move(glyph_name));
  } else if (info.is_type1 && !program.builtin_encoding.empty() &&
             font.encoding->base.kind == pdf::BaseEncoding::Kind::StandardEncoding) {
    // A StandardEncoding base names glyphs a math or symbol program does
    // not have: where the program lacks the standard name of a code, the
    // code keeps the program's own glyph, as pdftoppm draws it.
    std::set<std::string_view> names;
    for (const auto& entry : info.glyph_names) names.insert(entry.second);
    for (auto& [code, glyph_name] : program.builtin_encoding) {
      const std::optional<std::string_view> standard = standard_encoding_name(code);
      if (standard && names.contains(*standard)) continue;
      info.differences.try_emplace(code, std::move(glyph_name));
    }
  }
  build_code_to_gid(info);
  if (info.cid_keyed) synthesize_cid_table(info, program.wrapper_cids);
  if (!info.cid_keyed && info.face && !info.face->has_cmap() && !info.face->has_cff() &&
      info.glyph_names.empty()) {
    info.face = nullptr;
    program.registered = nullptr;
  }

  classify_font_name(info, declared_nonsymbolic(font));
  if (info.cid_keyed && info.to_unicode.empty() &&
      (!info.face || (!info.face->has_cmap() && !info.face->has_cff())))
    info.unicode_face = unicode_fallback_fonts(ctx.resource_registry, info.font_name);
  const FontStyleHint style = descriptor_style(font, info);
  if (info.face) {
    info.substitute_face = cjk_or_fallback_face(ctx.resource_registry, info.font_name);
  } else {
    info.substitute_face = resolve_system_font(ctx.resource_registry, info.font_name, style);
    if (!info.substitute_face) info.substitute_face = cjk_or_fallback_face(ctx.resource_registry, info.font_name);
  }

  info.substitute_own_codes = substitute_speaks_own_codes(info);

  FontOutcome outcome{without_slashes(info.font_name), "outlined", std::nullopt};
  const std::string resource = fmt::format("/{}", name.text());
  const auto embed_or_outline = [&] {
    if (program.registered) {
      program.registered = fit_program_to_pdf(ctx.resource_registry, info, program.registered);
      info.font_id = register_embedded_font(ctx.resource_registry, key, program.registered,
                                            font_program_extension(*program.registered), info.font_name);
      info.font_text_mode = FontTextMode::WithResource;
      outcome.outcome = "embedded";
    } else {
      push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                   fmt::format("字体 {}（{}）嵌入数据缺失，降级为矢量轮廓", resource, info.font_name));
      info.font_text_mode = FontTextMode::AsOutlines;
    }
  };
  switch (ctx.options.font_mode) {
    case FontMode::Auto:
      if (info.face) {
        embed_or_outline();
      } else if (info.type3) {
        info.font_text_mode = FontTextMode::AsOutlines;
      } else if (info.substitute_own_codes) {
        push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                     fmt::format("字体 {}（{}）的替代字体只按自身编码取字形，退化为矢量轮廓", resource, info.font_name));
        info.font_text_mode = FontTextMode::AsOutlines;
      } else if (info.substitute_face) {
        // The substitute draws the text; that the font's own program was
        // there and could not be read (a stream that does not decode, a
        // program neither TrueType, OpenType, CFF nor Type 1 that converts)
        // is said once.
        if (embedded.embedded)
          push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                       fmt::format("字体 {}（{}）的嵌入字体程序无法读取，已改用替代字体", resource, info.font_name));
        const bool system = resolve_system_font(ctx.resource_registry, info.font_name, style) != nullptr;
        info.font_id = font_id_for_name(ctx.resource_registry, info.font_name);
        info.substituted = true;
        info.font_text_mode = FontTextMode::WithResource;
        outcome.outcome = "substituted";
        outcome.detail = system ? "system" : "fallback";
      } else {
        push_warning(ctx.report, WarningKind::FontOutlineFallback, ctx.page_number,
                     fmt::format("字体 {}（{}）无可解析嵌入字体，退化为矢量轮廓", resource, info.font_name));
        info.font_text_mode = FontTextMode::AsOutlines;
      }
      break;
    case FontMode::EmbedOnly:
      if (info.face) {
        embed_or_outline();
      } else {
        push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                     fmt::format("字体 {} 未嵌入，EmbedOnly 模式下跳过其文本", resource));
        info.font_text_mode = FontTextMode::SkipText;
        outcome.outcome = "skipped";
      }
      break;
    default:
      info.font_text_mode = FontTextMode::AsOutlines;
      break;
  }
  if (outcome.outcome == "outlined") ++ctx.report.fonts_outlined;
  if (info.font_text_mode == FontTextMode::WithResource) ++ctx.report.fonts_with_resource;
  ctx.report.fonts.push_back(std::move(outcome));
  return info;
}

SharedFontInfo prepare_resource_font(PageContext& ctx, const pdf::Name& name,
                                     const pdf::Resources* resources) {
  // A font selected by reference (an ExtGState's Font entry) is read from
  // that reference; its key is the object number, as for a resource.
  const std::optional<pdf::PlainRef> by_reference = font_reference_of_name(name);
  std::optional<pdf::Lazy<pdf::Font>> referenced;
  const pdf::Lazy<pdf::Font>* lazy = nullptr;
  if (by_reference) {
    lazy = &referenced.emplace(pdf::Primitive(*by_reference));
  } else {
    if (resources == nullptr || resources->fonts.empty()) return nullptr;
    const auto entry = resources->fonts.find(name);
    if (entry == resources->fonts.end()) return nullptr;
    lazy = &entry->second;
  }
  auto font = pdf::load_lazy_font(*lazy, ctx.resolver);
  if (!font) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 fmt::format("字体 /{} 加载失败: {}", name.text(), pdf::fmt_pdf_read_error(font.error())));
    return nullptr;
  }
  const FontKey key = font_key(ctx.resource_registry, *font, ctx.page_number);
  if (SharedFontInfo cached = lookup_cached_font(ctx.resource_registry, key)) return cached;
  auto info = std::make_shared<const PdfFontInfo>(load_pdf_font(ctx, key, **font, name));
  if (info->founder_template) {
    push_warning(ctx.report, WarningKind::SkippedObject, std::nullopt,
                 fmt::format("字体 {} 的 ToUnicode 为拆分子集共用模板（全部码映射同一字符），"
                             "文本层按占位符输出（渲染不受影响）",
                             name.text()));
  }
  cache_font(ctx.resource_registry, key, info);
  return info;
}

}  // namespace ofd::pdf2ofd
