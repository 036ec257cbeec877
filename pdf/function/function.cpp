// Evaluation of sampled, exponential, stitching and calculator functions.
//
// Sampled functions interpolate multilinearly between the 2^m grid points
// around the encoded position, m being 1, 2 or 3 inputs. The position is not
// clipped to the grid: a corner whose samples lie outside the data adds
// nothing (with one input, each sample of a corner is checked on its own).
// Grid indices are computed with overflow checks, since Size and the
// position come from the file; an index that overflows is outside the data.
#include "pdf/function/function.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace ofd::pdf {
namespace {

PdfReadError unimplemented(std::source_location site = std::source_location::current()) {
  return PdfReadError::Other{
      fmt::format("Unimplemented @ {}:{}", catch_site_path(site.file_name()), site.line())};
}

// Clips x to [lo, hi]; NaN becomes lo. A reversed pair yields hi.
float clip_to(float x, float lo, float hi) {
  if (!(x >= lo)) x = lo;
  if (x > hi) x = hi;
  return x;
}

// Grid cell of one input: the lower grid index and the fraction towards
// the next.
struct Cell {
  std::uint64_t k;
  float f;
};

// Sample `index` of `bits` bits (most significant bit first), or none
// when it lies past the data.
std::optional<float> sample_at(const std::vector<std::uint8_t>& data, std::uint64_t index,
                               unsigned bits) {
  std::uint64_t bit = 0;
  if (__builtin_mul_overflow(index, bits, &bit)) return std::nullopt;
  if (bit / 8 >= data.size() || data.size() * 8 - bit < bits) return std::nullopt;
  if (bits == 8) return static_cast<float>(data[bit / 8]);
  std::uint64_t v = 0;
  if (bits % 8 == 0) {
    for (unsigned i = 0; i < bits / 8; ++i) v = (v << 8) | data[bit / 8 + i];
  } else {
    for (unsigned i = 0; i < bits; ++i, ++bit) {
      v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
    }
  }
  return static_cast<float>(v);
}

Cell cell_of(const SampledFunctionInput& in, float x) {
  x = clip_to(x, in.domain[0], in.domain[1]);
  const float e = x * in.encode_scale + in.encode_offset;
  const float fl = std::floor(e);
  std::uint64_t k = 0;
  if (fl >= 1.8446744e19f) {
    k = std::numeric_limits<std::uint64_t>::max();
  } else if (fl > 0) {
    k = static_cast<std::uint64_t>(fl);
  }
  return Cell{k, e - std::trunc(e)};
}

PdfResult<void> apply_sampled(const SampledFunction& fn, std::span<const float> inputs,
                              std::span<float> outputs) {
  const std::size_t m = inputs.size();
  const std::size_t n = outputs.size();
  if (m != fn.input.size()) {
    return pdf_fail(
        PdfReadError::Other{fmt::format("input dimension mismatch {} != {}", m, fn.input.size())});
  }
  if (2 * n != fn.range.size()) {
    return pdf_fail(PdfReadError::Other{
        fmt::format("output dimension mismatch 2 * {} != {}", n, fn.range.size())});
  }
  if (m < 1 || m > 3) return pdf_fail(PdfReadError::Other{fmt::format("Order {}", m)});
  if (fn.order == SampleOrder::Cubic) {
    // One refusal site per input count, so the message tells them apart.
    if (m == 1) return pdf_fail(unimplemented());
    if (m == 2) return pdf_fail(unimplemented());
    return pdf_fail(unimplemented());
  }

  static const std::vector<std::uint8_t> kNoData;
  const std::vector<std::uint8_t>& data = fn.data ? *fn.data : kNoData;
  std::array<Cell, 3> cells{};
  for (std::size_t j = 0; j < m; ++j) cells[j] = cell_of(fn.input[j], inputs[j]);

  for (float& o : outputs) o = 0;
  for (unsigned corner = 0; corner < (1u << m); ++corner) {
    float weight = 1;
    std::uint64_t index = 0;
    bool overflow = false;
    // ((k2 * size1) + k1) * size0 + k0, from the last input down.
    for (std::size_t jj = m; jj-- > 0;) {
      const bool upper = (corner >> jj) & 1;
      std::uint64_t k = cells[jj].k;
      if (upper) overflow |= __builtin_add_overflow(k, 1, &k);
      weight *= upper ? cells[jj].f : 1 - cells[jj].f;
      if (jj + 1 < m) overflow |= __builtin_mul_overflow(index, fn.input[jj].size, &index);
      overflow |= __builtin_add_overflow(index, k, &index);
    }
    std::uint64_t first = 0;
    overflow |= __builtin_mul_overflow(index, n, &first);
    if (overflow) continue;
    const unsigned bits = fn.bits_per_sample;
    if (m == 1) {
      for (std::size_t i = 0; i < n; ++i) {
        const auto s = sample_at(data, first + i, bits);
        if (!s) break;
        outputs[i] += weight * *s;
      }
    } else {
      std::uint64_t last = 0;
      if (__builtin_add_overflow(first, n - 1, &last) || !sample_at(data, last, bits)) continue;
      for (std::size_t i = 0; i < n; ++i) {
        outputs[i] += weight * sample_at(data, first + i, bits).value_or(0);
      }
    }
  }
  for (std::size_t i = 0; i < n && i < fn.output.size(); ++i) {
    outputs[i] = outputs[i] * fn.output[i].scale + fn.output[i].offset;
  }
  return {};
}

PdfResult<void> apply_interpolated(const std::vector<InterpolatedFunctionDim>& dims,
                                   std::span<const float> inputs, std::span<float> outputs) {
  if (outputs.size() != dims.size()) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "incorrect output length: expected {}, found {}.", dims.size(), outputs.size())});
  }
  if (inputs.empty()) {
    if (dims.empty()) return {};
    return pdf_fail(PdfReadError::Other{"exponential function without input"});
  }
  for (std::size_t i = 0; i < dims.size(); ++i) {
    const InterpolatedFunctionDim& d = dims[i];
    const float x = clip_to(inputs[0], d.input_range[0], d.input_range[1]);
    float v = d.c0 + (d.c1 - d.c0) * std::pow(x, d.exponent);
    // At most the maximum (NaN counts as above it), then at least the
    // minimum: a reversed range yields its minimum.
    if (!(v <= d.output_range[1])) v = d.output_range[1];
    if (v < d.output_range[0]) v = d.output_range[0];
    outputs[i] = v;
  }
  return {};
}

// The subdomain of x among the stitched functions: the number of bounds at
// or below x, so x on a bound goes to the function on its right; x at the
// Domain's lower end always goes to the first (ISO 32000-1 7.10.4, where a
// first bound equal to Domain0 leaves the first function that one point).
std::size_t stitching_piece(const Function::Stitching& s, float x) {
  if (x <= s.domain[0]) return 0;
  std::size_t i = 0;
  while (i < s.bounds.size() && s.bounds[i] <= x) ++i;
  return i;
}

bool stitching_usable(const Function::Stitching& s) {
  const std::size_t k = s.functions.size();
  return k != 0 && s.bounds.size() == k - 1 && s.encode.size() >= 2 * k;
}

// The piece of a usable stitching function that x goes to, with its
// input encoded onto the piece's Encode pair.
std::pair<std::size_t, float> stitching_input(const Function::Stitching& s, float input) {
  const std::size_t k = s.functions.size();
  const float x = clip_to(input, s.domain[0], s.domain[1]);
  const std::size_t i = stitching_piece(s, x);
  const float lo = i == 0 ? s.domain[0] : s.bounds[i - 1];
  const float hi = i + 1 == k ? s.domain[1] : s.bounds[i];
  const float e0 = s.encode[2 * i], e1 = s.encode[2 * i + 1];
  return {i, hi > lo ? e0 + (x - lo) * (e1 - e0) / (hi - lo) : e0};
}

void clip_stitching_outputs(const Function::Stitching& s, std::span<float> outputs) {
  if (s.range.size() != 2 * outputs.size()) return;
  for (std::size_t j = 0; j < outputs.size(); ++j) {
    outputs[j] = clip_to(outputs[j], s.range[2 * j], s.range[2 * j + 1]);
  }
}

PdfResult<void> apply_stitching(const Function::Stitching& s, std::span<const float> inputs,
                                std::span<float> outputs) {
  if (inputs.empty()) return pdf_fail(PdfReadError::Other{"stitching function without input"});
  if (!stitching_usable(s)) {
    const std::size_t k = s.functions.size();
    return pdf_fail(PdfReadError::Other{
        fmt::format("stitching function with {} functions needs {} Bounds and {} Encode numbers", k,
                    k == 0 ? 0 : k - 1, 2 * k)});
  }
  const auto [i, encoded] = stitching_input(s, inputs[0]);
  const float one[1] = {encoded};
  if (auto applied = function_apply(s.functions[i], one, outputs); !applied) return applied;
  clip_stitching_outputs(s, outputs);
  return {};
}

}  // namespace

PdfResult<void> function_apply(const Function& function, std::span<const float> inputs,
                               std::span<float> outputs) {
  const Function::Value& v = function.value();
  if (const auto* s = std::get_if<Function::Sampled>(&v))
    return apply_sampled(s->func, inputs, outputs);
  if (const auto* e = std::get_if<Function::Interpolated>(&v)) {
    return apply_interpolated(e->dims, inputs, outputs);
  }
  if (const auto* s = std::get_if<Function::Stitching>(&v)) return apply_stitching(*s, inputs, outputs);
  return ps_function_apply(std::get<Function::PostScript>(v).func, inputs, outputs);
}

PreparedFunction::PreparedFunction(std::shared_ptr<const Function> function)
    : function_(std::move(function)) {
  const Function::Value& v = function_->value();
  if (const auto* ps = std::get_if<Function::PostScript>(&v)) {
    if (std::optional<PsProgram> program = PsProgram::compile(ps->func.ops))
      program_ = std::make_shared<const PsProgram>(std::move(*program));
  } else if (const auto* s = std::get_if<Function::Stitching>(&v)) {
    // The pieces share the function's records: each holds the whole
    // function and names its piece by the aliasing constructor.
    pieces_.reserve(s->functions.size());
    for (const Function& piece : s->functions)
      pieces_.emplace_back(std::shared_ptr<const Function>(function_, &piece));
  }
}

bool PreparedFunction::apply(std::span<const float> inputs, std::span<float> outputs) const {
  const Function::Value& v = function_->value();
  if (program_) {
    // ps_function_apply's steps on a compiled program.
    if (inputs.size() > kPsMaxStackDepth) return false;
    std::array<float, kPsMaxStackDepth> stack;
    std::copy(inputs.begin(), inputs.end(), stack.begin());
    std::size_t depth = inputs.size();
    if (!program_->run(stack, depth) || depth != outputs.size()) return false;
    std::copy_n(stack.begin(), depth, outputs.begin());
    return true;
  }
  if (const auto* s = std::get_if<Function::Stitching>(&v)) {
    if (inputs.empty() || !stitching_usable(*s)) return false;
    const auto [i, encoded] = stitching_input(*s, inputs[0]);
    const float one[1] = {encoded};
    if (!pieces_[i].apply(one, outputs)) return false;
    clip_stitching_outputs(*s, outputs);
    return true;
  }
  return function_apply(*function_, inputs, outputs).has_value();
}

}  // namespace ofd::pdf
