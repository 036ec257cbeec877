// ObjectDecryption: how the object parser decrypts strings and stream data
// of an encrypted file without knowing the security handler.
#pragma once

#include <cstdint>
#include <span>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

// Decryption of the strings and stream data of one file's objects. The
// parser knows only this interface; the security handler that implements
// it stands above the syntax layer.
class ObjectDecryption {
 public:
  // Decrypts, in place, the data of a string or stream of object `id` and
  // returns the plaintext, which lies inside `data`.
  virtual PdfResult<std::span<std::uint8_t>> decrypt_object(PlainRef id,
                                                            std::span<std::uint8_t> data) const = 0;

 protected:
  ObjectDecryption() = default;
  ObjectDecryption(const ObjectDecryption&) = default;
  ObjectDecryption& operator=(const ObjectDecryption&) = default;
  ~ObjectDecryption() = default;
};

}  // namespace ofd::pdf
