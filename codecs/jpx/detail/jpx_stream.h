// OpenJPEG input stream over bytes held in memory.
//
// Internal to codecs/jpx. OpenJPEG pulls its input through three callbacks
// and a user-data pointer; these give it a borrowed byte range.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openjpeg.h>

namespace ofd::codecs {

// The user data of the stream: the encoded bytes (borrowed; they must outlive
// the stream), their length and the read position, starting at 0. The
// callbacks keep position <= length.
struct JpxMemorySource {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::size_t position = 0;
};

// Copies min(n, remaining) bytes to `buffer` and advances by that many; at or
// past the end gives (OPJ_SIZE_T)-1, OpenJPEG's end-of-stream answer.
OPJ_SIZE_T jpx_stream_read(void* buffer, OPJ_SIZE_T n, void* source);

// Moves by n (either direction), held between 0 and the length; gives the
// distance actually moved, or -1 when the position did not change (n = 0,
// or already at the end it moves towards).
OPJ_OFF_T jpx_stream_skip(OPJ_OFF_T n, void* source);

// Moves to `offset` and gives true, or gives false and leaves the position
// when the offset lies outside 0 to length.
OPJ_BOOL jpx_stream_seek(OPJ_OFF_T offset, void* source);

// An input stream of kJpxStreamBufferSize bytes over `source` with the three
// callbacks above, or nullptr when OpenJPEG cannot make one. The stream does
// not own `source`.
opj_stream_t* jpx_stream_create(JpxMemorySource& source);

}  // namespace ofd::codecs
