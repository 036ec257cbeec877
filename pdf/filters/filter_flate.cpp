// FlateDecode and the lenient inflater.
//
// Three attempts, in order, each over the whole input: a zlib stream to its
// end (header, deflate data, Adler-32); the same bytes as raw deflate (some
// writers omit the header); and the lenient inflater, which keeps whatever
// a damaged stream delivers before its damage (a wrong checksum, a
// truncated end). Only when none yields a byte does the filter fail.
//
// The output is capped at kMaxDecodedBytes: a stream that inflates beyond
// it fails at once, without the fallbacks, since they would only inflate
// the same bomb again.
//
// Memory: a deflate stream does not state its length, and its ratio over
// the first bytes says little about the rest (an image whose top rows are
// white inflates a thousandfold there and tenfold below). So nothing is
// predicted. Every stream is inflated in one pass into address space each
// thread reserves once for the largest output allowed (an anonymous
// mapping: only the pages written take memory), by libdeflate when the
// stream is whole and by zlib's passes otherwise, and copied out into a
// buffer of its exact length. The region's first 2 to 4 MiB stay resident
// from one stream to the next, so a content stream costs no page faults; past
// them each copied stretch is given back at once. So one inflate pass, one
// copy, and a peak of the output plus one stretch. Where no region can be
// mapped, the output goes into one buffer sized from the input; a longer
// one is counted on from there and inflated a second time into a buffer
// of its exact length.
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "base/huge_pages.h"
#include "pdf/filters/filters_impl.h"
#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

enum class InflateOutcome { Ok, Failed, TooLarge };

// zlib counts in uInt; feed it at most this much at a time.
constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max() / 2;

class Inflater {
 public:
  explicit Inflater(int window_bits) { ok_ = inflateInit2(&z_, window_bits) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// The first output buffer: four times the input (a typical content
// stream's ratio), within [64 KiB, 8 MiB].
std::size_t first_buffer_size(std::size_t input) {
  constexpr std::size_t kMin = 64 * 1024, kMax = 8 * 1024 * 1024;
  return std::clamp(input / 4 < kMax ? input * 4 : kMax, kMin, kMax);
}

// Output counted past the first buffer is written over its first bytes,
// this many at a time: enough per call for zlib, small enough to stay in
// the cache.
constexpr std::size_t kCountWindow = 256 * 1024;

// Hands zlib the next slice of `data` when it has used up the last one.
void feed(z_stream& z, std::span<const std::uint8_t> data, std::size_t& in_pos) {
  if (z.avail_in != 0 || in_pos >= data.size()) return;
  const std::size_t n = std::min(kMaxChunk, data.size() - in_pos);
  z.next_in = const_cast<Bytef*>(data.data() + in_pos);  // zlib does not write input
  z.avail_in = static_cast<uInt>(n);
  in_pos += n;
}

// How one pass treats the end of the data and damage.
enum class PassMode {
  // To the end of the deflate stream; damage or a stream cut short fails.
  Whole,
  // Up to the first error or the first step that yields nothing, in steps
  // of kLenientPiece bytes, so the output ends where the damage is found.
  Lenient,
};

constexpr std::size_t kLenientPiece = 8192;

struct PassResult {
  InflateOutcome outcome = InflateOutcome::Failed;
  std::size_t total = 0;  // bytes the stream yielded (counted past `buf`)
};

// One inflate pass over `data`. The first buf.size() bytes of output are
// kept in `buf`; past them the output is only counted, written over the
// start of `buf`. More than `cap` bytes is TooLarge (Lenient: stops there
// with total = cap). `stop_at`, when set, ends the pass as soon as that
// many bytes have come (the second pass of a measured stream).
PassResult inflate_pass(std::span<const std::uint8_t> data, int window_bits, PassMode mode,
                        std::span<std::uint8_t> buf, std::size_t cap,
                        std::optional<std::size_t> stop_at = std::nullopt) {
  PassResult r;
  Inflater inflater(window_bits);
  if (!inflater.ok()) return r;
  z_stream& z = inflater.stream();
  std::size_t in_pos = 0;
  for (;;) {
    if (stop_at && r.total == *stop_at) {
      r.outcome = InflateOutcome::Ok;
      return r;
    }
    feed(z, data, in_pos);
    std::span<std::uint8_t> room =
        r.total < buf.size() ? buf.subspan(r.total) : buf.first(std::min(buf.size(), kCountWindow));
    if (stop_at) room = room.first(std::min(room.size(), *stop_at - r.total));
    if (mode == PassMode::Lenient) room = room.first(std::min(room.size(), kLenientPiece));
    const std::size_t given = std::min(kMaxChunk, room.size());
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(given);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = given - z.avail_out;
    r.total += got;
    if (r.total > cap) {
      r.outcome = InflateOutcome::TooLarge;
      r.total = cap;
      return r;
    }
    if (mode == PassMode::Lenient) {
      // An invalid header shows as an error before any output.
      if (rc != Z_OK || got == 0) {
        r.outcome = InflateOutcome::Ok;
        return r;
      }
      continue;
    }
    if (rc == Z_STREAM_END) {
      r.outcome = InflateOutcome::Ok;
      return r;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && in_pos == data.size()) {
      return r;  // the data ended before the stream did
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return r;
  }
}

// First buffers up to this size are one buffer kept per thread, for the
// rare stream inflated where no output region can be mapped (see
// inflate_measured).
constexpr std::size_t kKeptFirstBuffer = 256 * 1024;

// The kept first buffer of this thread (see kKeptFirstBuffer).
std::span<std::uint8_t> kept_first_buffer() {
  thread_local Bytes kept;
  if (kept.empty()) kept.resize(kKeptFirstBuffer);
  return kept;
}

// Address space for one output of up to kMaxDecodedBytes + 1 bytes, one
// region per thread, backed by memory only where it is written
// (MAP_NORESERVE: a reservation, not a commitment). Its first kWarmBytes,
// and up to the next 2 MiB boundary, stay resident between streams once
// written, so that the many outputs
// of a few hundred kilobytes (content streams, small images) cost no page
// faults: where faults are dear (a virtual machine's take several
// microseconds each) they cost as much as inflating the page. Past them
// the region asks for huge pages, one fault for 2 MiB, and every page
// written there is given back as soon as its bytes are copied out.
class OutputRegion {
 public:
  static constexpr std::size_t kWarmBytes = std::size_t{2} << 20;

  OutputRegion() {
    length_ = round_up(kMaxDecodedBytes + 1, kWarmBytes) + kWarmBytes;
    void* p = mmap(nullptr, length_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(p);
    // Huge pages must start on their own boundary: the warm part ends on
    // one (the region is a warm part longer than needed).
    const auto start = reinterpret_cast<std::uintptr_t>(base_);
    warm_end_ = static_cast<std::size_t>(round_up(start + kWarmBytes, kWarmBytes) - start);
    ask_huge_pages();
  }
  ~OutputRegion() {
    if (base_ != nullptr) munmap(base_, length_);
  }
  OutputRegion(const OutputRegion&) = delete;
  OutputRegion& operator=(const OutputRegion&) = delete;

  // This thread's region; null where none can be mapped.
  static OutputRegion* of_this_thread() {
    thread_local OutputRegion region;
    return region.base_ != nullptr ? &region : nullptr;
  }

  // Room for `n` bytes of output from the region's start (the region holds
  // kMaxDecodedBytes + 1).
  std::span<std::uint8_t> room(std::size_t n) { return {base_, std::min(n, length_)}; }

  // The first `n` bytes in a buffer of their exact length; every page past
  // the warm part is given back, each stretch as soon as it is copied, so
  // the copy and the region never both hold the whole output.
  Bytes take(std::size_t n) {
    Bytes out;
    out.reserve(n);
    base::hint_huge_pages(out.data(), n);
    const std::size_t warm = std::min(n, warm_end_);
    out.insert(out.end(), base_, base_ + warm);
    for (std::size_t at = warm; at < n; at += kStretch) {
      const std::size_t len = std::min(kStretch, n - at);
      out.insert(out.end(), base_ + at, base_ + at + len);
      ::madvise(base_ + at, round_up(len, kStretch), MADV_DONTNEED);
    }
    if (n > warm_end_) renew_past_warm();
    return out;
  }

  // Gives back every page past the warm part, for a stream whose output is
  // not taken.
  void release(std::size_t n) {
    if (n > warm_end_) renew_past_warm();
  }

 private:
  // Whole small pages; a multiple of the page size.
  static constexpr std::size_t kStretch = std::size_t{512} << 10;
  static constexpr std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

  void ask_huge_pages() {
    ::madvise(base_ + warm_end_, length_ - warm_end_, MADV_HUGEPAGE);  // a hint: small pages serve as well
  }
  // Maps the part past the warm one afresh: giving back a stretch splits its
  // huge page, and the small-page tables left behind would serve every
  // later fault there a small page at a time.
  void renew_past_warm() {
    void* p = mmap(base_ + warm_end_, length_ - warm_end_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) {
      ::madvise(base_ + warm_end_, length_ - warm_end_, MADV_DONTNEED);
      return;
    }
    ask_huge_pages();
  }

  std::uint8_t* base_ = nullptr;
  std::size_t length_ = 0;
  std::size_t warm_end_ = 0;
};

// The one-pass inflate of the header note into this thread's output
// region; none when no region can be had. Outcomes and kept bytes as
// inflate_measured.
std::optional<InflateOutcome> inflate_into_region(std::span<const std::uint8_t> data, int window_bits,
                                                  PassMode mode, std::size_t cap, bool keep_too_large,
                                                  Bytes& result) {
  OutputRegion* region = OutputRegion::of_this_thread();
  if (region == nullptr) return std::nullopt;
  // One byte past the cap, so that a longer output shows.
  const std::span<std::uint8_t> room = region->room(cap + 1);
  if (mode == PassMode::Whole && window_bits == 15) {
    // A whole stream, the common case: libdeflate in one call, several
    // times faster than zlib's passes. Damage or a stream cut short is left
    // to zlib's pass below, which gives what the fallbacks expect.
    struct Decompressor {
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      ~Decompressor() {
        if (d != nullptr) libdeflate_free_decompressor(d);
      }
    };
    thread_local Decompressor decompressor;
    if (decompressor.d != nullptr) {
      std::size_t used = 0, written = 0;
      const libdeflate_result rc = libdeflate_zlib_decompress_ex(
          decompressor.d, data.data(), data.size(), room.data(), cap, &used, &written);
      if (rc == LIBDEFLATE_SUCCESS) {
        result = region->take(written);
        return InflateOutcome::Ok;
      }
      // How far a failed call wrote is not told.
      region->release(cap);
      if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
        result = Bytes();
        return InflateOutcome::TooLarge;
      }
    }
  }
  const PassResult pass = inflate_pass(data, window_bits, mode, room, cap);
  if (pass.outcome == InflateOutcome::Failed ||
      (pass.outcome == InflateOutcome::TooLarge && !keep_too_large)) {
    // The pass wrote its total, or one byte past the cap it stopped at.
    region->release(pass.total + 1);
    result = Bytes();
    return pass.outcome;
  }
  result = region->take(pass.total);
  return pass.outcome;
}

// Inflates `data` by `mode` into `result`: in one pass through a mapping
// when one can be had; else one pass when the output fits the first buffer,
// or a counting pass and a second one into a buffer of the exact length
// (see the header note). Output past the cap is TooLarge;
// its first `cap` bytes are kept only when `keep_too_large` asks for them.
InflateOutcome inflate_measured(std::span<const std::uint8_t> data, int window_bits, PassMode mode,
                                std::size_t cap, bool keep_too_large, Bytes& result) {
  if (auto in_region = inflate_into_region(data, window_bits, mode, cap, keep_too_large, result)) {
    return *in_region;
  }
  const std::size_t first_size =
      std::min(first_buffer_size(data.size()), std::max<std::size_t>(cap, 1));
  const bool use_kept = first_size <= kKeptFirstBuffer;
  std::span<std::uint8_t> buf;
  if (use_kept) {
    buf = kept_first_buffer().first(first_size);
  } else {
    result.assign(first_size, 0);
    buf = result;
  }
  PassResult first = inflate_pass(data, window_bits, mode, buf, cap);
  if (first.outcome == InflateOutcome::Failed ||
      (first.outcome == InflateOutcome::TooLarge && !keep_too_large)) {
    result = Bytes();
    return first.outcome;
  }
  if (first.total <= buf.size()) {
    if (use_kept) {
      result.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(first.total));
      return first.outcome;
    }
    result.resize(first.total);
    // A first buffer much longer than the output is given back (a copy of
    // the output, small beside the buffer).
    if (result.capacity() - result.size() > result.size() / 8 + 4096) result.shrink_to_fit();
    return first.outcome;
  }
  result = Bytes();
  Bytes exact(first.total);
  const PassResult second = inflate_pass(data, window_bits, mode, exact, first.total, first.total);
  if (second.outcome != InflateOutcome::Ok || second.total != first.total) {
    return InflateOutcome::Failed;
  }
  result = std::move(exact);
  return first.outcome;
}

// The lenient inflater; `too_large` tells whether it stopped at the cap
// (the bytes up to it are kept when `keep_too_large` says so).
Bytes inflate_lenient_capped(std::span<const std::uint8_t> data, std::size_t cap,
                             bool keep_too_large, bool& too_large) {
  Bytes out;
  too_large = inflate_measured(data, 15, PassMode::Lenient, cap, keep_too_large, out) ==
              InflateOutcome::TooLarge;
  return out;
}

}  // namespace

Bytes inflate_lenient(std::span<const std::uint8_t> data) {
  bool too_large = false;
  return inflate_lenient_capped(data, kMaxDecodedBytes, true, too_large);
}

PdfResult<Bytes> decode_flate_filter(std::span<const std::uint8_t> data,
                                     const LZWFlateParams& params) {
  return detail::decode_flate_capped(data, params, kMaxDecodedBytes);
}

PdfResult<Bytes> detail::decode_flate_capped(std::span<const std::uint8_t> data,
                                             const LZWFlateParams& params, std::size_t max_output) {
  if (auto checked = detail::check_predictor_params(params); !checked) {
    return pdf_fail(checked.error());
  }
  Bytes out;
  InflateOutcome outcome = inflate_measured(data, 15, PassMode::Whole, max_output, false, out);
  if (outcome == InflateOutcome::Failed) {
    outcome = inflate_measured(data, -15, PassMode::Whole, max_output, false, out);
  }
  if (outcome == InflateOutcome::Failed) {
    bool too_large = false;
    out = inflate_lenient_capped(data, max_output, false, too_large);
    if (too_large)
      outcome = InflateOutcome::TooLarge;
    else if (out.empty())
      return pdf_fail(PdfReadError::Other{"can't inflate"});
  }
  if (outcome == InflateOutcome::TooLarge)
    return pdf_fail(detail::output_limit_error("FlateDecode"));
  if (auto undone = detail::undo_predictor(out, params); !undone) return pdf_fail(undone.error());
  return out;
}

}  // namespace ofd::pdf
