// SM2 signature values and their verification (GB/T 32918.2 on the
// recommended curve of GB/T 32918.5, SM3 of GB/T 32905).
//
// A signature value arrives in one of two forms: a DER SEQUENCE of two
// INTEGERs r and s, or exactly 64 raw octets r || s. `decode_sm2_signature`
// turns either into two 32-octet big-endian halves; `sm2_verify` decodes,
// loads the key and verifies under the standard default signer identity
// "1234567812345678" (ENTL 00 80). No caller can choose another identity.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sign/der/der_reader.h"

namespace ofd::sign {

// The fixed signer identity that goes into Z.
inline constexpr char kSm2DefaultId[] = "1234567812345678";

struct Sm2SignatureValue {
  std::array<std::uint8_t, 32> r{};  // big-endian, left-padded with zeros
  std::array<std::uint8_t, 32> s{};

  friend bool operator==(const Sm2SignatureValue&, const Sm2SignatureValue&) = default;
};

// The two halves of a signature value, or none:
// - first octet 0x30: the whole value must be one SEQUENCE of exactly two
//   elements (tags not checked); each content loses one leading 0x00 and
//   must then be 1 to 32 octets. Such a value is never taken as raw.
// - otherwise exactly 64 octets: r || s.
std::optional<Sm2SignatureValue> decode_sm2_signature(ByteView value);

// The two halves of exactly 64 raw octets r || s, whatever the first octet
// is; none for any other length. For containers whose value is raw by
// definition, where a leading 0x30 is just the top octet of r.
std::optional<Sm2SignatureValue> sm2_signature_from_raw(ByteView value);

// The DER SEQUENCE { INTEGER r, INTEGER s } with minimal INTEGERs: the only
// form OpenSSL verifies.
Bytes encode_sm2_signature_der(const Sm2SignatureValue& value);

// True when `signature` (either form) verifies for `message` under
// `public_key` (65 octets 04 || x || y, or 33 octets 02/03 || x). Every
// failure (an unreadable value, a key of the wrong length or prefix or off
// the curve, an arithmetic failure) answers false. Never logs.
bool sm2_verify(ByteView public_key, ByteView message, ByteView signature);

// The same for a signature value already decoded.
bool sm2_verify(ByteView public_key, ByteView message, const Sm2SignatureValue& signature);

}  // namespace ofd::sign
