// ZipError: how the ZIP archive reader and writer report failure.
//
// The code tells callers what went wrong without parsing text; the message
// is the facility's own description, which the package layer carries into
// OfdError (kind Zip or Io) unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace ofd {

enum class ZipErrorCode {
  NotAnArchive,         // no end of central directory record
  BadCentralDirectory,  // central directory or ZIP64 records damaged or out of range
  BadLocalHeader,       // an entry's local header is missing or out of range
  Encrypted,            // traditional, strong or AES encryption
  UnsupportedMethod,    // a compression method the reader does not decode
  Truncated,            // compressed data ends before its stream does
  CorruptData,          // the decoder rejected the compressed data
  ChecksumMismatch,     // CRC-32 of the decoded data differs from the recorded one
  OutputLimit,          // decoded data exceeds the caller's limit
  DecoderMemory,        // the decoder would need more working memory than allowed
  OutOfMemory,          // an allocation failed
  NameTooLong,          // writer: an entry name longer than 65,535 bytes
  TooManyEntries,       // writer: more entries than even ZIP64 records can count
};

struct ZipError {
  ZipErrorCode code;
  std::string message;
};

inline std::unexpected<ZipError> zip_fail(ZipErrorCode code, std::string message) {
  return std::unexpected(ZipError{code, std::move(message)});
}

}  // namespace ofd
