// Key derivation (see crypt_key.h). Every length taken from the file is
// 64-bit and capped where it selects bytes: revisions 2 to 4 never use more
// than 16 key bytes, whatever Length declares.
#include "pdf/crypt/crypt_key.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cassert>
#include <memory>

#include "pdf/crypt/aes_cbc.h"
#include "pdf/crypt/rc4.h"

namespace ofd::pdf {

// Derives the keys and check values that turn a password into a usable decryption key. For
// revisions 2 to 4, a padded password is hashed with MD5 into a file key, which is then tested by
// reproducing U with RC4; an owner password first has to be turned into the user password held in
// O. Revision 6 has its own iterated hash, mixing AES and SHA-2. The object digest is the last
// stage, taken from a finished Decryptor. Nothing is kept between calls.
const std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Digest of the parts into out (sized for the digest).
void digest_into(const EVP_MD* md, std::initializer_list<std::span<const std::uint8_t>> parts,
                 std::uint8_t* out) {
  // The context is freed on return by MdFree. Once one step fails, ok short-circuits the later
  // calls, so a null context is never passed on.
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
  for (const auto& p : parts) ok = ok && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) == 1;
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), out, &len) == 1;
  // A digest of memory only fails when OpenSSL cannot allocate its context.
  assert(ok);
  (void)ok;
}

// An MD5 digest has 16 bytes, so capping at this value keeps first(used) inside the digest even
// when n is larger.
constexpr std::size_t kMaxUsedKeyBytes = 16;

// Shifting out each byte makes the order low byte first on any host: 0xFFFFFFFC gives FC FF FF FF.
std::array<std::uint8_t, 4> le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

Md5Digest md5_of(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Md5Digest d{};
  digest_into(EVP_md5(), parts, d.data());
  return d;
}

Sha256Digest sha256_of(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Sha256Digest d{};
  digest_into(EVP_sha256(), parts, d.data());
  return d;
}

// A 6-byte password is followed by the first 26 padding bytes; an empty one yields the whole
// padding, and one of 32 bytes or more gets none.
std::array<std::uint8_t, 32> padded_password(std::span<const std::uint8_t> password) {
  std::array<std::uint8_t, 32> out{};
  const std::size_t n = std::min<std::size_t>(password.size(), 32);
  std::copy_n(password.begin(), n, out.begin());
  std::copy_n(kPasswordPadding.begin(), 32 - n, out.begin() + n);
  return out;
}

Md5Digest derive_rc4_file_key(const CryptDict& crypt, std::span<const std::uint8_t> file_id,
                              std::span<const std::uint8_t> password, std::uint64_t n) {
  const auto padded = padded_password(password);
  const auto p = le32(static_cast<std::uint32_t>(crypt.p));
  static constexpr std::array<std::uint8_t, 4> kNoMetadata = {0xFF, 0xFF, 0xFF, 0xFF};
  // Only revision 4 and later add the four FF bytes, and only when metadata is left unencrypted.
  // Otherwise the last part is an empty span, which adds nothing to the digest.
  const bool no_metadata = crypt.r >= 4 && !crypt.encrypt_metadata;
  Md5Digest key = md5_of(
      {padded, crypt.o.bytes(), p, file_id,
       no_metadata ? std::span<const std::uint8_t>(kNoMetadata) : std::span<const std::uint8_t>()});
  if (crypt.r >= 3) {
    const std::size_t used = std::min<std::uint64_t>(n, kMaxUsedKeyBytes);
    // Each round hashes just the bytes in use, so n = 5 feeds 5 bytes, not 16. Changing that count
    // changes every resulting key.
    for (int i = 0; i < 50; ++i) key = md5_of({std::span(key).first(used)});
  }
  return key;
}

bool check_user_password_rc4(const CryptDict& crypt, std::span<const std::uint8_t> file_id,
                             const Md5Digest& key, std::uint64_t n) {
  const std::size_t used = std::min<std::uint64_t>(n, kMaxUsedKeyBytes);
  const auto k = std::span(key).first(used);
  // Revision 2 encrypts the padding string itself and compares all 32 bytes of U. The size test
  // comes first so that the comparison cannot read past a shorter U.
  if (crypt.r == 2) {
    auto block = kPasswordPadding;
    rc4_apply(k, block);
    return crypt.u.size() == 32 && std::equal(block.begin(), block.end(), crypt.u.data());
  }
  Md5Digest block = md5_of({kPasswordPadding, file_id});
  rc4_apply(k, block);
  std::array<std::uint8_t, kMaxUsedKeyBytes> round_key{};
  // The first pass used the plain key; these 19 use it with every byte XORed with the pass number,
  // always starting from k rather than from the previous round key.
  for (std::uint8_t i = 1; i <= 19; ++i) {
    for (std::size_t j = 0; j < used; ++j) round_key[j] = k[j] ^ i;
    rc4_apply(std::span(round_key).first(used), block);
  }
  // Only 16 bytes are computed, so anything in U after them is not compared.
  return crypt.u.size() >= 16 && std::equal(block.begin(), block.end(), crypt.u.data());
}

std::vector<std::uint8_t> user_password_from_owner(const CryptDict& crypt,
                                                   std::span<const std::uint8_t> password,
                                                   std::uint64_t n) {
  assert(n >= 1 && n <= kMaxUsedKeyBytes);
  Md5Digest key = md5_of({padded_password(password)});
  if (crypt.r >= 3) {
    // Unlike derive_rc4_file_key, this loop rehashes the full 16-byte digest whatever n is; n only
    // selects the key bytes afterwards.
    for (int i = 0; i < 50; ++i) key = md5_of({key});
  }
  const auto k = std::span(key).first(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> data = crypt.o.to_vec();
  if (data.empty()) return data;
  if (crypt.r == 2) {
    rc4_apply(k, data);
    return data;
  }
  std::array<std::uint8_t, kMaxUsedKeyBytes> round_key{};
  // Pass 0 uses the unchanged key. Every pass XORs in a key stream that does not depend on the
  // data, so the twenty passes can undo the encryption in any order.
  for (std::uint8_t i = 0; i <= 19; ++i) {
    for (std::size_t j = 0; j < k.size(); ++j) round_key[j] = k[j] ^ i;
    rc4_apply(std::span(round_key).first(k.size()), data);
  }
  return data;
}

Sha256Digest derive_r6_hash(std::span<const std::uint8_t> password,
                            std::span<const std::uint8_t> salt,
                            std::span<const std::uint8_t> extra) {
  assert(password.size() <= 127 && salt.size() == 8 && extra.size() <= 48);
  std::array<std::uint8_t, 64> k{};
  std::size_t k_len = 32;
  {
    const auto first = sha256_of({password, salt, extra});
    std::copy(first.begin(), first.end(), k.begin());
  }
  std::vector<std::uint8_t> e;
  // Room for the largest round: 64 copies of 127 + 64 + 48 bytes, 15296 in all, so the buffer does
  // not need to grow inside the loop.
  e.reserve(64 * (127 + 64 + 48));
  for (unsigned round = 1;; ++round) {
    e.clear();
    for (int i = 0; i < 64; ++i) {
      e.insert(e.end(), password.begin(), password.end());
      e.insert(e.end(), k.begin(), k.begin() + static_cast<std::ptrdiff_t>(k_len));
      e.insert(e.end(), extra.begin(), extra.end());
    }
    std::array<std::uint8_t, 16> iv{};
    // The current hash supplies both the AES key (bytes 0 to 15) and the IV (bytes 16 to 31), so k
    // must stay unchanged until the digest below.
    std::copy_n(k.begin() + 16, 16, iv.begin());
    // The buffer is 64 copies, so always whole blocks; the key is 16 bytes.
    const bool ok = aes_cbc_encrypt(std::span(k).first(16), iv, e);
    assert(ok);
    (void)ok;
    unsigned sum = 0;
    // Since 256 leaves remainder 1 when divided by 3, the byte sum has the same remainder as the
    // 16 bytes read as one big number.
    for (std::size_t i = 0; i < 16; ++i) sum += e[i];
    const EVP_MD* md = nullptr;
    switch (sum % 3) {
      case 0:
        md = EVP_sha256();
        k_len = 32;
        break;
      case 1:
        md = EVP_sha384();
        k_len = 48;
        break;
      default:
        md = EVP_sha512();
        k_len = 64;
        break;
    }
    digest_into(md, {e}, k.data());
    // At least 64 rounds run. Round 64 stops if the last encrypted byte is at most 32, and the
    // limit rises by one per round, so round 287 accepts any byte.
    if (round >= 64 && e.back() <= round - 32) break;
  }
  Sha256Digest out{};
  std::copy_n(k.begin(), 32, out.begin());
  return out;
}

Md5Digest object_key_digest(const Decryptor& d, std::uint64_t id, std::uint64_t gen, bool aes) {
  // Including the stored key's size keeps first(k) within the vector.
  const std::size_t k = std::min<std::uint64_t>({d.key_size, kMaxUsedKeyBytes, d.key.size()});
  const std::array<std::uint8_t, 5> obj = {
      static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
      static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(gen),
      static_cast<std::uint8_t>(gen >> 8)};
  static constexpr std::array<std::uint8_t, 4> kAesSalt = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
  return md5_of({std::span(d.key).first(k), obj,
                 aes ? std::span<const std::uint8_t>(kAesSalt) : std::span<const std::uint8_t>()});
}

}  // namespace ofd::pdf
