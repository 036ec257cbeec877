/*
 * Reads numbers out of parsed primitives: the list form keeps only the elements the single-value
 * form accepts, so a number's index in the result can differ from its index in the input.
 */
#include "convert/pdf2ofd/page/state/lenient_numbers.h"

#include <cstdint>

namespace ofd::pdf2ofd {

std::optional<double> lenient_number(const pdf::Primitive& value) {
  if (const auto* i = value.get_if<std::int32_t>()) return static_cast<double>(static_cast<float>(*i));
  if (const auto* f = value.get_if<float>()) return static_cast<double>(*f);
  return std::nullopt;
}

std::vector<double> lenient_numbers(std::span<const pdf::Primitive> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const pdf::Primitive& value : values) {
    if (std::optional<double> v = lenient_number(value)) out.push_back(*v);
  }
  return out;
}

}  // namespace ofd::pdf2ofd
