// AES-CBC over OpenSSL EVP (see aes_cbc.h). The data is processed in place
// (input and output the same buffer, which EVP allows).
#include "pdf/crypt/aes_cbc.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace ofd::pdf {

namespace {

// Runs AES-CBC over whole 16-byte blocks in a caller's buffer, and separately measures PKCS#7
// padding. Both public directions go through one routine that picks the cipher by key length, so
// their refusals are identical. Removing padding is a second step, made by the caller on decrypted
// data.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

bool aes_cbc_run(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                 std::span<std::uint8_t> data, bool encrypt) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
  // EVP takes lengths as int, hence the INT_MAX bound before the cast below.
  if (cipher == nullptr || data.size() % 16 != 0 || data.size() > INT_MAX) return false;
  if (data.empty()) return true;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  // With padding on, encryption would append a block past the buffer and decryption would hold
  // back the last one.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int out_len = 0;
  if (EVP_CipherUpdate(ctx.get(), data.data(), &out_len, data.data(),
                       static_cast<int>(data.size())) != 1) {
    return false;
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), data.data() + out_len, &tail) != 1) return false;
  return static_cast<std::size_t>(out_len + tail) == data.size();
}

}  // namespace

bool aes_cbc_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<std::uint8_t> data) {
  return aes_cbc_run(key, iv, data, false);
}

bool aes_cbc_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t, 16> iv,
                     std::span<std::uint8_t> data) {
  return aes_cbc_run(key, iv, data, true);
}

std::optional<std::size_t> pkcs7_unpadded_size(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  const std::uint8_t c = data.back();
  // The comparison with the size keeps size - c from wrapping. Sixteen bytes ending in 04 04 04 04
  // give 12; a block of sixteen 0x10 bytes gives 0.
  if (c < 1 || c > 16 || c > data.size()) return std::nullopt;
  for (std::size_t i = data.size() - c; i < data.size(); ++i) {
    if (data[i] != c) return std::nullopt;
  }
  return data.size() - c;
}

}  // namespace ofd::pdf
