#include "pdf/object/typed_stream.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include "pdf/core/lexer.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/read_option.h"

namespace ofd::pdf {

namespace stream_detail {

namespace {

Primitive take(Dictionary& dict, std::string_view key) {
  auto v = dictionary_remove(dict, key);
  return v ? std::move(*v) : Primitive();
}

// Filter i with parameter entry i when that is a dictionary.
template <class P>
PdfResult<std::vector<DecodeFilter>> pair_filters(const std::vector<Name>& names,
                                                  const std::vector<P>& params,
                                                  ObjectResolver& resolver) {
  std::vector<DecodeFilter> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Dictionary p;
    if (i < params.size()) {
      if constexpr (std::is_same_v<P, std::optional<Dictionary>>) {
        if (params[i]) p = *params[i];
      } else {
        p = params[i];
      }
    }
    auto filter = read_stream_filter(names[i].text(), std::move(p), resolver);
    if (!filter) return pdf_fail(std::move(filter.error()));
    out.push_back(std::move(*filter));
  }
  return out;
}

}  // namespace

PdfResult<Header> take_stream_header(Dictionary& dict, ObjectResolver& resolver) {
  // The parser already fixed where the data ends; a Length that lies,
  // is negative or names a missing object changes nothing here.
  if (auto length = dictionary_remove(dict, "Length")) {
    (void)read_usize(std::move(*length), resolver);
  }
  auto names = read_vec_name(take(dict, "Filter"), resolver);
  if (!names) return pdf_fail(std::move(names.error()));
  auto params = read_vec_option_dictionary(take(dict, "DecodeParms"), resolver);
  if (!params) return pdf_fail(std::move(params.error()));
  auto file = read_option_file_spec(take(dict, "F"), resolver);
  if (!file) return pdf_fail(std::move(file.error()));
  auto file_names = read_vec_name(take(dict, "FFilter"), resolver);
  if (!file_names) return pdf_fail(std::move(file_names.error()));
  auto file_params = read_vec_dictionary(take(dict, "FDecodeParms"), resolver);
  if (!file_params) return pdf_fail(std::move(file_params.error()));

  Header h;
  auto filters = pair_filters(*names, *params, resolver);
  if (!filters) return pdf_fail(std::move(filters.error()));
  h.filters = std::move(*filters);
  h.file = std::move(*file);
  auto file_filters = pair_filters(*file_names, *file_params, resolver);
  if (!file_filters) return pdf_fail(std::move(file_filters.error()));
  h.file_filters = std::move(*file_filters);
  return h;
}

PdfResult<SharedBytes> decode_pending(const StreamPending& pending,
                                      std::span<const DecodeFilter> filters) {
  if (filters.empty() && pending.data) return pending.data;
  static const std::vector<std::uint8_t> kEmpty;
  std::span<const std::uint8_t> input = pending.data ? *pending.data : kEmpty;
  Bytes current;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    auto out = apply_filter(i == 0 ? input : std::span<const std::uint8_t>(current), filters[i]);
    if (!out) {
      return pdf_fail(
          pdf_try(std::move(out.error()), {{"filter", fmt_decode_filter_debug(filters[i])}}));
    }
    current = std::move(*out);
  }
  if (filters.empty()) current.assign(input.begin(), input.end());
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(current));
}

std::size_t heap_size_header(std::size_t filter_slots, std::span<const DecodeFilter> filters,
                             const std::optional<FileSpec>& file) {
  constexpr std::size_t kFilterSlot = 208;
  constexpr std::size_t kInner = 40;
  std::size_t size = kFilterSlot * filter_slots + kInner;
  for (const DecodeFilter& f : filters) {
    const auto* jbig2 = f.get_if<DecodeFilter::JBIG2Decode>();
    // The globals stream is kept raw: its header has no chains of its own.
    if (jbig2 != nullptr && jbig2->params.globals) size += kInner;
  }
  if (file) size += heap_size_file_spec(*file);
  return size;
}

}  // namespace stream_detail

namespace {

PdfResult<NoInfo> read_no_info(Primitive, ObjectResolver&) {
  return NoInfo{};
}

}  // namespace

PdfResult<PlainStream> read_stream_plain(Primitive value, ObjectResolver& resolver) {
  return read_stream<NoInfo, &read_no_info>(std::move(value), resolver);
}

template <>
struct RecordSpec<ObjStmInfo> {
  using R = ObjStmInfo;
  static constexpr std::string_view name = "ObjStmInfo";
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "ObjStm", true}}};
  static const auto& fields() {
    static const auto f =
        std::tuple{plain_field("N", "num_objects", "usize", &R::num_objects, &read_usize),
                   plain_field("First", "first", "usize", &R::first, &read_usize),
                   optional_field("Extends", "extends", "Option < Ref < Stream < () > > >",
                                  &R::extends, &read_option_ref<PlainStream>)};
    return f;
  }
};

PdfResult<ObjStmInfo> read_obj_stm_info(Primitive value, ObjectResolver& resolver) {
  return read_record<ObjStmInfo>(std::move(value), resolver);
}

namespace {

// An index written in a field of one, two or three bytes wraps at a
// multiple of this.
constexpr std::uint64_t kIndexWrap = 256;

// The order of `by_number`: number, index mod 256, index.
std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> member_key(
    const std::vector<std::uint64_t>& numbers, std::size_t member) {
  return {numbers[member], member % kIndexWrap, member};
}

// Fills the stream's members by number (see ObjectStream) from `numbers`.
void index_members_by_number(ObjectStream& stream) {
  const std::vector<std::uint64_t>& numbers = stream.numbers;
  if (std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) == numbers.end()) {
    return;
  }
  std::vector<std::size_t>& by_number = stream.by_number;
  by_number.resize(numbers.size());
  for (std::size_t i = 0; i < by_number.size(); ++i) by_number[i] = i;
  std::sort(by_number.begin(), by_number.end(), [&](std::size_t a, std::size_t b) {
    return member_key(numbers, a) < member_key(numbers, b);
  });
  // The last of each number's run is not its last index (the run is ordered
  // by index mod 256 first), so each run is looked through once.
  for (std::size_t run = 0; run < by_number.size();) {
    std::size_t last = by_number[run], end = run + 1;
    for (; end < by_number.size() && numbers[by_number[end]] == numbers[last]; ++end) {
      last = std::max(last, by_number[end]);
    }
    stream.last_listing.push_back(last);
    run = end;
  }
}

}  // namespace

PdfResult<ObjectStream> read_stream_obj_stm_info(Primitive value, ObjectResolver& resolver) {
  auto stream = read_stream<ObjStmInfo, &read_obj_stm_info>(std::move(value), resolver);
  if (!stream) return pdf_fail(std::move(stream.error()));
  auto data = decode_stream(*stream, resolver);
  if (!data) return pdf_fail(std::move(data.error()));
  ObjectStream out{std::move(*stream), {}};
  // Appended as read, never reserved from /N: a huge N over a short stream
  // costs only the entries actually present.
  const SharedBytes& bytes = *data;
  Lexer lexer{std::span<const std::uint8_t>(*bytes)};
  for (std::size_t i = 0; i < out.stream.info.num_objects; ++i) {
    auto number = lexer_next(lexer);
    if (!number) return pdf_fail(std::move(number.error()));
    auto n = parse_usize(*number);
    if (!n) return pdf_fail(std::move(n.error()));
    auto offset_token = lexer_next(lexer);
    if (!offset_token) return pdf_fail(std::move(offset_token.error()));
    auto offset = parse_usize(*offset_token);
    if (!offset) return pdf_fail(std::move(offset.error()));
    out.offsets.push_back(static_cast<std::size_t>(*offset));
    out.numbers.push_back(*n);
  }
  index_members_by_number(out);
  return out;
}

std::optional<std::uint64_t> object_stream_member_index(const ObjectStream& stream,
                                                        std::uint64_t number, std::uint64_t index) {
  const std::vector<std::uint64_t>& numbers = stream.numbers;
  if (index < numbers.size() && numbers[static_cast<std::size_t>(index)] == number) return index;
  if (stream.by_number.empty()) {
    // Each number listed once, in order: its one member is the answer.
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (at == numbers.end() || *at != number) return std::nullopt;
    return static_cast<std::uint64_t>(at - numbers.begin());
  }
  // The index names another member or none (rows that swapped two fonts'
  // indices, wrapped in too narrow a field, or counted past the stream:
  // cases/objstm_fonts_index_*.pdf): the first member of the number at or
  // past the index that an index wrapped at a multiple of 256 can name.
  const auto key = std::tuple(number, index % kIndexWrap, index);
  const auto wrapped = std::lower_bound(
      stream.by_number.begin(), stream.by_number.end(), key,
      [&](std::size_t member, const auto& k) { return member_key(numbers, member) < k; });
  if (wrapped != stream.by_number.end() && numbers[*wrapped] == number &&
      *wrapped % kIndexWrap == std::get<1>(key)) {
    return *wrapped;
  }
  // Else the stream's own list says where the number is. Named twice, the
  // last is taken, as the header scan takes an object's last definition.
  const auto last =
      std::lower_bound(stream.last_listing.begin(), stream.last_listing.end(), number,
                       [&](std::size_t member, std::uint64_t n) { return numbers[member] < n; });
  if (last == stream.last_listing.end() || numbers[*last] != number) return std::nullopt;
  return *last;
}

PdfResult<ObjectSlice> object_stream_slice(const ObjectStream& stream, std::uint64_t index,
                                           ObjectResolver& resolver) {
  const std::uint64_t n = stream.offsets.size();
  if (index >= n) return pdf_fail(PdfReadError::ObjStmOutOfBounds{index, n});
  const std::uint64_t first = stream.stream.info.first;
  auto data = decode_stream(stream.stream, resolver);
  if (!data) return pdf_fail(std::move(data.error()));
  ObjectSlice out;
  out.start = first + stream.offsets[index];
  out.end = index + 1 == n ? (*data)->size() : first + stream.offsets[index + 1];
  out.data = std::move(*data);
  return out;
}

PdfResult<StringOrStream> read_string_or_stream(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (auto* s = v->get_if<PdfString>()) return StringOrStream{std::move(*s)};
  auto stream = read_maybe_ref<PlainStream, &read_stream_plain>(std::move(*v), resolver);
  if (!stream) return pdf_fail(std::move(stream.error()));
  return StringOrStream{std::move(*stream)};
}

}  // namespace ofd::pdf
