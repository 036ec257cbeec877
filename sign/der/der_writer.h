// DER writing: elements built from a tag octet and content.
//
// The writer knows nothing of ASN.1 modules: a caller nests elements by
// encoding the inner ones first. Lengths are always written in the shortest
// definite form (below 128 one octet; otherwise 0x80 plus the number of
// significant big-endian length octets, then those octets).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "sign/der/der_reader.h"

namespace ofd::sign {

// The element with identifier `tag` and the given content.
Bytes der_encode(std::uint8_t tag, ByteView content);

// The element whose content is the concatenation of `parts`, in order.
Bytes der_encode_all(std::uint8_t tag, std::initializer_list<ByteView> parts);

// An INTEGER holding the unsigned big-endian magnitude `magnitude`: leading
// zero octets dropped, one 0x00 put back when the top bit is set; zero is
// the single octet 00.
Bytes der_unsigned_integer(ByteView magnitude);

// An INTEGER holding `value` in minimal two's-complement form.
Bytes der_small_integer(std::int64_t value);

// The content octets of a dotted OBJECT IDENTIFIER text ("1.2.156.10197.1.501"),
// or a DerError when the text is not at least two decimal arcs with a first
// arc of 0, 1 or 2 (and a second arc below 40 under 0 and 1).
DerResult<Bytes> oid_content_from_text(std::string_view dotted);

}  // namespace ofd::sign
