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

// Inflates `data` completely (to the end of the deflate stream) into `out`.
InflateOutcome inflate_whole(std::span<const std::uint8_t> data, int window_bits, std::size_t cap,
                             Bytes& out) {
  out.clear();
  Inflater inflater(window_bits);
  if (!inflater.ok()) return InflateOutcome::Failed;
  z_stream& z = inflater.stream();
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  out.resize(std::min(std::max<std::size_t>(data.size() * 4, 4096), cap));
  for (;;) {
    if (z.avail_in == 0 && in_pos < data.size()) {
      const std::size_t n = std::min(kMaxChunk, data.size() - in_pos);
      z.next_in = const_cast<Bytef*>(data.data() + in_pos);  // zlib does not write input
      z.avail_in = static_cast<uInt>(n);
      in_pos += n;
    }
    if (out_pos == out.size()) {
      if (out.size() >= cap) {
        // Full at the cap: only a stream that ends right here fits.
        std::uint8_t probe = 0;
        z.next_out = &probe;
        z.avail_out = 1;
        const int rc = inflate(&z, Z_NO_FLUSH);
        return rc == Z_STREAM_END && z.avail_out == 1 ? InflateOutcome::Ok
                                                      : InflateOutcome::TooLarge;
      }
      // Grow to the size the ratio seen so far predicts for the whole input
      // (a little over): one or two steps for a typical stream instead of
      // doublings that copy and over-allocate. At least by a quarter, and at
      // most four times, so a highly compressible start (a page of blank
      // space) cannot make a short stream reserve the whole cap.
      const double ratio =
          static_cast<double>(out_pos) / static_cast<double>(std::max<uLong>(z.total_in, 1));
      const double predicted = ratio * static_cast<double>(data.size()) * 1.05 + 4096;
      const double lo = static_cast<double>(out.size()) * 1.25;
      const double hi = static_cast<double>(out.size()) * 4;
      const double target = std::clamp(predicted, lo, hi);
      const std::size_t grown =
          target >= static_cast<double>(cap) ? cap : static_cast<std::size_t>(target);
      out.resize(std::min(grown, cap));
    }
    const std::size_t room = std::min(kMaxChunk, out.size() - out_pos);
    z.next_out = out.data() + out_pos;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    out_pos += room - z.avail_out;
    if (rc == Z_STREAM_END) {
      out.resize(out_pos);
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
  Bytes out;
  Inflater inflater(15);
  if (!inflater.ok()) return out;
  z_stream& z = inflater.stream();
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(std::min(kMaxChunk, data.size()));
  std::size_t in_pos = z.avail_in;
  constexpr std::size_t kPiece = 8192;
  for (;;) {
    if (z.avail_in == 0 && in_pos < data.size()) {
      const std::size_t n = std::min(kMaxChunk, data.size() - in_pos);
      z.next_in = const_cast<Bytef*>(data.data() + in_pos);
      z.avail_in = static_cast<uInt>(n);
      in_pos += n;
    }
    if (out.size() >= cap) {
      too_large = true;
      return out;
    }
    const std::size_t at = out.size();
    const std::size_t piece = std::min(kPiece, cap - at);
    out.resize(at + piece);
    z.next_out = out.data() + at;
    z.avail_out = static_cast<uInt>(piece);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = piece - z.avail_out;
    out.resize(at + got);
    // An invalid header shows as an error before any output.
    if (rc != Z_OK || got == 0) return out;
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
