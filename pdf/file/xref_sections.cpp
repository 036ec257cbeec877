#include "pdf/file/xref_sections.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "pdf/limits.h"
#include "pdf/object/crypt_dict.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/read_option.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

constexpr std::string_view kHeader = "%PDF-";
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::uint64_t kFreeGeneration = 65535;

PdfResult<Dictionary> parse_trailer_dictionary(Lexer& lexer, ObjectResolver& resolver) {
  auto value = parse_primitive(lexer, resolver, nullptr, ParseFlags::DICT, kParseDepth);
  if (!value) return pdf_fail(pdf_try(std::move(value.error())));
  auto dict = primitive_into_dictionary(std::move(*value));
  if (!dict) return pdf_fail(pdf_try(std::move(dict.error())));
  return std::move(*dict);
}

PdfResult<std::uint64_t> next_usize(Lexer& lexer) {
  auto token = lexer_next(lexer);
  if (!token) return pdf_fail(std::move(token.error()));
  return parse_usize(*token);
}

PdfResult<ParsedXRefSection> parse_xref_table(Lexer& lexer, ObjectResolver& resolver) {
  ParsedXRefSection out;
  out.classic = true;
  for (;;) {
    auto peek = lexer_next_token(lexer);
    if (!peek) return pdf_fail(pdf_try(std::move(peek.error())));
    if (peek->first.equals("trailer")) break;
    auto start_token = lexer_next(lexer);
    if (!start_token) return pdf_fail(pdf_try(std::move(start_token.error())));
    auto start = parse_u32(*start_token);
    if (!start) return pdf_fail(pdf_try(std::move(start.error())));
    auto count_token = lexer_next(lexer);
    if (!count_token) return pdf_fail(pdf_try(std::move(count_token.error())));
    auto count = parse_u32(*count_token);
    if (!count) return pdf_fail(pdf_try(std::move(count.error())));
    XRefSection section{*start, {}};
    // Rows are appended as read, never reserved from the declared count:
    // a forged count costs only the rows actually present.
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto first = lexer_next(lexer);
      if (!first) return pdf_fail(pdf_try(std::move(first.error())));
      if (first->equals("trailer")) {
        return pdf_fail(E::Other{
            fmt::format("xref table declares {} entries, but only {} follow.", *count, i)});
      }
      auto second = lexer_next(lexer);
      if (!second) return pdf_fail(pdf_try(std::move(second.error())));
      auto kind = lexer_next(lexer);
      if (!kind) return pdf_fail(pdf_try(std::move(kind.error())));
      const bool in_use = kind->equals("n");
      if (!in_use && !kind->equals("f")) {
        return pdf_fail(E::UnexpectedLexeme{lexer.pos(), lexeme_to_string(*kind), "f or n"});
      }
      auto a = parse_usize(*first);
      if (!a) return pdf_fail(pdf_try(std::move(a.error())));
      auto b = parse_usize(*second);
      if (!b) return pdf_fail(pdf_try(std::move(b.error())));
      if (in_use) {
        section.entries.push_back(XRefEntry::InFile{*a, *b});
      } else {
        section.entries.push_back(XRefEntry::Free{*a, *b});
      }
    }
    out.subsections.push_back(std::move(section));
  }
  if (auto t = lexer_expect(lexer, "trailer"); !t) return pdf_fail(pdf_try(std::move(t.error())));
  auto trailer = parse_trailer_dictionary(lexer, resolver);
  if (!trailer) return pdf_fail(std::move(trailer.error()));
  out.trailer = std::move(*trailer);
  return out;
}

PdfResult<XRefEntry> xref_stream_row(const std::vector<std::size_t>& w,
                                     std::span<const std::uint8_t>& row) {
  std::uint64_t type = 1;
  if (w[0] != 0) {
    auto t = read_xref_field(w[0], row);
    if (!t) return pdf_fail(pdf_try(std::move(t.error())));
    type = *t;
  }
  auto a = read_xref_field(w[1], row);
  if (!a) return pdf_fail(pdf_try(std::move(a.error())));
  auto b = read_xref_field(w[2], row);
  if (!b) return pdf_fail(pdf_try(std::move(b.error())));
  switch (type) {
    case 0:
      return XRefEntry(XRefEntry::Free{*a, *b});
    case 1:
      return XRefEntry(XRefEntry::InFile{*a, *b});
    case 2:
      return XRefEntry(XRefEntry::InObjectStream{*a, *b});
    default:
      return pdf_fail(E::XRefStreamType{type});
  }
}

PdfResult<ParsedXRefSection> parse_xref_stream(Lexer& lexer, ObjectResolver& resolver) {
  auto object = parse_indirect_stream(lexer, resolver, nullptr);
  if (!object) return pdf_fail(pdf_try(std::move(object.error())));
  ParsedXRefSection out;
  auto after = lexer_next(lexer);
  if (!after) return pdf_fail(pdf_try(std::move(after.error())));
  if (after->equals("trailer")) {
    auto trailer = parse_trailer_dictionary(lexer, resolver);
    if (!trailer) return pdf_fail(std::move(trailer.error()));
    out.trailer = std::move(*trailer);
  } else {
    out.trailer = object->second.info;
  }
  auto stream = read_stream_xref_info(Primitive(std::move(object->second)), resolver);
  if (!stream) return pdf_fail(pdf_try(std::move(stream.error())));
  auto data = decode_stream(*stream, resolver);
  if (!data) return pdf_fail(pdf_try(std::move(data.error())));
  const XRefInfo& info = stream->info;
  if (info.index.size() % 2 != 0) {
    return pdf_fail(E::Other{
        fmt::format("xref stream has {} elements which is not an even number", info.index.size())});
  }
  std::span<const std::uint8_t> rest = **data;
  // Rows without data, as [first, end) runs: they are all alike, so runs
  // that overlap are made once, and a forged Index repeating a run cannot
  // cost more rows than a table can hold.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> without_data;
  for (std::size_t pair = 0; pair < info.index.size(); pair += 2) {
    const std::uint64_t start = info.index[pair];
    std::uint64_t count = info.index[pair + 1];
    if (info.w.size() != 3) return pdf_fail(E::Other{"invalid xref length array"});
    for (std::size_t width : info.w) {
      // A field wider than 8 bytes is refused by the field reader; asking
      // it here keeps the row width below from overflowing.
      if (width > 8) {
        std::span<const std::uint8_t> none;
        auto refused = read_xref_field(width, none);
        return pdf_fail(pdf_try(refused ? E(E::Invalid{}) : std::move(refused.error())));
      }
    }
    const std::uint64_t row_width = info.w[0] + info.w[1] + info.w[2];
    if (row_width == 0) {
      // Only those a table can hold are made.
      count = start >= kMaxXRefSize ? 0 : std::min(count, kMaxXRefSize - start);
      if (count > 0) without_data.emplace_back(start, start + count);
      continue;
    }
    if (count > rest.size() / row_width) {
      if (!resolver.parse_options().tolerate_short_xref_stream) {
        return pdf_fail(E::Other{"not enough xref data"});
      }
      count = rest.size() / row_width;
    }
    XRefSection section{start, {}};
    section.entries.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      auto entry = xref_stream_row(info.w, rest);
      if (!entry) return pdf_fail(std::move(entry.error()));
      section.entries.push_back(std::move(*entry));
    }
    out.subsections.push_back(std::move(section));
  }
  std::sort(without_data.begin(), without_data.end());
  for (std::size_t i = 0; i < without_data.size();) {
    auto [first, end] = without_data[i];
    for (++i; i < without_data.size() && without_data[i].first <= end; ++i) {
      end = std::max(end, without_data[i].second);
    }
    out.subsections.push_back(
        XRefSection{first, std::vector<XRefEntry>(static_cast<std::size_t>(end - first),
                                                  XRefEntry(XRefEntry::InFile{0, 0}))});
  }
  return out;
}

// The header "N G obj" that the in-use row leads to; none when the row
// lies past the data or no header stands there.
std::optional<PlainRef> header_at_row(std::span<const std::uint8_t> source,
                                      std::uint64_t header_offset, const XRefEntry::InFile& row) {
  const std::uint64_t size = source.size();
  if (row.offset > size || header_offset > size - row.offset) return std::nullopt;
  const std::uint64_t at = header_offset + row.offset;
  Lexer probe(source.subspan(static_cast<std::size_t>(at)), at);
  auto header = parse_object_header(probe);
  if (!header) return std::nullopt;
  return *header;
}

// Rows in use of one subsection whose headers are read to tell how it is
// numbered: enough to outvote a damaged row or two, and a long subsection
// costs no more reads than a short one.
constexpr std::size_t kNumberingProbeRows = 32;

// Writers that number a subsection from its second row ("xref 1 5" over
// rows that start with the list's free head: cases/xref_shift.pdf) put each
// row one object below its own number. Left so, every object of the
// subsection misses its row and its first object reads as free. Such a
// subsection is told from its own rows: the first is written free ("f",
// whatever its generation), and of its first rows in use more lead to the
// header of the object one below their number than to their own (number
// and generation alike). It is then numbered one lower and its head
// dropped: kept, the head would free the object below the subsection,
// which another subsection may list. The rows are counted, not the first
// one alone taken: a sound table whose first row in use is damaged, so
// that it leads to the stale body of the freed object below, keeps its
// numbering (each of its other rows leads to its own header), and a
// shifted one whose first row in use is damaged is still renumbered. A
// tie, or no header read, leaves the subsection as written; the rows that
// miss their headers are mended when their objects are read. With one row
// in use that row decides, so an update that frees 6 and writes 7 whose
// row leads to a "6 0 obj" it also wrote cannot be told from an update
// numbered one too high, and is renumbered.
//
// The first row in use is the one the renumbering gives an object that the
// written numbering frees. When it leads to that object's header but names
// another generation, the renumbered object would still miss its header (a
// header of another generation is never taken for it) while every other
// object is found either way, so nothing is gained: the subsection stays
// as written. It is settled here, once per subsection, and not when an
// object misses its row: which object is asked first must not decide how
// a table is numbered.
void renumber_shifted_subsections(std::span<const std::uint8_t> source,
                                  std::uint64_t header_offset,
                                  std::vector<XRefSection>& subsections) {
  for (XRefSection& s : subsections) {
    if (s.first_id == 0 || s.entries.empty()) continue;
    if (s.entries.front().get_if<XRefEntry::Free>() == nullptr) continue;
    std::size_t probed = 0, own = 0, below = 0;
    bool first_misses_its_generation = false;
    for (std::size_t i = 1; i < s.entries.size() && probed < kNumberingProbeRows; ++i) {
      const auto* row = s.entries[i].get_if<XRefEntry::InFile>();
      if (row == nullptr) continue;
      const std::uint64_t id = s.first_id + i;
      const auto header = header_at_row(source, header_offset, *row);
      if (header && header->gen == row->gen) {
        own += header->id == id;
        below += header->id == id - 1;
      } else if (header && probed == 0 && header->id == id - 1) {
        first_misses_its_generation = true;
      }
      ++probed;
    }
    if (below > own && !first_misses_its_generation) s.entries.erase(s.entries.begin());
  }
}

// The section at `position` of the file, lexed with file positions; a
// classic table's subsections numbered one too high are numbered again.
PdfResult<ParsedXRefSection> section_at(std::span<const std::uint8_t> source,
                                        std::uint64_t header_offset, std::uint64_t position,
                                        ObjectResolver& resolver) {
  Lexer lexer(source.subspan(static_cast<std::size_t>(position)), position);
  auto section = parse_xref_section(lexer, resolver);
  if (section && section->classic) {
    renumber_shifted_subsections(source, header_offset, section->subsections);
  }
  return section;
}

// The rows of the cross-reference stream that a hybrid file's table names
// in its trailer's /XRefStm; none when there is no such entry or it does
// not lead to a stream that reads. The table then stands alone, as it does
// for a reader that knows no streams: a damaged stream never fails a file
// whose table is good. The stream's own /Prev is not followed (the table's
// trailer leads the chain).
std::vector<XRefSection> hybrid_stream_rows(std::span<const std::uint8_t> source,
                                            std::uint64_t header_offset, const Dictionary& trailer,
                                            ObjectResolver& resolver) {
  const Primitive* at = dictionary_get(trailer, "XRefStm");
  if (at == nullptr) return {};
  auto value = primitive_as_usize(*at);
  if (!value || *value > UINT64_MAX - header_offset) return {};
  const std::uint64_t position = header_offset + *value;
  if (position >= source.size()) return {};
  Lexer lexer(source.subspan(static_cast<std::size_t>(position)), position);
  auto stream = parse_xref_stream(lexer, resolver);
  if (!stream) return {};
  return std::move(stream->subsections);
}

// Merges one section of the chain. In a hybrid section an in-use row of the
// table keeps the table's value, and a number the table omits or marks
// free takes the stream's row: writers that hide objects in object streams
// from older readers list them as free in the table, or not at all. So the
// table's in-use rows go first, then the stream's rows, then what is left
// of the table (its free rows); each fills only what is still missing.
void add_chain_section(XRefTable& table, std::vector<XRefSection> table_rows,
                       std::vector<XRefSection> stream_rows) {
  if (!stream_rows.empty()) {
    for (XRefSection& s : table_rows) {
      XRefSection in_use{s.first_id, std::vector<XRefEntry>(s.entries.size())};
      for (std::size_t i = 0; i < s.entries.size(); ++i) {
        if (s.entries[i].get_if<XRefEntry::InFile>() != nullptr) {
          std::swap(in_use.entries[i], s.entries[i]);
        }
      }
      xref_table_add_section(table, std::move(in_use));
    }
    for (XRefSection& s : stream_rows) xref_table_add_section(table, std::move(s));
  }
  for (XRefSection& s : table_rows) xref_table_add_section(table, std::move(s));
}

PdfResult<std::optional<std::uint64_t>> trailer_prev(const Dictionary& trailer) {
  const Primitive* prev = dictionary_get(trailer, "Prev");
  if (prev == nullptr) return std::optional<std::uint64_t>();
  auto v = primitive_as_usize(*prev);
  if (!v) return pdf_fail(std::move(v.error()));
  return std::optional<std::uint64_t>(*v);
}

// Rewrites every free or missing entry as one ascending free list ending
// with next 0 (ISO 32000-1 7.5.4).
void link_free_list(XRefTable& table) {
  std::uint64_t next = 0;
  for (std::uint64_t id = table.size(); id-- > 0;) {
    const XRefEntry& e = table.entries()[static_cast<std::size_t>(id)];
    if (e.is_missing() || e.get_if<XRefEntry::Free>() != nullptr) {
      xref_table_set(table, id, XRefEntry::Free{next, kFreeGeneration});
      next = id;
    }
  }
}

}  // namespace

std::uint64_t find_pdf_header(std::span<const std::uint8_t> source) {
  const std::size_t n = std::min(source.size(), kHeaderWindow);
  const std::string_view window(reinterpret_cast<const char*>(source.data()), n);
  const std::size_t at = window.find(kHeader);
  return at == std::string_view::npos ? 0 : at;
}

PdfResult<ParsedXRefSection> parse_xref_section(Lexer& lexer, ObjectResolver& resolver) {
  auto first = lexer_next(lexer);
  if (!first) return pdf_fail(pdf_try(std::move(first.error())));
  if (first->equals("xref")) return parse_xref_table(lexer, resolver);
  lexer_back_token(lexer);
  return parse_xref_stream(lexer, resolver);
}

PdfResult<XRefAndTrailer> read_xref_and_trailer(std::span<const std::uint8_t> source,
                                                std::uint64_t header_offset,
                                                ObjectResolver& resolver) {
  Lexer tail(source);
  lexer_set_pos(tail, source.size());
  if (auto found = lexer_seek_back(tail, "startxref"); !found) {
    return pdf_fail(pdf_try(std::move(found.error())));
  }
  auto startxref = next_usize(tail);
  if (!startxref) return pdf_fail(pdf_try(std::move(startxref.error())));
  if (*startxref > UINT64_MAX - header_offset) return pdf_fail(pdf_try(E::Invalid{}));
  const std::uint64_t position = header_offset + *startxref;
  if (position >= source.size()) return pdf_fail(E::Other{"XRef offset outside file bounds"});

  auto newest = section_at(source, header_offset, position, resolver);
  if (!newest) return pdf_fail(pdf_try(std::move(newest.error())));
  const Primitive* size_value = dictionary_get(newest->trailer, "Size");
  if (size_value == nullptr) return pdf_fail(E::MissingEntry{"XRefTable", "Size"});
  auto size = primitive_as_u32(*size_value);
  if (!size) return pdf_fail(pdf_try(std::move(size.error())));
  if (*size > kMaxXRefSize) return pdf_fail(E::Other{"too many objects"});

  // A newest classic table that lists objects past its /Size (a writer
  // that counted one short: "0 13" under /Size 12) keeps them, as qpdf and
  // pdftoppm do: dropped, they would read as missing. Its rows are in the
  // file, 20 bytes each; a stream's rows without data are not.
  std::uint64_t rows_end = *size;
  if (dictionary_get(newest->trailer, "W") == nullptr) {
    for (const XRefSection& s : newest->subsections)
      rows_end = std::max(rows_end, std::min(s.first_id, kMaxXRefSize) +
                                        std::min<std::uint64_t>(s.entries.size(), kMaxXRefSize));
  }
  XRefAndTrailer out{xref_table_new(std::min(rows_end, kMaxXRefSize)), std::move(newest->trailer)};
  add_chain_section(out.table, std::move(newest->subsections),
                    hybrid_stream_rows(source, header_offset, out.trailer, resolver));

  auto prev = trailer_prev(out.trailer);
  if (!prev) return pdf_fail(pdf_try(std::move(prev.error())));
  // The sections read, by the offsets written for them. A chain that comes
  // back to one of them ends there: what it read stands, as it would had
  // the loop's /Prev been absent, instead of the whole chain being thrown
  // away for the repair, which loses the objects only a cross-reference
  // stream of the chain places.
  std::vector<std::uint64_t> followed{*startxref};
  while (*prev) {
    const std::uint64_t value = **prev;
    if (std::find(followed.begin(), followed.end(), value) != followed.end()) break;
    followed.push_back(value);
    if (value > UINT64_MAX - header_offset || header_offset + value >= source.size()) break;
    auto older = section_at(source, header_offset, header_offset + value, resolver);
    if (!older) break;
    add_chain_section(out.table, std::move(older->subsections),
                      hybrid_stream_rows(source, header_offset, older->trailer, resolver));
    prev = trailer_prev(older->trailer);
    if (!prev) return pdf_fail(pdf_try(std::move(prev.error())));
  }
  link_free_list(out.table);
  return out;
}

template <>
struct RecordSpec<XRefInfo> {
  using R = XRefInfo;
  static constexpr std::string_view name = "XRefInfo";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "XRef", true}}};
  static const auto& fields() {
    static const auto f =
        std::tuple{plain_field("Size", "size", "u32", &R::size, &read_u32),
                   plain_field("Index", "index", "Vec < u32 >", &R::index, &read_vec_u32),
                   optional_field("Prev", "prev", "Option < i32 >", &R::prev, read_option_i32),
                   plain_field("W", "w", "Vec < usize >", &R::w, &read_vec_usize)};
    return f;
  }
};

PdfResult<XRefInfo> read_xref_info(Primitive value, ObjectResolver& resolver) {
  auto dict = read_dictionary(std::move(value), resolver);
  if (!dict) return pdf_fail(std::move(dict.error()));
  const bool has_index = dictionary_get(*dict, "Index") != nullptr;
  auto info = read_record<XRefInfo>(Primitive(std::move(*dict)), resolver);
  if (!info) return pdf_fail(std::move(info.error()));
  if (!has_index) info->index = {0, info->size};
  return info;
}

PdfResult<Stream<XRefInfo>> read_stream_xref_info(Primitive value, ObjectResolver& resolver) {
  return read_stream<XRefInfo, &read_xref_info>(std::move(value), resolver);
}

namespace {

PdfResult<std::vector<PdfString>> read_trailer_ids_field(Primitive value, ObjectResolver&) {
  return read_trailer_ids(std::move(value));
}

}  // namespace

template <>
struct RecordSpec<Trailer> {
  using R = Trailer;
  static constexpr std::string_view name = "Trailer";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("Size", "size", "Option < i32 >", &R::size, read_option_i32),
        optional_field("Prev", "prev_trailer_pos", "Option < i32 >", &R::prev_trailer_pos,
                       read_option_i32),
        plain_field("Root", "root", "RcRef < Catalog >", &R::root,
                    &read_rc_ref<Catalog, &read_catalog>),
        optional_field("Encrypt", "encrypt_dict", "Option < RcRef < CryptDict > >",
                       &R::encrypt_dict,
                       &read_option<RcRef<CryptDict>, &read_rc_ref<CryptDict, &read_crypt_dict>>),
        optional_field("Info", "info_dict", "Option < InfoDict >", &R::info_dict,
                       read_option_info_dict),
        plain_field("ID", "id", "TrailerIds", &R::id, &read_trailer_ids_field)};
    return f;
  }
};

PdfResult<Trailer> read_trailer(Primitive value, ObjectResolver& resolver) {
  return read_record<Trailer>(std::move(value), resolver);
}

std::vector<PdfString> read_trailer_ids(Primitive value) {
  if (auto* s = value.get_if<PdfString>()) return {std::move(*s)};
  return read_vec_pdf_string_lenient(std::move(value));
}

}  // namespace ofd::pdf
