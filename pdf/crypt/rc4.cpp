// RC4 key schedule and key stream (see rc4.h).
#include "pdf/crypt/rc4.h"

#include <array>
#include <cassert>
#include <utility>

namespace ofd::pdf {

// XORs a buffer with a key stream whose state is rebuilt from the key on every call, so a second
// call with the same key restores the data and no stream position carries over.
void rc4_apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  assert(!key.empty());
  if (key.empty()) return;
  if (key.size() > kRc4MaxKeyBytes) key = key.first(kRc4MaxKeyBytes);
  std::array<std::uint8_t, 256> s{};
  for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // The eight-bit casts reduce modulo 256, keeping each index inside the table.
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (auto& byte : data) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
}

}  // namespace ofd::pdf
