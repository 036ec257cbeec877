// Bounds the signature code puts on what it walks.
#pragma once

#include <cstddef>

namespace ofd::sign {

// Deepest constructed level below a top-level member of a seal signature
// at which an embedded certificate is still harvested (depths 0 to 8).
// Certificates sit a few levels down in real seals; the bound keeps a
// deeply nested hostile value from costing a walk per level.
inline constexpr std::size_t kMaxCertificateHarvestDepth = 8;

// Most certificates a chain walk examines: the signer and seven issuers.
// Real chains are two or three deep; the bound also ends issuer loops.
inline constexpr std::size_t kMaxChainCertificates = 8;

// Longest OBJECT IDENTIFIER (content octets) accepted in the plain signed
// value container; a longer one is refused rather than read.
inline constexpr std::size_t kMaxPlainOidOctets = 39;

}  // namespace ofd::sign
