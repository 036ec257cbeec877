// The element walk and the strict reader.
//
// One header parser serves both families; the strict reader adds the
// canonical-length and exact-span checks on top of it.
#include "sign/der/der_reader.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace ofd::sign {

namespace {

// Once parse_header returns one, `header_len + content_len` lies within the input it was read
// from. Only the strict reader looks at `minimal`; the other functions accept longer length forms.
struct Header {
  std::uint8_t tag = 0;
  std::size_t header_len = 0;
  std::size_t content_len = 0;
  bool minimal = true;  // the length used the shortest definite form
};

// The header at the start of `bytes`, when its length form is valid and the
// content fits inside `bytes`.
std::optional<Header> parse_header(ByteView bytes) {
  if (bytes.size() < 2) return std::nullopt;
  Header h;
  h.tag = bytes[0];
  const std::uint8_t first = bytes[1];
  if (first < 0x80) {
    h.header_len = 2;
    h.content_len = first;
  } else {
    const std::size_t n = first & 0x7F;
    if (n == 0 || n > 4) return std::nullopt;  // indefinite, or longer than 4 octets
    if (bytes.size() < 2 + n) return std::nullopt;
    std::uint64_t len = 0;
    // Big-endian: for `82 01 00`, n is 2, the length 256 and the header 4 octets.
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | bytes[2 + i];
    h.header_len = 2 + n;
    h.content_len = static_cast<std::size_t>(len);
    // `81 80` is minimal; `81 7F` is not, as 127 fits the one-octet form, nor is `82 00 80`, which
    // has a leading zero octet.
    h.minimal = len >= 0x80 && bytes[2] != 0;
  }
  // Written as a subtraction because `header_len` is already known to fit, whereas adding a
  // 4-octet length could wrap where size_t has 32 bits.
  if (h.content_len > bytes.size() - h.header_len) return std::nullopt;
  return h;
}

// `h` must come from parse_header on the same `bytes`. The element only views them, so the caller
// keeps the buffer alive.
DerElement element_of(ByteView bytes, const Header& h) {
  return DerElement{h.tag, bytes.subspan(h.header_len, h.content_len),
                    bytes.first(h.header_len + h.content_len)};
}

}  // namespace

std::optional<DerElement> read_der_header(ByteView bytes) {
  const auto h = parse_header(bytes);
  if (!h) return std::nullopt;
  return element_of(bytes, *h);
}

// A failed read leaves `rest_` where it was, so further calls keep answering none. A success moves
// on by at least 2 octets, which is why walks over a cursor end.
std::optional<DerElement> DerCursor::next() {
  auto e = read_der_header(rest_);
  if (e) rest_ = rest_.subspan(e->encoding.size());
  return e;
}

// Stops at the end of input or at the first unreadable header and returns the elements before it;
// the result does not tell the two cases apart.
std::vector<DerElement> read_der_element(ByteView bytes) {
  std::vector<DerElement> out;
  DerCursor cursor(bytes);
  while (auto e = cursor.next()) out.push_back(*e);
  return out;
}

std::optional<std::size_t> der_element_length(ByteView bytes) {
  const auto h = parse_header(bytes);
  if (!h) return std::nullopt;
  return h->header_len + h->content_len;
}

// The copy includes tag and length and outlives `bytes`; octets after the first element are
// ignored.
std::optional<Bytes> copy_first_element(ByteView bytes) {
  const auto e = read_der_header(bytes);
  if (!e) return std::nullopt;
  return Bytes(e->encoding.begin(), e->encoding.end());
}

std::optional<Bytes> read_octet_string(ByteView bytes) {
  const auto e = read_der_header(bytes);
  if (!e || e->tag != der_tag::kOctetString) return std::nullopt;
  return Bytes(e->content.begin(), e->content.end());
}

// Requires the element to span `bytes` exactly, with nothing after it, but not that its length be
// in shortest form.
bool is_whole_der_element(ByteView bytes, std::uint8_t tag) {
  const auto h = parse_header(bytes);
  return h && h->tag == tag && h->header_len + h->content_len == bytes.size();
}

// Two's complement: `FF 7F` gives -129 and `00 80` gives 128. Empty content or more than 8 octets
// gives 0, the same answer as a real zero.
std::int64_t der_integer_value(ByteView content) {
  if (content.empty() || content.size() > 8) return 0;
  // Sign-extend from the top bit of the first octet.
  std::uint64_t v = (content[0] & 0x80) ? ~std::uint64_t{0} : 0;
  for (std::uint8_t b : content) v = (v << 8) | b;
  return static_cast<std::int64_t>(v);
}

std::string der_text(ByteView content) {
  return base::utf8_lossy(content);
}

std::string oid_to_text(ByteView content) {
  std::string out;
  std::uint64_t value = 0;
  bool first = true;
  bool overflow = false;
  for (std::uint8_t b : content) {
    // Tested before the shift: above 2^57 - 1, moving left by 7 would lose top bits.
    if (value > (~std::uint64_t{0} >> 7)) overflow = true;
    value = (value << 7) | (b & 0x7F);
    if (b & 0x80) continue;  // more octets of this subidentifier follow
    // The arcs written so far are returned, so the text may be cut short or empty. A last
    // subidentifier that never ends is likewise left out.
    if (overflow) break;
    if (first) {
      // The first subidentifier packs two arcs as 40 * arc0 + arc1, and only arc0 = 2 allows an
      // arc1 above 39. So `2A` (42) prints as 1.2, and `2A 81 1C` as 1.2.156.
      const std::uint64_t arc0 = value < 40 ? 0 : value < 80 ? 1 : 2;
      out += fmt::format("{}.{}", arc0, value - arc0 * 40);
      first = false;
    } else {
      out += fmt::format(".{}", value);
    }
    value = 0;
  }
  return out;
}

// Checks header, then tag, then length form, and steps past the element only when all three hold;
// after an error the reader still stands at that element. `what` only labels the message.
DerResult<ByteView> DerStrictReader::expect(std::uint8_t tag, const char* what) {
  const auto h = parse_header(rest_);
  if (!h) return std::unexpected(DerError{fmt::format("{}: 长度非法或越界", what)});
  if (h->tag != tag) {
    return std::unexpected(
        DerError{fmt::format("{}: 标签应为 0x{:02X}，实为 0x{:02X}", what, tag, h->tag)});
  }
  if (!h->minimal) return std::unexpected(DerError{fmt::format("{}: 长度不是最短形式", what)});
  const ByteView content = rest_.subspan(h->header_len, h->content_len);
  rest_ = rest_.subspan(h->header_len + h->content_len);
  return content;
}

// The content is returned as encoded, any leading 0x00 included. The sign and padding checks run
// after `expect` has moved on, so their errors leave the reader past the element.
DerResult<ByteView> DerStrictReader::expect_unsigned_integer(const char* what) {
  auto content = expect(der_tag::kInteger, what);
  if (!content) return content;
  const ByteView c = *content;
  if (c.empty()) return std::unexpected(DerError{fmt::format("{}: INTEGER 为空", what)});
  if (c[0] & 0x80) return std::unexpected(DerError{fmt::format("{}: INTEGER 为负", what)});
  // `00 80` is accepted because the zero keeps the value positive; `00 7F` is refused since `7F`
  // alone says the same.
  if (c.size() > 1 && c[0] == 0 && !(c[1] & 0x80)) {
    return std::unexpected(DerError{fmt::format("{}: INTEGER 有多余的前导零", what)});
  }
  return content;
}

DerResult<ByteView> DerStrictReader::expect_oid(std::size_t max_octets, const char* what) {
  auto content = expect(der_tag::kOid, what);
  if (!content) return content;
  const ByteView c = *content;
  if (c.empty() || c.size() > max_octets) {
    return std::unexpected(DerError{fmt::format("{}: OID 长度 {} 非法", what, c.size())});
  }
  // Every subidentifier ends on an octet without bit 8 and starts without
  // the padding octet 0x80.
  bool at_start = true;
  // In `2A 81 1C` the 81 continues into 1C, which ends the arc; `2A 80 01` is refused at the 80.
  for (std::uint8_t b : c) {
    if (at_start && b == 0x80) {
      return std::unexpected(DerError{fmt::format("{}: OID 子标识有多余的前导字节", what)});
    }
    at_start = (b & 0x80) == 0;
  }
  if (!at_start) return std::unexpected(DerError{fmt::format("{}: OID 末尾子标识不完整", what)});
  return content;
}

// Meant for after the last `expect`: leftover octets are reported only here.
DerResult<void> DerStrictReader::finish(const char* what) const {
  if (!rest_.empty()) {
    return std::unexpected(DerError{fmt::format("{}: 结尾多出 {} 字节", what, rest_.size())});
  }
  return {};
}

}  // namespace ofd::sign
