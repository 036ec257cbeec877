// Conversion of decoded JPEG 2000 components to 8-bit RGBA.
//
// Internal to codecs/jpx. Works on OpenJPEG's image record after the shape
// test has passed (every component full size, not sub-sampled, with data).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <openjpeg.h>

namespace ofd::codecs {

// Lowest and highest component precision the conversion takes. OpenJPEG
// itself refuses precisions above 31 bits.
inline constexpr std::uint32_t kJpxMinPrecision = 1;
inline constexpr std::uint32_t kJpxMaxPrecision = 31;

// One sample of precision `prec` bits (kJpxMinPrecision..kJpxMaxPrecision)
// scaled to 8 bits: signed samples are shifted up by 2^(prec-1), the result
// held to 0..2^prec-1 and mapped linearly onto 0..255, rounded to nearest
// with halves going up.
std::uint8_t scale_sample(std::int32_t sample, std::uint32_t prec, bool sgnd);

// Scales every sample of one component; a table for the precisions where
// the table is cheaper than the arithmetic.
class SampleScaler {
 public:
  SampleScaler(std::uint32_t prec, bool sgnd);
  std::uint8_t operator()(std::int32_t sample) const;

 private:
  std::uint32_t prec_;
  bool sgnd_;
  std::int64_t offset_;              // added to a sample before it indexes table_
  std::vector<std::uint8_t> table_;  // empty: compute each sample
};

// The width * height RGBA pixels of `image`, every pixel starting opaque
// white. 1 component: grey. 3: RGB, or YCbCr for the sYCC and e-YCC colour
// spaces. 4: CMYK for that colour space, otherwise RGB plus alpha. Gives
// nothing for any other component count (checked before the output is
// allocated) or when the output cannot be allocated.
std::optional<std::vector<std::uint8_t>> rgba_from_components(const opj_image_t& image,
                                                              std::uint32_t width,
                                                              std::uint32_t height);

}  // namespace ofd::codecs
