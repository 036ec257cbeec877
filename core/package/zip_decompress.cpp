// Decoders of ZIP entry data over zlib, libbz2, liblzma and libzstd.
//
// Each library is driven through its streaming interface so that output
// lands directly in the entry's buffer, chunk by chunk, and the byte limit
// is checked before every chunk: a bomb stops at the limit instead of
// after it has filled memory. Inputs larger than a library's 32-bit length
// fields are fed in slices. Decoder working memory is bounded by
// kMaxDecoderMemoryBytes (LZMA and XZ dictionaries, the Zstandard window),
// since those sizes come from the stream's own header.
#include "core/package/zip_decompress_impl.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

#include "core/limits.h"
#include "core/package/zip_records_impl.h"
#include "core/package/zip_stream_impl.h"

namespace ofd::detail {
namespace {

DecodeResult ok() {
  return {DecodeStatus::Ok, {}};
}
DecodeResult fail(DecodeStatus s, std::string detail = {}) {
  return {s, std::move(detail)};
}

DecodeResult decode_stored(std::span<const std::uint8_t> in, OutputBuffer& out) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    auto room = out.room(std::min(in.size() - pos, OutputBuffer::kChunk));
    if (room.empty()) return fail(DecodeStatus::OutputLimit);
    std::memcpy(room.data(), in.data() + pos, room.size());
    out.commit(room.size());
    pos += room.size();
  }
  DecodeResult r = ok();
  r.used_all_input = true;
  return r;
}

DecodeResult decode_deflate(std::span<const std::uint8_t> in, OutputBuffer& out) {
  z_stream s{};
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return fail(DecodeStatus::OutOfMemory);
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&s};
  std::size_t fed = 0;
  for (;;) {
    refill_input(s, in, fed);
    auto room = out.room();
    if (room.empty()) return fail(DecodeStatus::OutputLimit);
    s.next_out = room.data();
    s.avail_out = static_cast<uInt>(room.size());
    const int rc = inflate(&s, Z_NO_FLUSH);
    out.commit(room.size() - s.avail_out);
    switch (rc) {
      case Z_STREAM_END: {
        DecodeResult r = ok();
        r.used_all_input = s.avail_in == 0 && fed == in.size();
        return r;
      }
      case Z_OK:
        break;
      case Z_BUF_ERROR:
        // No progress was possible: with input left that cannot happen, as
        // there was room for output; without input the stream is cut short.
        if (s.avail_in == 0 && fed == in.size()) return fail(DecodeStatus::Truncated);
        break;
      case Z_MEM_ERROR:
        return fail(DecodeStatus::OutOfMemory);
      default:
        return fail(DecodeStatus::Corrupt, s.msg ? s.msg : "inflate error");
    }
  }
}

DecodeResult decode_bzip2(std::span<const std::uint8_t> in, OutputBuffer& out) {
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return fail(DecodeStatus::OutOfMemory);
  struct End {
    bz_stream* s;
    ~End() { BZ2_bzDecompressEnd(s); }
  } end{&s};
  std::size_t fed = 0;
  for (;;) {
    refill_input(s, in, fed);
    auto room = out.room();
    if (room.empty()) return fail(DecodeStatus::OutputLimit);
    s.next_out = reinterpret_cast<char*>(room.data());
    s.avail_out = static_cast<unsigned>(room.size());
    const int rc = BZ2_bzDecompress(&s);
    const std::size_t produced = room.size() - s.avail_out;
    out.commit(produced);
    switch (rc) {
      case BZ_STREAM_END:
        return ok();
      case BZ_OK:
        if (produced == 0 && s.avail_in == 0 && fed == in.size()) {
          return fail(DecodeStatus::Truncated);
        }
        break;
      case BZ_MEM_ERROR:
        return fail(DecodeStatus::OutOfMemory);
      case BZ_DATA_ERROR_MAGIC:
        return fail(DecodeStatus::Corrupt, "not a bzip2 stream");
      default:
        return fail(DecodeStatus::Corrupt, "bzip2 data error");
    }
  }
}

std::string lzma_error_text(lzma_ret rc) {
  switch (rc) {
    case LZMA_FORMAT_ERROR:
      return "unrecognized stream format";
    case LZMA_OPTIONS_ERROR:
      return "unsupported stream options";
    case LZMA_DATA_ERROR:
      return "data error";
    case LZMA_UNSUPPORTED_CHECK:
      return "unsupported integrity check";
    default:
      return "decoder error " + std::to_string(static_cast<int>(rc));
  }
}

// Runs an initialised liblzma decoder over `in`.
DecodeResult run_lzma(lzma_stream& s, std::span<const std::uint8_t> in, OutputBuffer& out) {
  struct End {
    lzma_stream* s;
    ~End() { lzma_end(s); }
  } end{&s};
  s.next_in = in.data();
  s.avail_in = in.size();
  for (;;) {
    auto room = out.room();
    if (room.empty()) return fail(DecodeStatus::OutputLimit);
    s.next_out = room.data();
    s.avail_out = room.size();
    const lzma_ret rc = lzma_code(&s, s.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
    out.commit(room.size() - s.avail_out);
    switch (rc) {
      case LZMA_STREAM_END:
        return ok();
      case LZMA_OK:
        break;
      case LZMA_BUF_ERROR:
        return fail(DecodeStatus::Truncated);
      case LZMA_MEM_ERROR:
        return fail(DecodeStatus::OutOfMemory);
      case LZMA_MEMLIMIT_ERROR:
        return fail(DecodeStatus::DecoderMemory, "dictionary larger than the decoder memory limit");
      default:
        return fail(DecodeStatus::Corrupt, lzma_error_text(rc));
    }
  }
}

// ZIP's LZMA: a 4-byte header (LZMA SDK version, 2 bytes; properties size,
// 2 bytes, always 5), the 5 LZMA properties (lc/lp/pb byte, dictionary size),
// then a raw LZMA1 stream. Flag bit 1 says the stream ends with an end
// marker; without it the stream ends at the recorded uncompressed size.
DecodeResult decode_lzma(std::uint16_t flags, std::uint64_t declared_size,
                         std::span<const std::uint8_t> in, OutputBuffer& out) {
  constexpr std::size_t kHeader = 4, kProps = 5;
  if (in.size() < kHeader) return fail(DecodeStatus::Truncated);
  if (le16(in, 2) != kProps) return fail(DecodeStatus::Corrupt, "LZMA properties size is not 5");
  if (in.size() < kHeader + kProps) return fail(DecodeStatus::Truncated);
  const auto props = in.subspan(kHeader, kProps);
  unsigned d = props[0];
  if (d >= 9 * 5 * 5) return fail(DecodeStatus::Corrupt, "invalid LZMA properties");
  lzma_options_lzma opt{};
  if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) return fail(DecodeStatus::OutOfMemory);
  opt.lc = d % 9;
  d /= 9;
  opt.lp = d % 5;
  opt.pb = d / 5;
  opt.dict_size = std::max<std::uint32_t>(le32(props, 1), LZMA_DICT_SIZE_MIN);
  const bool end_marker = (flags & kFlagLzmaEndMarker) != 0;
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  const std::uint64_t size = end_marker ? UINT64_MAX : declared_size;
  opt.ext_size_low = static_cast<std::uint32_t>(size);
  opt.ext_size_high = static_cast<std::uint32_t>(size >> 32);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder_memusage(filters) > kMaxDecoderMemoryBytes) {
    return fail(DecodeStatus::DecoderMemory,
                "LZMA dictionary of " + std::to_string(opt.dict_size) + " bytes");
  }
  lzma_stream s = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_raw_decoder(&s, filters);
  if (rc == LZMA_MEM_ERROR) return fail(DecodeStatus::OutOfMemory);
  if (rc != LZMA_OK) return fail(DecodeStatus::Corrupt, lzma_error_text(rc));
  return run_lzma(s, in.subspan(kHeader + kProps), out);
}

DecodeResult decode_xz(std::span<const std::uint8_t> in, OutputBuffer& out) {
  lzma_stream s = LZMA_STREAM_INIT;
  const lzma_ret rc = lzma_stream_decoder(&s, kMaxDecoderMemoryBytes, 0);
  if (rc == LZMA_MEM_ERROR) return fail(DecodeStatus::OutOfMemory);
  if (rc != LZMA_OK) return fail(DecodeStatus::Corrupt, lzma_error_text(rc));
  return run_lzma(s, in, out);
}

// Largest Zstandard window log within the decoder memory limit.
constexpr int zstd_window_log_max() {
  int log = 10;
  while (log < 31 && (std::uint64_t{1} << (log + 1)) <= kMaxDecoderMemoryBytes) ++log;
  return log;
}

DecodeResult decode_zstd(std::span<const std::uint8_t> in, OutputBuffer& out) {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  if (ctx == nullptr) return fail(DecodeStatus::OutOfMemory);
  struct End {
    ZSTD_DCtx* c;
    ~End() { ZSTD_freeDCtx(c); }
  } end{ctx};
  ZSTD_DCtx_setParameter(ctx, ZSTD_d_windowLogMax, zstd_window_log_max());
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  for (;;) {
    auto room = out.room();
    if (room.empty()) return fail(DecodeStatus::OutputLimit);
    ZSTD_outBuffer dst{room.data(), room.size(), 0};
    const std::size_t rc = ZSTD_decompressStream(ctx, &dst, &src);
    out.commit(dst.pos);
    if (ZSTD_isError(rc)) {
      switch (ZSTD_getErrorCode(rc)) {
        case ZSTD_error_frameParameter_windowTooLarge:
          return fail(DecodeStatus::DecoderMemory, "Zstandard window too large");
        case ZSTD_error_memory_allocation:
          return fail(DecodeStatus::OutOfMemory);
        default:
          return fail(DecodeStatus::Corrupt, ZSTD_getErrorName(rc));
      }
    }
    // rc == 0: a frame is complete; further frames may follow.
    if (rc == 0 && src.pos == src.size) return ok();
    // The decoder wants more input while it had room for output: the
    // stream is cut short.
    if (src.pos == src.size && dst.pos < dst.size) return fail(DecodeStatus::Truncated);
  }
}

}  // namespace

OutputBuffer::OutputBuffer(std::uint64_t max_bytes, std::uint64_t keep_bytes)
    : keep_(std::min(keep_bytes, max_bytes)),
      max_bytes_(max_bytes),
      ceiling_(max_bytes < UINT64_MAX ? max_bytes + 1 : max_bytes) {
  buf_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(keep_, SIZE_MAX / 2)));
}

std::span<std::uint8_t> OutputBuffer::room(std::size_t want) {
  if (size_ >= ceiling_ || want == 0) return {};
  const std::uint64_t left = ceiling_ - size_;
  if (size_ < keep_ && size_ == buf_.size()) {
    // Still keeping: hand out the reserved space itself. The vector never
    // grows past its reservation, so it never moves.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({want, keep_ - size_, left}));
    const std::size_t at = buf_.size();
    buf_.resize(at + n);
    in_scratch_ = false;
    return {buf_.data() + at, n};
  }
  if (scratch_size_ == 0 || (in_scratch_ && scratch_handed_ == scratch_size_ && scratch_size_ < kChunk)) {
    scratch_size_ = scratch_size_ == 0 ? kFirstScratch : std::min(scratch_size_ * 2, kChunk);
    scratch_.reset(new std::uint8_t[scratch_size_]);
  }
  in_scratch_ = true;
  scratch_handed_ = static_cast<std::size_t>(std::min<std::uint64_t>({want, scratch_size_, left}));
  return {scratch_.get(), scratch_handed_};
}

void OutputBuffer::commit(std::size_t n) {
  size_ += n;
  // A scratch room that was not filled does not grow the area.
  if (in_scratch_ && n < scratch_handed_) scratch_handed_ = 0;
  if (in_scratch_ && n > 0) {
    if (!crc_started_) crc_ = static_cast<std::uint32_t>(crc32_z(0L, buf_.data(), buf_.size()));
    crc_started_ = true;
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, scratch_.get(), n));
  }
  // room() sized the kept buffer for the whole span it handed out; the part
  // the decoder did not fill is given back.
  if (!in_scratch_) buf_.resize(static_cast<std::size_t>(size_));
}

std::uint32_t OutputBuffer::crc32() const {
  return crc_started_ ? crc_ : static_cast<std::uint32_t>(crc32_z(0L, buf_.data(), buf_.size()));
}

std::vector<std::uint8_t> OutputBuffer::finish() {
  // A part lives as long as its package: whatever a wrong declared size
  // left over is given back, at the cost of one copy in that rare case.
  if (buf_.capacity() != buf_.size()) buf_.shrink_to_fit();
  return std::move(buf_);
}

bool is_supported_method(std::uint16_t method) {
  switch (method) {
    case kMethodStored:
    case kMethodDeflate:
    case kMethodBzip2:
    case kMethodLzma:
    case kMethodZstd:
    case kMethodXz:
      return true;
    default:
      return false;
  }
}

std::string method_name(std::uint16_t method) {
  switch (method) {
    case kMethodStored:
      return "stored";
    case kMethodDeflate:
      return "deflate";
    case kMethodBzip2:
      return "bzip2";
    case kMethodLzma:
      return "LZMA";
    case kMethodZstd:
      return "Zstandard";
    case kMethodXz:
      return "XZ";
    default:
      return "method " + std::to_string(method);
  }
}

DecodeResult decode_entry(std::uint16_t method, std::uint16_t flags, std::uint64_t declared_size,
                          std::span<const std::uint8_t> in, OutputBuffer& out) {
  switch (method) {
    case kMethodStored:
      return decode_stored(in, out);
    case kMethodDeflate:
      return decode_deflate(in, out);
    case kMethodBzip2:
      return decode_bzip2(in, out);
    case kMethodLzma:
      return decode_lzma(flags, declared_size, in, out);
    case kMethodZstd:
      return decode_zstd(in, out);
    case kMethodXz:
      return decode_xz(in, out);
    default:
      return fail(DecodeStatus::Corrupt, method_name(method) + " is not decoded");
  }
}

}  // namespace ofd::detail
