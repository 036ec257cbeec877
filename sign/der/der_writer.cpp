// Element encoding and the few value encoders the subsystem needs.
#include "sign/der/der_writer.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace ofd::sign {

namespace {

// For 300 (0x012C) the loop stores 2C then 01, so n is 2 and the output is 82 01 2C. Octets are
// gathered lowest first and written back to front, and stopping once v is zero leaves no leading
// zero octet.
void append_length(Bytes& out, std::size_t len) {
  if (len < 0x80) {
    out.push_back(static_cast<std::uint8_t>(len));
    return;
  }
  std::uint8_t digits[sizeof(std::size_t)];
  std::size_t n = 0;
  for (std::size_t v = len; v != 0; v >>= 8) digits[n++] = static_cast<std::uint8_t>(v & 0xFF);
  out.push_back(static_cast<std::uint8_t>(0x80 | n));
  while (n > 0) out.push_back(digits[--n]);
}

void append_base128(Bytes& out, std::uint64_t value) {
  // Ten groups of seven bits are enough for 64 bits. The do-while still yields one group for 0,
  // and every octet but the last carries the 0x80 continuation bit: 840 is 6 * 128 + 72 and
  // becomes 86 48.
  std::uint8_t groups[10];
  std::size_t n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

}  // namespace

Bytes der_encode(std::uint8_t tag, ByteView content) {
  Bytes out;
  out.reserve(content.size() + 6);
  out.push_back(tag);
  append_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes der_encode_all(std::uint8_t tag, std::initializer_list<ByteView> parts) {
  Bytes content;
  for (ByteView p : parts) content.insert(content.end(), p.begin(), p.end());
  return der_encode(tag, content);
}

Bytes der_unsigned_integer(ByteView magnitude) {
  // The scan stops one short of the end, so an all-zero magnitude keeps a single 00.
  std::size_t start = 0;
  while (start + 1 < magnitude.size() && magnitude[start] == 0) ++start;
  Bytes content;
  if (magnitude.empty()) {
    content.push_back(0);
  } else {
    // Without the extra octet a magnitude such as 80 would read back as negative; it is written as
    // 00 80.
    if (magnitude[start] & 0x80) content.push_back(0);
    content.insert(content.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(start),
                   magnitude.end());
  }
  return der_encode(der_tag::kInteger, content);
}

Bytes der_small_integer(std::int64_t value) {
  Bytes content;
  for (int shift = 56; shift >= 0; shift -= 8) {
    content.push_back(static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> shift) & 0xFF));
  }
  // Drop octets that only repeat the sign of the next one.
  std::size_t start = 0;
  // From the eight octets, 300 keeps 01 2C, 128 keeps 00 80 and -128 keeps 80. The last octet is
  // never dropped, so 0 and -1 still have content.
  while (start + 1 < content.size() &&
         ((content[start] == 0x00 && !(content[start + 1] & 0x80)) ||
          (content[start] == 0xFF && (content[start + 1] & 0x80)))) {
    ++start;
  }
  return der_encode(der_tag::kInteger,
                    ByteView(content).subspan(start));
}

DerResult<Bytes> oid_content_from_text(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  std::size_t pos = 0;
  // The `<=` lets the loop see the empty arc after a trailing dot, or in an empty text, and refuse
  // it. After a normal last arc, pos is size + 1 and the loop ends.
  while (pos <= dotted.size()) {
    const std::size_t dot = std::min(dotted.find('.', pos), dotted.size());
    std::uint64_t arc = 0;
    const char* begin = dotted.data() + pos;
    const char* end = dotted.data() + dot;
    const auto [ptr, ec] = std::from_chars(begin, end, arc);
    // Overflow past 64 bits shows in ec, and a stray character such as the "a" in "1a" leaves ptr
    // short of end.
    if (begin == end || ec != std::errc{} || ptr != end) {
      return std::unexpected(DerError{"OID 文本非法: " + std::string(dotted)});
    }
    arcs.push_back(arc);
    pos = dot + 1;
  }
  // The first two arcs share one number, so the second must leave room for the 80 added under 2.
  // "1.2" gives 42 (2A); "2.999" gives 1079 (88 37).
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) ||
      arcs[1] > (~std::uint64_t{0}) - 80) {
    return std::unexpected(DerError{"OID 文本非法: " + std::string(dotted)});
  }
  Bytes out;
  append_base128(out, arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) append_base128(out, arcs[i]);
  return out;
}

}  // namespace ofd::sign
