// Standard security handler: from an Encrypt dictionary, the first file
// identifier and a password to a Decryptor, and the per-object decryption of
// string and stream data.
//
// The file layer reads the Encrypt dictionary into a CryptDict, calls
// decryptor_from_password once while opening, fills in the two references
// that must stay untouched (the Encrypt dictionary itself, and the catalog's
// Metadata stream when metadata is not encrypted), and from then on passes
// every string and every stream's raw data through decrypt_object_data
// before any filter runs. A Decryptor is immutable after that and may be
// read from any thread.
//
// Only what the handler needs is read: Filter, SubFilter, StrF, EFF and
// Perms are ignored (StmF governs strings too) and no permission is checked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/name.h"
#include "pdf/core/object_decryption.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

// How object data is decrypted. Text forms: "None", "V2", "AESV2", "AESV3".
enum class CryptMethod : std::uint8_t {
  None,   // nothing is decrypted
  V2,     // RC4
  AESV2,  // AES-128 in CBC mode
  AESV3,  // AES-256 in CBC mode
};
std::string_view crypt_method_name(CryptMethod m);

// When a crypt filter's key is asked for. Read, never acted on.
enum class AuthEvent : std::uint8_t { DocOpen, EFOpen };

// One entry of the Encrypt dictionary's CF map.
struct CryptFilter {
  CryptMethod method = CryptMethod::None;     // CFM
  AuthEvent auth_event = AuthEvent::DocOpen;  // AuthEvent
  std::optional<std::uint32_t> length;        // Length, in bytes
};

// The Encrypt dictionary as the handler uses it.
struct CryptDict {
  PdfString o;                                // O: owner password entry
  PdfString u;                                // U: user password entry
  std::uint32_t r = 0;                        // R: handler revision
  std::int32_t p = 0;                         // P: permission bits (key input only)
  std::int32_t v = 0;                         // V: algorithm version
  std::uint32_t bits = 40;                    // Length: key length in bits
  std::map<Name, CryptFilter> crypt_filters;  // CF
  std::optional<Name> default_crypt_filter;   // StmF
  bool encrypt_metadata = true;               // EncryptMetadata
  std::optional<PdfString> oe;                // OE: owner key entry (R 5, 6)
  std::optional<PdfString> ue;                // UE: user key entry (R 5, 6)
};

// The state that decrypts one file's objects; the object parser reaches it
// through ObjectDecryption.
struct Decryptor final : ObjectDecryption {
  PdfResult<std::span<std::uint8_t>> decrypt_object(PlainRef id,
                                                    std::span<std::uint8_t> data) const override;

  // The Encrypt dictionary's own object: never decrypted. Set by the file
  // layer after decryptor_from_password.
  std::optional<PlainRef> encrypt_dict;
  // The catalog's Metadata stream: left as stored when encrypt_metadata is
  // false. Set by the file layer.
  std::optional<PlainRef> metadata;
  // The file key. Revisions 2 to 4: the 16-byte MD5 result (the zero bytes
  // that would extend it to a longer declared length are never read, so
  // they are not stored); revisions 5 and 6: the 32 unwrapped bytes.
  std::vector<std::uint8_t> key;
  // Key bytes that count: the declared length in bytes for revisions 2 to
  // 4 (of which at most 16 are used), 32 for 5 and 6, 0 for method None.
  std::uint64_t key_size = 0;
  bool encrypt_metadata = true;
  CryptMethod method = CryptMethod::None;
};

// Builds the Decryptor, checking the password as user password first and
// as owner password second. `file_id` is the first string of the trailer's
// ID array. The two references of the result are empty.
//
// Errors: Other "unsupported V value {}", "invalid key length {}",
// "missing crypt filter entry {}", "unimplemented crypt method {}",
// "unsupported standard security handler revision {}", "key size > 16",
// "U/O in Encrypt dictionary should be at least 48 bytes, not {}";
// NoneError (V 4 to 6 without StmF); InvalidPassword (neither password
// fits; inside Try when the password is not UTF-8, fails SASLprep, or a
// wrapped key is not whole AES blocks); MissingEntry "Encrypt" UE/OE
// inside Try.
PdfResult<Decryptor> decryptor_from_password(const CryptDict& crypt,
                                             std::span<const std::uint8_t> file_id,
                                             std::span<const std::uint8_t> password);

// Decrypts, in place, the data of a string or stream of object (id, gen)
// and returns the plaintext: the whole buffer for RC4 and for data left
// unchanged; for AES the part behind the 16-byte IV without its padding.
// DecryptionFailure for AES data under 16 bytes; inside Try for a too short
// key, a ciphertext that is not whole blocks, or bad padding.
PdfResult<std::span<std::uint8_t>> decrypt_object_data(const Decryptor& decryptor, std::uint64_t id,
                                                       std::uint64_t gen,
                                                       std::span<std::uint8_t> data);

}  // namespace ofd::pdf
