#include "convert/pdf2ofd/fonts/font_maps.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "convert/pdf2ofd/fonts/simple_encodings.h"
#include "convert/pdf2ofd/fonts/system_fonts.h"
#include "convert/pdf2ofd/limits.h"
#include "pdf/object/font/font_data.h"

namespace ofd::pdf2ofd {
namespace {

std::optional<double> number_of(const pdf::Primitive& p) {
  if (const auto* i = p.get_if<std::int32_t>()) return static_cast<double>(*i);
  if (const auto* f = p.get_if<float>()) return static_cast<double>(*f);
  return std::nullopt;
}

// FirstChar of a plain font dictionary: an Integer or Number clamped to
// 0..65535 and truncated; 0 when absent or of another type.
std::uint32_t plain_first_char(const pdf::Dictionary& dict) {
  const pdf::Primitive* p = pdf::dictionary_get(dict, "FirstChar");
  if (p == nullptr) return 0;
  const std::optional<double> v = number_of(*p);
  if (!v || std::isnan(*v)) return 0;
  return static_cast<std::uint32_t>(std::clamp(*v, 0.0, 65535.0));
}

const pdf::Array* plain_array(const pdf::Dictionary& dict, std::string_view key) {
  const pdf::Primitive* p = pdf::dictionary_get(dict, key);
  return p ? p->get_if<pdf::Array>() : nullptr;
}

// Stores `values` (each Integer or Number element, times `factor`) from
// code `first` on, every code capped at 65535; other elements keep their
// index but store nothing.
void store_plain_widths(std::unordered_map<std::uint16_t, double>& widths, std::uint32_t first,
                        const pdf::Array& values, double factor) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<double> w = number_of(values[i]);
    if (!w) continue;
    const std::uint64_t code = std::min<std::uint64_t>(std::uint64_t{first} + i, 0xFFFF);
    widths[static_cast<std::uint16_t>(code)] = *w * factor;
  }
}

std::optional<std::string> ordering_of(pdf::ObjectResolver& resolver, const pdf::CIDFont& cid) {
  const pdf::Primitive* p = pdf::dictionary_get(cid.system_info, "Ordering");
  if (p == nullptr) return std::nullopt;
  pdf::Primitive value = *p;
  if (const auto* r = value.get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*r, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    value = std::move(*resolved);
  }
  if (const auto* n = value.get_if<pdf::Name>()) return std::string(n->text());
  if (const auto* s = value.get_if<pdf::PdfString>()) return pdf::pdf_string_to_text(*s);
  return std::nullopt;
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

std::optional<SharedBytes> decoded_to_unicode(pdf::ObjectResolver& resolver, const pdf::Font& font) {
  if (!font.to_unicode) return std::nullopt;
  auto bytes = pdf::decode_stream_plain(**font.to_unicode, resolver);
  if (!bytes) return SharedBytes{};
  return *bytes;
}

}  // namespace

const pdf::Font* cid_font_of(const pdf::Font& font) {
  const pdf::Font* f = &font;
  for (int level = 0; level < kMaxDescendantLevels; ++level) {
    if (std::holds_alternative<pdf::CIDFont>(f->data)) return f;
    const auto* type0 = std::get_if<pdf::Type0Font>(&f->data);
    if (type0 == nullptr || type0->descendant_fonts.empty()) return nullptr;
    f = &*type0->descendant_fonts.front();
  }
  return nullptr;
}

bool is_cid_keyed(const pdf::Font& font) {
  return font.subtype == pdf::FontType::Type0 || font.subtype == pdf::FontType::CIDFontType0 ||
         font.subtype == pdf::FontType::CIDFontType2;
}

void read_cid_to_gid(PdfFontInfo& info, const pdf::Font& font) {
  const pdf::Font* cid = cid_font_of(font);
  if (cid == nullptr) return;
  const auto& map = std::get<pdf::CIDFont>(cid->data).cid_to_gid_map;
  if (!map) return;
  if (const auto* table = std::get_if<std::vector<std::uint16_t>>(&map->value)) {
    info.cid_to_gid.value = *table;
  } else {
    info.cid_to_gid.value = CidToGid::Identity{};
  }
}

void read_to_unicode(PageContext& ctx, PdfFontInfo& info, const pdf::Font& font,
                     std::string_view resource_name) {
  const std::optional<SharedBytes> bytes = decoded_to_unicode(ctx.resolver, font);
  if (!bytes) {
    if (is_cid_keyed(font)) {
      push_warning(ctx.report, WarningKind::NoToUnicode, ctx.page_number,
                   fmt::format("Type0 字体 /{} 缺少 ToUnicode，文本不可检索", resource_name));
    }
    return;
  }
  std::optional<pdf::UnicodeMap> map;
  if (*bytes) {
    if (auto parsed = pdf::parse_to_unicode_cmap(**bytes)) map = std::move(*parsed);
  }
  if (!map) {
    push_warning(ctx.report, WarningKind::NoToUnicode, ctx.page_number,
                 fmt::format("字体 /{} 的 ToUnicode 解析失败", resource_name));
    return;
  }
  info.to_unicode = std::move(map->map);
  info.to_unicode_wide = std::move(map->wide);
}

namespace {

// A number of a W or W2 array: a reference to one counts as the number
// (a producer writes some widths as objects of their own, and pdftoppm
// and MuPDF read them so: skipping one would give every CID after it the
// width of the next).
std::optional<double> metric_number(pdf::ObjectResolver& resolver, const pdf::Primitive& p) {
  if (const auto* r = p.get_if<pdf::PlainRef>()) {
    auto value = resolver.resolve_object(*r, pdf::ParseFlags::ANY);
    return value ? number_of(*value) : std::nullopt;
  }
  return number_of(p);
}

// Walks a W (n = 1) or W2 (n = 3) array, giving `store` each CID with its
// n numbers: "c [v ...]" gives CIDs c, c + 1, ... n numbers of the list
// each (other elements skipped, a short last group dropped); "c1 c2 v..."
// gives every CID from c1 to max(c1, c2) the same n numbers (a group with
// an element that is no number gives nothing). Any other element after c
// skips both. The walk stops where a CID should be that is no
// non-negative Integer, at the array's end, past 65535, and after
// kMaxCidWidthAssignments CIDs.
template <class Store>
void walk_cid_metrics(pdf::ObjectResolver& resolver, std::span<const pdf::Primitive> w,
                      std::size_t n, Store&& assign) {
  std::uint64_t budget = kMaxCidWidthAssignments;
  const auto store = [&](std::uint64_t cid, std::span<const double> values) {
    if (budget == 0) return false;
    --budget;
    assign(static_cast<std::uint16_t>(cid), values);
    return true;
  };
  std::vector<double> values;
  std::size_t at = 0;
  while (at < w.size()) {
    const auto* c = w[at].get_if<std::int32_t>();
    if (c == nullptr || *c < 0) return;
    if (at + 1 >= w.size()) return;
    const auto first = static_cast<std::uint64_t>(*c);
    const pdf::Primitive& next = w[at + 1];
    if (const auto* last = next.get_if<std::int32_t>()) {
      if (at + 1 + n >= w.size()) return;
      values.clear();
      for (std::size_t k = 0; k < n; ++k) {
        if (const std::optional<double> v = metric_number(resolver, w[at + 2 + k])) values.push_back(*v);
      }
      if (values.size() == n && first <= 0xFFFF) {
        const std::uint64_t end =
            std::min<std::uint64_t>(std::max<std::int64_t>(*last, *c), 0xFFFF);
        for (std::uint64_t cid = first; cid <= end; ++cid) {
          if (!store(cid, std::span<const double>(values))) return;
        }
      }
      at += 2 + n;
      continue;
    }
    const pdf::Array* list = next.get_if<pdf::Array>();
    std::optional<pdf::Primitive> resolved;
    if (const auto* r = next.get_if<pdf::PlainRef>()) {
      if (auto value = resolver.resolve_object(*r, pdf::ParseFlags::ANY)) {
        resolved = std::move(*value);
        list = resolved->get_if<pdf::Array>();
      }
    }
    if (list != nullptr) {
      std::uint64_t cid = first;
      values.clear();
      for (const pdf::Primitive& element : *list) {
        const std::optional<double> v = metric_number(resolver, element);
        if (!v) continue;
        values.push_back(*v);
        if (values.size() < n) continue;
        if (cid > 0xFFFF) break;
        if (!store(cid, std::span<const double>(values))) return;
        values.clear();
        ++cid;
      }
    }
    at += 2;
  }
}

}  // namespace

void read_w_array(pdf::ObjectResolver& resolver, std::span<const pdf::Primitive> w,
                  std::unordered_map<std::uint16_t, double>& widths) {
  walk_cid_metrics(resolver, w, 1,
                   [&](std::uint16_t cid, std::span<const double> v) { widths[cid] = v[0]; });
}

void read_w2_array(pdf::ObjectResolver& resolver, std::span<const pdf::Primitive> w2,
                   std::unordered_map<std::uint16_t, VerticalMetrics>& metrics) {
  walk_cid_metrics(resolver, w2, 3, [&](std::uint16_t cid, std::span<const double> v) {
    if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
      metrics[cid] = VerticalMetrics{v[0], v[1], v[2]};
  });
}

void read_widths_and_ordering(pdf::ObjectResolver& resolver, PdfFontInfo& info, const pdf::Font& font) {
  info.has_widths = pdf::dictionary_get(font.other, "Widths") != nullptr || is_cid_keyed(font);
  info.default_width = 1000;
  if (!is_cid_keyed(font)) {
    auto run = pdf::parse_cid_widths(font, resolver);
    const auto* simple = std::get_if<pdf::TFont>(&font.data);
    if (run && *run && simple != nullptr && simple->widths) {
      const pdf::CidWidths& r = **run;
      // Codes outside FirstChar..LastChar advance by the descriptor's
      // MissingWidth, 0 without one (ISO 32000-1 9.6.2.1), as pdftoppm and
      // MuPDF both draw them: not by the program's own advance.
      const float missing_width = simple->font_descriptor ? simple->font_descriptor->missing_width : 0.0f;
      const double missing = std::isfinite(missing_width) ? missing_width : 0.0;
      const auto width_at = [&](std::uint64_t code) -> double {
        if (code >= r.first && code - r.first < r.values.size()) return r.values[code - r.first];
        return missing;
      };
      // Every code is the font's: a width of 1000 too, which the default
      // width would otherwise leave to the program's advance.
      for (std::uint32_t code = 0; code <= 255; ++code) info.widths[static_cast<std::uint16_t>(code)] = width_at(code);
      for (const auto& [code, text] : info.to_unicode) {
        if (code <= 255) continue;
        const double w = width_at(code);
        if (w != 1000) info.widths[code] = w;
      }
    } else if (font.subtype == pdf::FontType::MMType1) {
      if (const auto* dict = std::get_if<pdf::Dictionary>(&font.data)) {
        if (const pdf::Array* values = plain_array(*dict, "Widths"))
          store_plain_widths(info.widths, plain_first_char(*dict), *values, 1);
      }
    }
    return;
  }
  const pdf::Font* cid_font = cid_font_of(font);
  if (cid_font == nullptr) return;
  const auto& cid = std::get<pdf::CIDFont>(cid_font->data);
  info.default_width = cid.default_width;
  read_w_array(resolver, cid.widths, info.widths);
  // DW2: the vertical origin's height and the vertical advance; a bad
  // array keeps the usual [880 -1000].
  if (const pdf::Array* dw2 = plain_array(cid_font->other, "DW2"); dw2 != nullptr && dw2->size() == 2) {
    const std::optional<double> origin = number_of((*dw2)[0]), advance = number_of((*dw2)[1]);
    if (origin && advance && std::isfinite(*origin) && std::isfinite(*advance)) {
      info.vertical_origin = *origin;
      info.vertical_advance = *advance;
    }
  }
  if (const pdf::Primitive* w2 = pdf::dictionary_get(cid_font->other, "W2")) {
    std::optional<pdf::Primitive> resolved;
    const pdf::Array* array = w2->get_if<pdf::Array>();
    if (const auto* r = w2->get_if<pdf::PlainRef>()) {
      if (auto value = resolver.resolve_object(*r, pdf::ParseFlags::ANY)) {
        resolved = std::move(*value);
        array = resolved->get_if<pdf::Array>();
      }
    }
    if (array != nullptr) read_w2_array(resolver, *array, info.vertical_metrics);
  }
  const std::optional<std::string> ordering = ordering_of(resolver, cid);
  if (!ordering) return;
  info.gb1_ordering = contains(*ordering, "GB1");
  info.japan1_ordering = contains(*ordering, "Japan1");
  if (contains(*ordering, "Founder") || contains(*ordering, "PKU2")) {
    std::set<std::string_view> texts;
    for (const auto& [code, text] : info.to_unicode) {
      if (text != "\u25A0") texts.insert(text);
    }
    info.founder_template = texts.size() == 1 && info.to_unicode.size() < 3;
  }
}

CmapFamily cmap_family_of_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (contains(upper, "UNIGB-UTF16") || contains(upper, "UNIGB-UCS2")) return CmapFamily::UniGB;
  for (const std::string_view unicode : {"UNIJIS-UTF16", "UNIJIS-UCS2", "UNIJIS2004-UTF16", "UNICNS-UTF16",
                                         "UNICNS-UCS2", "UNIKS-UTF16", "UNIKS-UCS2"})
    if (contains(upper, unicode)) return CmapFamily::OtherUnicode;
  // GBKp-EUC differs from GBK-EUC only in the glyphs of its single bytes
  // (proportional Latin); its bytes are GBK all the same.
  if (contains(upper, "GBK-EUC") || contains(upper, "GBKP-EUC") || contains(upper, "GB-EUC") ||
      contains(upper, "GBPC-EUC") || contains(upper, "GB18030"))
    return CmapFamily::GbBytes;
  if (contains(upper, "RKSJ")) return CmapFamily::SjisBytes;
  if (upper == "EUC-H" || upper == "EUC-V" || upper.starts_with("78-EUC-") || upper.starts_with("HOJO-EUC-"))
    return CmapFamily::EucJpBytes;
  return CmapFamily::OtherFamily;
}

void read_encoding_data(PdfFontInfo& info, const pdf::Font& font, std::string_view resource_name) {
  info.font_name = "/" + base::utf8_lossy(font.name ? std::string_view(*font.name) : resource_name);
  if (!font.encoding) return;
  const pdf::FontEncoding& enc = *font.encoding;
  info.has_encoding = true;
  info.differences = enc.differences;
  using Kind = pdf::BaseEncoding::Kind;
  if (enc.base.kind == Kind::MacRomanEncoding) info.base_encoding = 2;
  if (enc.base.kind == Kind::WinAnsiEncoding) info.base_encoding = 1;
  if (!enc.cmap && enc.base.kind == Kind::Other) {
    info.cmap_family = cmap_family_of_name(enc.base.other);
    info.utf16_cmap = contains(base::ascii_lower(enc.base.other), "-utf16-");
    info.proportional_latin_cmap = contains(enc.base.other, "pv-RKSJ") || contains(enc.base.other, "msp-RKSJ");
    info.vertical = is_cid_keyed(font) && enc.base.other.ends_with("-V");
  }
  if (enc.cmap) {
    info.cmap = *enc.cmap;
    info.vertical = is_cid_keyed(font) && enc.cmap->vertical;
  }
}

void read_type3_widths(pdf::ObjectResolver& resolver, PdfFontInfo& info, const pdf::Dictionary& dict,
                       double scale) {
  // The widths read as a simple font's are in glyph space: replaced.
  info.widths.clear();
  info.default_width = 1000;
  std::optional<pdf::Primitive> resolved;
  const pdf::Array* values = plain_array(dict, "Widths");
  if (const pdf::Primitive* p = pdf::dictionary_get(dict, "Widths"); p && values == nullptr) {
    if (const auto* r = p->get_if<pdf::PlainRef>()) {
      if (auto value = resolver.resolve_object(*r, pdf::ParseFlags::ANY)) {
        resolved = std::move(*value);
        values = resolved->get_if<pdf::Array>();
      }
    }
  }
  // Codes outside the Widths array advance by nothing, as in simple fonts
  // (a Type 3 font has no MissingWidth to give them): fonts leave the space
  // out of FirstChar..LastChar and draw it by Tw alone.
  if (values != nullptr) {
    store_plain_widths(info.widths, plain_first_char(dict), *values, scale * 1000);
    info.default_width = 0;
  }
}

std::map<std::uint16_t, std::string> face_glyph_names(const OwnedFace& face) {
  std::map<std::uint16_t, std::string> names;
  const auto& post = face.post_glyph_names();
  const auto& cff = face.cff_glyph_names();
  for (std::uint32_t g = 1; g < face.glyph_count(); ++g) {
    const std::optional<std::string>* name = nullptr;
    if (g < post.size() && post[g] && !post[g]->empty()) {
      name = &post[g];
    } else if (g < cff.size() && cff[g] && !cff[g]->empty()) {
      name = &cff[g];
    }
    if (name) names.emplace(static_cast<std::uint16_t>(g), **name);
  }
  return names;
}

void build_code_to_gid(PdfFontInfo& info) {
  if (!info.face || info.face->has_cmap() || info.glyph_names.empty()) return;
  std::map<std::string_view, std::uint16_t> by_name;
  for (const auto& [glyph, name] : info.glyph_names) by_name.try_emplace(name, glyph);
  for (const auto& [code, name] : info.differences) {
    if (code > 0xFFFF) continue;
    if (const auto it = by_name.find(name); it != by_name.end())
      info.code_to_gid.emplace(static_cast<std::uint16_t>(code), it->second);
  }
  if (info.has_encoding && info.base_encoding != 0) return;
  for (std::uint32_t code = 0; code <= 255; ++code) {
    const std::optional<std::string_view> name = standard_encoding_name(code);
    if (!name) continue;
    if (const auto it = by_name.find(*name); it != by_name.end())
      info.code_to_gid.try_emplace(static_cast<std::uint16_t>(code), it->second);
  }
}

void synthesize_cid_table(PdfFontInfo& info,
                          const std::optional<std::map<std::uint16_t, std::uint16_t>>& wrapper_cids) {
  if (std::holds_alternative<std::vector<std::uint16_t>>(info.cid_to_gid.value)) return;
  const auto as_table = [&](const std::map<std::uint16_t, std::uint16_t>& pairs) {
    std::vector<std::uint16_t> table(pairs.empty() ? 1 : std::size_t{pairs.rbegin()->first} + 1, 0);
    for (const auto& [cid, glyph] : pairs) table[cid] = glyph;
    info.cid_to_gid.value = std::move(table);
  };
  if (wrapper_cids) {
    as_table(*wrapper_cids);
    return;
  }
  if (!info.face || !info.face->has_cff()) return;
  const auto& cids = info.face->cff_cid_to_glyph();
  if (!cids) return;
  std::map<std::uint16_t, std::uint16_t> pairs;
  for (const auto& [cid, glyph] : *cids) {
    if (glyph < info.face->glyph_count()) pairs.emplace(cid, glyph);
  }
  if (!pairs.empty()) as_table(pairs);
}

namespace {

// The Symbol font itself under its usual names: Symbol and SymbolMT, with
// a subset prefix or a style after a comma or hyphen.
bool names_symbol_font(std::string_view font_name) {
  std::string stem = base::ascii_lower(font_lookup_name(font_name));
  stem = stem.substr(0, stem.find_first_of(",-"));
  return stem == "symbol" || stem == "symbolmt";
}

}  // namespace

void classify_font_name(PdfFontInfo& info, bool declared_nonsymbolic) {
  const std::string lower = unicode_lower(info.font_name);
  info.is_dingbats = contains(lower, "dingbat");
  // A name holding "symbol" speaks Symbol's codes unless the descriptor
  // says the font is a Latin one: SegoeUISymbol declared Nonsymbolic with
  // WinAnsiEncoding shows "What", not "Ωηατ", as pdftotext reads it. The
  // Symbol font itself keeps its codes whatever the PDF declares.
  info.is_symbol = names_symbol_font(info.font_name) ||
                   (contains(base::ascii_lower(info.font_name), "symbol") && !declared_nonsymbolic);
  static constexpr std::string_view kCjkHints[] = {
      "gb2312", "gbk",     "simsun", "nsimsun",    "simhei",   "kaiti",   "fangsong",
      "songti", "stsong",  "stkaiti", "stfangsong", "stzhongs", "stxihei", "stxinwei"};
  info.looks_cjk = std::any_of(std::begin(kCjkHints), std::end(kCjkHints),
                               [&](std::string_view hint) { return contains(lower, hint); }) ||
                   contains(info.font_name, "\uFFFD");
}

}  // namespace ofd::pdf2ofd
