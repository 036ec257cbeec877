// Standard security handler: choosing the method, checking the password,
// and decrypting object data (see security_handler.h).
//
// Bounds the file cannot move: a declared key length only selects how many
// of the 16 digest bytes count (revisions 2 to 4), so a huge Length never
// allocates; a length under one byte is refused, since RC4 cannot take an
// empty key; the revision-6 password is cut to 127 bytes before hashing.
#include "pdf/crypt/security_handler.h"

#include <algorithm>
#include <string>

#include "pdf/core/text.h"
#include "pdf/crypt/aes_cbc.h"
#include "pdf/crypt/crypt_key.h"
#include "pdf/crypt/rc4.h"
#include "pdf/crypt/saslprep.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Turns an encryption dictionary and a password into a Decryptor, then uses it to decrypt strings
// and streams in place. The version number and crypt filter fix the method and key length first;
// the revision then picks one of two key derivations, each trying the password as user password
// before owner password. Decryption afterwards needs only the Decryptor and the object's numbers,
// and returns a span into the caller's buffer, which may be shorter than the input.
Decryptor no_decryption() {
  return Decryptor{};
}

// Revisions 2 to 4, with a key length of `bits`.
PdfResult<Decryptor> rc4_family_decryptor(const CryptDict& crypt,
                                          std::span<const std::uint8_t> file_id,
                                          std::span<const std::uint8_t> password,
                                          CryptMethod method, std::uint64_t bits) {
  // Division rounds down to whole bytes: 40 bits give 5, 128 give 16, and anything under 8 gives
  // 0.
  const std::uint64_t n = bits / 8;
  if (n == 0) return pdf_fail(E::Other{fmt::format("invalid key length {}", bits)});
  // All 16 digest bytes are stored whatever n is; key_size tells object_key_digest how many count.
  const auto make = [&](const Md5Digest& key) {
    Decryptor d;
    d.key.assign(key.begin(), key.end());
    d.key_size = n;
    if (crypt.v == 4 && crypt.r == 4 && n < 16) {
      // A revision 4 file key shorter than 16 bytes is extended with zero
      // bytes to 16 before the object keys are made: undocumented, but the
      // widespread reader does it and files in the wild rely on it.
      std::fill(d.key.begin() + static_cast<std::ptrdiff_t>(n), d.key.end(), std::uint8_t{0});
      // With n = 5, bytes 5 to 15 are now zero and all 16 enter each object digest, which
      // therefore differs from a digest over 5 bytes.
      d.key_size = 16;
    }
    d.encrypt_metadata = crypt.encrypt_metadata;
    d.method = method;
    return d;
  };
  const Md5Digest user_key = derive_rc4_file_key(crypt, file_id, password, n);
  if (check_user_password_rc4(crypt, file_id, user_key, n)) return make(user_key);
  // 136 bits are 17 bytes, more than user_password_from_owner accepts. The test sits after the
  // user check, so a long declared length can still open with the user password.
  if (bits >= 136) return pdf_fail(E::Other{"key size > 16"});
  // Decrypting O with the given password yields a candidate user password. It proves nothing by
  // itself: the key derived from it has to pass the same U check.
  const auto user_password = user_password_from_owner(crypt, password, n);
  const Md5Digest owner_key = derive_rc4_file_key(crypt, file_id, user_password, n);
  if (check_user_password_rc4(crypt, file_id, owner_key, n)) return make(owner_key);
  return pdf_fail(E::InvalidPassword{});
}

// Revisions 5 and 6.
PdfResult<Decryptor> aes256_family_decryptor(const CryptDict& crypt,
                                             std::span<const std::uint8_t> password,
                                             CryptMethod method) {
  const auto u = crypt.u.bytes();
  const auto o = crypt.o.bytes();
  // U and O are each read as a 32-byte hash, an 8-byte check salt and an 8-byte key salt. These
  // size tests make the fixed subspans below valid.
  if (u.size() < 48) {
    return pdf_fail(E::Other{
        fmt::format("U in Encrypt dictionary should be at least 48 bytes, not {}", u.size())});
  }
  if (o.size() < 48) {
    return pdf_fail(E::Other{
        fmt::format("O in Encrypt dictionary should be at least 48 bytes, not {}", o.size())});
  }
  // check_utf8 returns a value when it finds a fault, so this branch takes passwords that are not
  // UTF-8.
  if (check_utf8(password)) return pdf_fail(pdf_try(E::InvalidPassword{}));
  auto prepared =
      saslprep(std::string_view(reinterpret_cast<const char*>(password.data()), password.size()));
  if (!prepared) return pdf_fail(pdf_try(E::InvalidPassword{}));
  // The cut counts bytes after preparation, matching the limit derive_r6_hash asserts. It must
  // precede pw, which points into this string.
  if (prepared->size() > 127) prepared->resize(127);
  const auto pw =
      std::span(reinterpret_cast<const std::uint8_t*>(prepared->data()), prepared->size());
  if (!crypt.ue) return pdf_fail(pdf_try(E::MissingEntry{"Encrypt", "UE"}));
  if (!crypt.oe) return pdf_fail(pdf_try(E::MissingEntry{"Encrypt", "OE"}));

  // Revision 5 uses one plain SHA-256 where revision 6 uses the iterated hash; the inputs are the
  // same.
  const auto hash = [&](std::span<const std::uint8_t> salt, std::span<const std::uint8_t> extra) {
    return crypt.r == 5 ? sha256_of({pw, salt, extra}) : derive_r6_hash(pw, salt, extra);
  };
  Sha256Digest intermediate{};
  const PdfString* wrapped = nullptr;
  const auto u48 = u.first(48);
  // The salt at 32 only tests the password. The one at 40 produces the intermediate key, so a
  // matching check hash does not reveal that key.
  if (const auto h = hash(u.subspan(32, 8), {}); std::equal(h.begin(), h.end(), u.begin())) {
    intermediate = hash(u.subspan(40, 8), {});
    // UE goes with the user password and OE with the owner's. The owner hashes also take in the
    // first 48 bytes of U.
    wrapped = &*crypt.ue;
  } else if (const auto ho = hash(o.subspan(32, 8), u48);
             std::equal(ho.begin(), ho.end(), o.begin())) {
    intermediate = hash(o.subspan(40, 8), u48);
    wrapped = &*crypt.oe;
  } else {
    return pdf_fail(E::InvalidPassword{});
  }
  std::vector<std::uint8_t> key = wrapped->to_vec();
  const std::array<std::uint8_t, 16> zero_iv{};
  // Only whole blocks are required here; the AESV3 branch of decrypt_object_data checks for 32 key
  // bytes before using them.
  if (key.size() % 16 != 0 || !aes_cbc_decrypt(intermediate, zero_iv, key)) {
    return pdf_fail(pdf_try(E::InvalidPassword{}));
  }
  Decryptor d;
  d.key = std::move(key);
  d.key_size = 32;
  d.encrypt_metadata = crypt.encrypt_metadata;
  d.method = method;
  return d;
}

std::string optional_name_debug(const std::optional<Name>& name) {
  if (!name) return "None";
  return "Some(Name(" + quoted_debug_text(name->text()) + "))";
}

// AES-CBC over data = IV then ciphertext, in place; the unpadded plaintext.
PdfResult<std::span<std::uint8_t>> aes_decrypt_object(std::span<const std::uint8_t> key,
                                                      std::span<std::uint8_t> data) {
  // Callers must pass at least 16 bytes. For 48 bytes, 16 are the IV and 32 the body; a pad of 5
  // leaves 27, starting at offset 16 of the caller's buffer.
  std::array<std::uint8_t, 16> iv{};
  std::copy_n(data.begin(), 16, iv.begin());
  const auto body = data.subspan(16);
  // An IV with nothing after it is an empty string or stream.
  if (body.empty()) return body;
  if (body.size() % 16 != 0 || !aes_cbc_decrypt(key, iv, body)) {
    return pdf_fail(pdf_try(E::DecryptionFailure{}));
  }
  // The body has already been overwritten at this point, so a failure here does not leave the
  // original ciphertext behind.
  const auto n = pkcs7_unpadded_size(body);
  if (!n) return pdf_fail(pdf_try(E::DecryptionFailure{}));
  return body.first(*n);
}

}  // namespace

std::string_view crypt_method_name(CryptMethod m) {
  switch (m) {
    case CryptMethod::None:
      return "None";
    case CryptMethod::V2:
      return "V2";
    case CryptMethod::AESV2:
      return "AESV2";
    case CryptMethod::AESV3:
      return "AESV3";
  }
  return "None";
}

PdfResult<Decryptor> decryptor_from_password(const CryptDict& crypt,
                                             std::span<const std::uint8_t> file_id,
                                             std::span<const std::uint8_t> password) {
  CryptMethod method = CryptMethod::None;
  std::uint64_t bits = 0;
  switch (crypt.v) {
    case 1:
      method = CryptMethod::V2;
      // Version 1 always means a 5-byte key; the dictionary's own length is ignored.
      bits = 40;
      break;
    case 2:
      if (crypt.bits % 8 != 0) {
        return pdf_fail(E::Other{fmt::format("invalid key length {}", crypt.bits)});
      }
      method = CryptMethod::V2;
      bits = crypt.bits;
      break;
    case 4:
    case 5:
    case 6: {
      if (!crypt.default_crypt_filter) return pdf_fail(pdf_none_error());
      const auto it = crypt.crypt_filters.find(*crypt.default_crypt_filter);
      if (it == crypt.crypt_filters.end()) {
        // The lookup comes first, so a filter defined under the name Identity wins over this
        // built-in meaning.
        if (crypt.default_crypt_filter->text() == "Identity") return no_decryption();
        return pdf_fail(E::Other{fmt::format("missing crypt filter entry {}",
                                             optional_name_debug(crypt.default_crypt_filter))});
      }
      const CryptFilter& filter = it->second;
      switch (filter.method) {
        case CryptMethod::None:
          // Returning here skips the revision and password checks altogether.
          return no_decryption();
        case CryptMethod::V2:
        case CryptMethod::AESV2:
          method = filter.method;
          // The filter's length counts bytes, so 16 becomes 128 bits; without one, the
          // dictionary's bit count applies. Widening first keeps the product in 64 bits.
          bits = filter.length ? std::uint64_t{*filter.length} * 8 : crypt.bits;
          break;
        case CryptMethod::AESV3:
          if (crypt.v != 5) {
            return pdf_fail(E::Other{fmt::format("unimplemented crypt method {}",
                                                 crypt_method_name(CryptMethod::AESV3))});
          }
          method = CryptMethod::AESV3;
          bits = filter.length ? std::uint64_t{*filter.length} * 8 : crypt.bits;
          break;
      }
      break;
    }
    default:
      return pdf_fail(E::Other{fmt::format("unsupported V value {}", crypt.v)});
  }
  if (crypt.r < 2 || crypt.r > 6) {
    return pdf_fail(
        E::Other{fmt::format("unsupported standard security handler revision {}", crypt.r)});
  }
  // The revision alone selects the derivation. Revisions 5 and 6 use neither bits nor the file
  // identifier.
  if (crypt.r <= 4) return rc4_family_decryptor(crypt, file_id, password, method, bits);
  return aes256_family_decryptor(crypt, password, method);
}

PdfResult<std::span<std::uint8_t>> Decryptor::decrypt_object(PlainRef id,
                                                             std::span<std::uint8_t> data) const {
  return decrypt_object_data(*this, id.id, id.gen, data);
}

PdfResult<std::span<std::uint8_t>> decrypt_object_data(const Decryptor& decryptor, std::uint64_t id,
                                                       std::uint64_t gen,
                                                       std::span<std::uint8_t> data) {
  const PlainRef ref{id, gen};
  // These exemptions match by object and generation number. decryptor_from_password sets neither
  // reference, so they keep their defaults until other code fills them in.
  if (decryptor.encrypt_dict == ref) return data;
  if (!decryptor.encrypt_metadata && decryptor.metadata == ref) return data;
  // Empty data leaves before the AES branches, which would otherwise reject it for lacking an IV.
  if (data.empty() || decryptor.method == CryptMethod::None) return data;
  switch (decryptor.method) {
    case CryptMethod::None:
      return data;
    case CryptMethod::V2: {
      const std::size_t k = std::min<std::uint64_t>({decryptor.key_size, 16, decryptor.key.size()});
      const Md5Digest digest = object_key_digest(decryptor, id, gen, false);
      // The object key is five bytes longer than the file key, up to the digest's 16: 5 gives 10,
      // and 11 or more give 16.
      rc4_apply(std::span(digest).first(std::min<std::size_t>(k + 5, 16)), data);
      return data;
    }
    case CryptMethod::AESV2: {
      if (data.size() <= 15) return pdf_fail(E::DecryptionFailure{});
      // From 11 bytes on, the k + 5 rule reaches 16, so the whole digest serves as the AES-128
      // key.
      if (decryptor.key_size < 11 || decryptor.key.size() < 11) {
        return pdf_fail(pdf_try(E::DecryptionFailure{}));
      }
      const Md5Digest digest = object_key_digest(decryptor, id, gen, true);
      return aes_decrypt_object(digest, data);
    }
    case CryptMethod::AESV3: {
      if (data.size() <= 15) return pdf_fail(E::DecryptionFailure{});
      if (std::min<std::uint64_t>(decryptor.key.size(), decryptor.key_size) < 32) {
        return pdf_fail(pdf_try(E::DecryptionFailure{}));
      }
      // The file key is used directly, so the object's numbers matter only for the exemptions
      // above.
      return aes_decrypt_object(std::span(decryptor.key).first(32), data);
    }
  }
  return data;
}

}  // namespace ofd::pdf
