// ToUnicode CMaps: the bfchar and bfrange blocks, read value by value with
// the object parser (strings only; arrays too for a bfrange target). A
// value that does not parse ends its block quietly and the token scan goes
// on; only a source code of no byte or more than four and a non-string element of a
// bfrange array fail the whole map, since they mean the codes themselves
// cannot be trusted.
//
// A string target range counts its target up as one big-endian number:
// a last byte of 0xFF carries into the byte before it, as the CMaps of
// Adobe's character collections and the producers that copy them expect
// (stopping there lost the rest of the range's text). A target of all 0xFF
// bytes ends the range. One range inserts at most 65,536 codes (the codes
// are 16 bits; so does one of three- or four-byte codes); an array range
// at most one per element.
#include <algorithm>
#include <string>
#include <vector>

#include "pdf/cmap/cmap_parser.h"
#include "pdf/core/lexer.h"
#include "pdf/core/object_parser.h"
#include "pdf/limits.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

const ResolveObjectFn kNoResolver;

// The next value as a string (or array when allowed); none ends the block.
std::optional<Primitive> next_value(Lexer& lexer, ParseFlags flags) {
  auto v = parse_primitive_plain(lexer, kNoResolver, nullptr, flags, kParseDepth);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// A source code: its value and whether it has three or four bytes.
struct SourceCode {
  std::uint32_t value = 0;
  bool wide = false;
};

PdfResult<SourceCode> source_code(const PdfString& s) {
  if (s.size() == 0 || s.size() > 4) return pdf_fail(E::CidDecode{});
  std::uint32_t v = 0;
  for (const std::uint8_t b : s.bytes()) v = v << 8 | b;
  return SourceCode{v, s.size() > 2};
}

// The target bytes as UTF-16BE; none for an unpaired surrogate. A target
// of one byte from 0x20 up is that byte's value (U+0020-U+00FF): producers
// write such short targets for Latin text, and a string range counts them
// up as bytes. Below 0x20, and for the odd last byte of a longer target,
// the byte is ignored.
std::optional<std::string> target_text(std::span<const std::uint8_t> bytes) {
  const bool one_byte = bytes.size() == 1 && bytes[0] >= 0x20;
  std::vector<std::uint16_t> units(one_byte ? 1 : bytes.size() / 2);
  if (one_byte) units[0] = bytes[0];
  for (std::size_t i = 0; i < units.size() && !one_byte; ++i) {
    units[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  auto text = utf16_units_to_text(units);
  if (!text) return std::nullopt;
  return std::move(*text);
}

void insert_target(UnicodeMap& out, SourceCode code, std::span<const std::uint8_t> target) {
  auto text = target_text(target);
  if (!text) return;
  if (code.wide) {
    out.wide.insert_or_assign(code.value, std::move(*text));
  } else {
    out.map.insert_or_assign(static_cast<std::uint16_t>(code.value), std::move(*text));
  }
}

PdfResult<void> read_bfchar(Lexer& lexer, UnicodeMap& out) {
  for (;;) {
    auto src = next_value(lexer, ParseFlags::STRING);
    if (!src) return {};
    auto dst = next_value(lexer, ParseFlags::STRING);
    if (!dst) return {};
    auto code = source_code(*src->get_if<PdfString>());
    if (!code) return pdf_fail(std::move(code.error()));
    insert_target(out, *code, dst->get_if<PdfString>()->bytes());
  }
}

// The next target of a string range; false when every byte is 0xFF.
bool count_up(std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = bytes.size(); i-- > 0;) {
    if (bytes[i] != 0xFF) {
      ++bytes[i];
      return true;
    }
    bytes[i] = 0x00;
  }
  return false;
}

PdfResult<void> read_bfrange(Lexer& lexer, UnicodeMap& out) {
  for (;;) {
    auto lo_v = next_value(lexer, ParseFlags::STRING);
    if (!lo_v) return {};
    auto hi_v = next_value(lexer, ParseFlags::STRING);
    if (!hi_v) return {};
    auto target = next_value(lexer, ParseFlags::STRING | ParseFlags::ARRAY);
    if (!target) return {};
    auto lo = source_code(*lo_v->get_if<PdfString>());
    if (!lo) return pdf_fail(std::move(lo.error()));
    auto hi = source_code(*hi_v->get_if<PdfString>());
    if (!hi) return pdf_fail(std::move(hi.error()));
    const bool wide = lo->wide || hi->wide;
    const std::uint32_t first = lo->value;
    const std::uint32_t count =
        hi->value < first ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{hi->value} - first + 1, kMaxRangeCodes));
    if (const auto* s = target->get_if<PdfString>()) {
      if (s->empty()) return {};
      std::vector<std::uint8_t> bytes = s->to_vec();
      for (std::uint32_t k = 0; k < count; ++k) {
        insert_target(out, {first + k, wide}, bytes);
        if (!count_up(bytes)) break;
      }
      continue;
    }
    const auto& items = *target->get_if<Array>();
    std::uint32_t k = 0;
    for (const Primitive& item : items) {
      if (k >= count) break;
      const auto* s = item.get_if<PdfString>();
      if (s == nullptr) {
        return pdf_fail(unexpected_primitive("String", item));
      }
      insert_target(out, {first + k, wide}, s->bytes());
      ++k;
    }
  }
}

}  // namespace

PdfResult<UnicodeMap> parse_to_unicode_cmap(std::span<const std::uint8_t> bytes) {
  Lexer lexer(bytes);
  UnicodeMap out;
  for (;;) {
    auto tok = lexer_next(lexer);
    if (!tok || tok->equals("endcmap")) return out;
    if (tok->equals("beginbfchar")) {
      if (auto r = read_bfchar(lexer, out); !r) return pdf_fail(std::move(r.error()));
    } else if (tok->equals("beginbfrange")) {
      if (auto r = read_bfrange(lexer, out); !r) return pdf_fail(std::move(r.error()));
    }
  }
}

}  // namespace ofd::pdf
