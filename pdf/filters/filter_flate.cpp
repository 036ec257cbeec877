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
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "pdf/filters/decode_output.h"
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

// The first block of the output. A small stream should fit it whole (four
// times the input, a typical content stream's ratio); for a large one it is
// a probe whose ratio then sizes the real output (see DecodeOutput): a
// quarter of the input, so that the ratio comes from enough data to hold for
// the rest, and a few percent of the output at typical ratios.
std::size_t first_estimate(std::size_t input) {
  constexpr std::size_t kMin = 4096, kSmall = 64 * 1024, kMaxProbe = 4 * 1024 * 1024;
  return std::max({kMin, std::min(input * 4, kSmall), std::min(input / 4, kMaxProbe)});
}

// Hands zlib the next slice of `data` when it has used up the last one.
void feed(z_stream& z, std::span<const std::uint8_t> data, std::size_t& in_pos) {
  if (z.avail_in != 0 || in_pos >= data.size()) return;
  const std::size_t n = std::min(kMaxChunk, data.size() - in_pos);
  z.next_in = const_cast<Bytef*>(data.data() + in_pos);  // zlib does not write input
  z.avail_in = static_cast<uInt>(n);
  in_pos += n;
}

// Inflates `data` completely (to the end of the deflate stream) into `out`.
InflateOutcome inflate_whole(std::span<const std::uint8_t> data, int window_bits, std::size_t cap,
                             Bytes& result) {
  result.clear();
  Inflater inflater(window_bits);
  if (!inflater.ok()) return InflateOutcome::Failed;
  z_stream& z = inflater.stream();
  detail::DecodeOutput out(first_estimate(data.size()), cap);
  std::size_t in_pos = 0;
  for (;;) {
    feed(z, data, in_pos);
    out.note_input(in_pos - z.avail_in, data.size());
    const std::span<std::uint8_t> room = out.room();
    if (room.empty()) {
      // Full at the cap: only a stream that ends right here fits.
      std::uint8_t probe = 0;
      z.next_out = &probe;
      z.avail_out = 1;
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_STREAM_END || z.avail_out != 1) return InflateOutcome::TooLarge;
      result = out.finish();
      return InflateOutcome::Ok;
    }
    const std::size_t given = std::min(kMaxChunk, room.size());
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(given);
    const int rc = inflate(&z, Z_NO_FLUSH);
    out.commit(given - z.avail_out);
    if (rc == Z_STREAM_END) {
      result = out.finish();
      return InflateOutcome::Ok;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && in_pos == data.size()) {
      return InflateOutcome::Failed;  // the data ended before the stream did
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return InflateOutcome::Failed;
  }
}

// The lenient inflater; `too_large` tells whether it stopped at the cap.
Bytes inflate_lenient_capped(std::span<const std::uint8_t> data, std::size_t cap, bool& too_large) {
  too_large = false;
  Inflater inflater(15);
  if (!inflater.ok()) return Bytes();
  z_stream& z = inflater.stream();
  detail::DecodeOutput out(first_estimate(data.size()), cap);
  std::size_t in_pos = 0;
  // Small steps, so that the output ends where the damage is found.
  constexpr std::size_t kPiece = 8192;
  for (;;) {
    feed(z, data, in_pos);
    out.note_input(in_pos - z.avail_in, data.size());
    const std::span<std::uint8_t> room = out.room();
    if (room.empty()) {
      too_large = true;
      return out.finish();
    }
    const std::size_t piece = std::min(kPiece, room.size());
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(piece);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = piece - z.avail_out;
    out.commit(got);
    // An invalid header shows as an error before any output.
    if (rc != Z_OK || got == 0) return out.finish();
  }
}

}  // namespace

Bytes inflate_lenient(std::span<const std::uint8_t> data) {
  bool too_large = false;
  return inflate_lenient_capped(data, kMaxDecodedBytes, too_large);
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
  InflateOutcome outcome = inflate_whole(data, 15, max_output, out);
  if (outcome == InflateOutcome::Failed) outcome = inflate_whole(data, -15, max_output, out);
  if (outcome == InflateOutcome::Failed) {
    bool too_large = false;
    out = inflate_lenient_capped(data, max_output, too_large);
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
