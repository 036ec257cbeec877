// The repair scan: a damaged file's cross-reference table rebuilt from the
// object headers, object streams and trailer dictionaries in its bytes.
#include "pdf/file/repair.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "pdf/core/lexer.h"
#include "pdf/file/open_pdf.h"
#include "pdf/filters/filters.h"
#include "pdf/limits.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Bytes that must remain after an object stream's header, and after the
// "stream" keyword inside its window, for it to be taken ("stream" and an
// end of line).
constexpr std::size_t kMinObjectStreamTail = 7;

// Turns repair_mode on for the store while the repair runs, off on every
// way out.
class RepairModeOn {
 public:
  explicit RepairModeOn(Storage& s) : storage_(s) {
    storage_.repair_mode.store(true, std::memory_order_relaxed);
  }
  ~RepairModeOn() { off(); }
  void off() { storage_.repair_mode.store(false, std::memory_order_relaxed); }
  RepairModeOn(const RepairModeOn&) = delete;
  RepairModeOn& operator=(const RepairModeOn&) = delete;

 private:
  Storage& storage_;
};

std::size_t find_bytes(std::span<const std::uint8_t> hay, std::string_view needle,
                       std::size_t from = 0) {
  const std::string_view text(reinterpret_cast<const char*>(hay.data()), hay.size());
  return text.find(needle, from);
}

// The member numbers at the head of a decoded object stream, or none when
// any of the 2 x n numbers is missing.
std::optional<std::vector<std::uint64_t>> member_numbers(std::span<const std::uint8_t> data,
                                                         std::uint64_t n) {
  std::vector<std::uint64_t> out;
  Lexer lexer(data);
  for (std::uint64_t i = 0; i < n; ++i) {
    auto number = lexer_next(lexer);
    if (!number) return std::nullopt;
    auto id = parse_usize(*number);
    if (!id) return std::nullopt;
    auto offset = lexer_next(lexer);
    if (!offset || !parse_usize(*offset)) return std::nullopt;
    out.push_back(*id);
  }
  return out;
}

// Where the data of a stream whose keyword "stream" starts at `keyword`
// begins: after CR LF, LF or a lone CR (files with CR-only lines end the
// keyword so), else after the first LF that follows within the window.
std::optional<std::size_t> object_stream_data_start(std::span<const std::uint8_t> window,
                                                    std::size_t keyword) {
  const std::size_t after = keyword + 6;  // the window holds 7 bytes from the keyword
  if (window[after] == '\r') {
    return window.size() > after + 1 && window[after + 1] == '\n' ? after + 2 : after + 1;
  }
  const std::size_t lf = find_bytes(window, "\n", keyword);
  if (lf == std::string_view::npos) return std::nullopt;
  return lf + 1;
}

// The filters of the object stream whose header is at `object`, as its
// dictionary names them (none for an unfiltered one). A dictionary that
// does not read without the table (a /Filter or /DecodeParms given by
// reference, a damaged header) is taken as FlateDecode, the filter nearly
// every object stream has.
std::vector<DecodeFilter> object_stream_filters(std::span<const std::uint8_t> source,
                                                const ScannedObject& object) {
  const std::vector<DecodeFilter> flate{DecodeFilter(DecodeFilter::FlateDecode{})};
  Lexer lexer(source.subspan(static_cast<std::size_t>(object.offset)), object.offset);
  if (!parse_object_header(lexer) || !lexer_expect(lexer, "<<")) return flate;
  auto dict = parse_dictionary_no_resolve(lexer, nullptr);
  if (!dict) return flate;
  NoResolver none;
  auto header = stream_detail::take_stream_header(*dict, none);
  if (!header) return flate;
  return std::move(header->filters);
}

// Fills the missing entries of the members of an object stream found by its
// byte pattern at `object`, decoded by its own filters.
void add_object_stream_members(const Storage& storage, XRefTable& table,
                               const ScannedObject& object) {
  const auto source = storage.source;
  const auto offset = static_cast<std::size_t>(object.offset);
  const auto window =
      source.subspan(offset, std::min(kRepairObjectStreamWindow, source.size() - offset));
  const auto n = find_key_number(window, "/N");
  const auto first = find_key_number(window, "/First");
  if (!n || !first || *n < 1 || *n > kMaxRepairObjectStreamMembers) return;
  if (source.size() - offset < kMinObjectStreamTail) return;
  const std::size_t keyword = find_bytes(window, "stream");
  if (keyword == std::string_view::npos || window.size() - keyword < kMinObjectStreamTail) return;
  const auto data_at = object_stream_data_start(window, keyword);
  if (!data_at) return;
  // Every byte from the data to the end of the file: a damaged file's
  // /Length is not trusted, and each decoder stops at its own end of data.
  std::span<const std::uint8_t> data = source.subspan(offset + *data_at);
  Bytes decoded;
  for (const DecodeFilter& filter : object_stream_filters(source, object)) {
    auto out = apply_filter(data, filter);
    if (out) {
      decoded = std::move(*out);
    } else if (filter.get_if<DecodeFilter::FlateDecode>() != nullptr) {
      decoded = inflate_tolerant_if_repairing(storage, data);
    } else {
      return;
    }
    data = decoded;
  }
  if (data.size() <= *first) return;
  auto members = member_numbers(data, *n);
  if (!members) return;
  for (std::size_t i = 0; i < members->size(); ++i) {
    const std::uint64_t id = (*members)[i];
    if (id < table.size() && table.entries()[static_cast<std::size_t>(id)].is_missing()) {
      xref_table_set(table, id, XRefEntry::InObjectStream{object.object_number, i});
    }
  }
}

// The object at a scanned header, parsed without resolving.
PdfResult<Primitive> parse_scanned(const Storage& storage, const ScannedObject& object,
                                   ParseFlags flags) {
  const auto offset = static_cast<std::size_t>(object.offset);
  Lexer lexer(storage.source.subspan(offset), object.offset);
  const ObjectDecryption* decryptor = storage.decryptor ? &*storage.decryptor : nullptr;
  auto parsed = parse_indirect_object_no_resolve(lexer, decryptor, flags);
  if (!parsed) return pdf_fail(std::move(parsed.error()));
  return std::move(parsed->second);
}

bool is_named(const Dictionary& dict, std::string_view key, std::string_view name) {
  const Primitive* v = dictionary_get(dict, key);
  if (v == nullptr) return false;
  auto n = primitive_as_name(*v);
  return n && *n == name;
}

// A cross-reference stream dictionary with /Root, newest object first; else
// a catalog, as a trailer naming it.
std::optional<Dictionary> trailer_from_objects(const Storage& storage,
                                               const std::vector<ScannedObject>& sorted) {
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    auto object = parse_scanned(storage, *it, ParseFlags::DICT | ParseFlags::STREAM);
    if (!object) continue;
    const Dictionary* dict = object->get_if<Dictionary>();
    if (const auto* stream = object->get_if<PdfStream>()) dict = &stream->info;
    if (dict != nullptr && is_named(*dict, "Type", "XRef") && dict->contains("Root")) {
      return *dict;
    }
  }
  for (const ScannedObject& s : sorted) {
    auto object = parse_scanned(storage, s, ParseFlags::ANY);
    if (!object) continue;
    const Dictionary* dict = object->get_if<Dictionary>();
    if (dict != nullptr && is_named(*dict, "Type", "Catalog")) {
      Dictionary trailer = dictionary_new();
      trailer.insert(Name("Root"), Primitive(PlainRef{s.object_number, 0}));
      return trailer;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> find_key_number(std::span<const std::uint8_t> window,
                                             std::string_view key) {
  std::size_t i = find_bytes(window, key);
  if (i == std::string_view::npos) return std::nullopt;
  i += key.size();
  while (i < window.size() && (window[i] == '\n' || window[i] == '\r' || window[i] == ' ')) ++i;
  std::uint64_t value = 0;
  const std::size_t digits_from = i;
  for (; i < window.size() && window[i] >= '0' && window[i] <= '9'; ++i) {
    const std::uint64_t digit = window[i] - '0';
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (i == digits_from) return std::nullopt;
  return value;
}

Bytes inflate_tolerant_if_repairing(const Storage& storage, std::span<const std::uint8_t> bytes) {
  if (!storage.repair_mode.load(std::memory_order_relaxed)) return {};
  return inflate_lenient(bytes);
}

PdfResult<Trailer> repair_and_read_trailer(Storage& storage,
                                           std::span<const std::uint8_t> password) {
  RepairModeOn repairing(storage);
  // The scan the store's index holds: made now, or already when a row of
  // the regular route's table missed its object.
  std::vector<ScannedObject> sorted = storage.headers.objects(storage.source);
  if (sorted.empty()) return pdf_fail(E::Other{"repair: no objects found"});
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.object_number != b.object_number ? a.object_number < b.object_number
                                              : a.offset < b.offset;
  });
  if (sorted.back().object_number > kMaxRepairObjectNumber) {
    return pdf_fail(E::Other{"repair: object number out of range"});
  }

  XRefTable table = xref_table_new(sorted.back().object_number + 1);
  // The last definition of a number wins: sorted by offset within a
  // number, so later writes override earlier ones.
  for (const ScannedObject& s : sorted) {
    if (s.offset >= storage.header_offset) {
      xref_table_set(table, s.object_number,
                     XRefEntry::InFile{s.offset - storage.header_offset, s.generation});
    }
  }
  // Object streams fill only numbers still missing; the one written last
  // in the file comes first, as an incremental update's does.
  std::vector<ScannedObject> by_offset = sorted;
  std::sort(by_offset.begin(), by_offset.end(),
            [](const auto& a, const auto& b) { return a.offset > b.offset; });
  for (const ScannedObject& s : by_offset) add_object_stream_members(storage, table, s);
  storage.xref_table = std::move(table);

  std::optional<Dictionary> trailer = storage.headers.trailer(storage.source);
  if (!trailer) trailer = trailer_from_objects(storage, sorted);
  if (!trailer) return pdf_fail(E::Other{"repair: neither trailer nor catalog found"});

  if (!storage.decryptor) {
    if (auto ok = setup_decryption(storage, *trailer, password); !ok) {
      return pdf_fail(std::move(ok.error()));
    }
  }
  repairing.off();
  storage.object_cache->clear();
  storage.stream_cache->clear();
  DocumentResolver resolver(storage);
  return read_trailer(Primitive(std::move(*trailer)), resolver);
}

}  // namespace ofd::pdf
