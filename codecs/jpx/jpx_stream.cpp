// OpenJPEG input stream over bytes held in memory.
//
// OpenJPEG passes sizes and offsets as OPJ_SIZE_T / OPJ_OFF_T (64-bit here);
// every computation below stays in those ranges without overflow because the
// position never leaves 0..length and length fits in OPJ_OFF_T (no buffer in
// memory comes near 2^63 bytes).
#include "codecs/jpx/detail/jpx_stream.h"

#include <algorithm>
#include <cstring>

#include "codecs/limits.h"

namespace ofd::codecs {

namespace {

JpxMemorySource& source_from(void* user) {
  return *static_cast<JpxMemorySource*>(user);
}

}  // namespace

OPJ_SIZE_T jpx_stream_read(void* buffer, OPJ_SIZE_T n, void* user) {
  JpxMemorySource& s = source_from(user);
  if (s.position >= s.length) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t count = std::min<std::size_t>(n, s.length - s.position);
  std::memcpy(buffer, s.data + s.position, count);
  s.position += count;
  return count;
}

OPJ_OFF_T jpx_stream_skip(OPJ_OFF_T n, void* user) {
  JpxMemorySource& s = source_from(user);
  const auto position = static_cast<OPJ_OFF_T>(s.position);
  const auto length = static_cast<OPJ_OFF_T>(s.length);
  // Clamp the distance rather than the sum, so that n near the OPJ_OFF_T
  // limits cannot overflow.
  const OPJ_OFF_T moved = std::clamp(n, -position, length - position);
  if (moved == 0) return -1;
  s.position = static_cast<std::size_t>(position + moved);
  return moved;
}

OPJ_BOOL jpx_stream_seek(OPJ_OFF_T offset, void* user) {
  JpxMemorySource& s = source_from(user);
  // A negative offset is refused too: it would wrap the unsigned position.
  if (offset < 0 || static_cast<std::uint64_t>(offset) > s.length) return OPJ_FALSE;
  s.position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

opj_stream_t* jpx_stream_create(JpxMemorySource& source) {
  opj_stream_t* stream = opj_stream_create(kJpxStreamBufferSize, OPJ_TRUE);
  if (stream == nullptr) return nullptr;
  opj_stream_set_user_data(stream, &source, nullptr);
  opj_stream_set_user_data_length(stream, source.length);
  opj_stream_set_read_function(stream, jpx_stream_read);
  opj_stream_set_skip_function(stream, jpx_stream_skip);
  opj_stream_set_seek_function(stream, jpx_stream_seek);
  return stream;
}

}  // namespace ofd::codecs
