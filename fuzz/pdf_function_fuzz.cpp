// PDF functions: every object of the input (indirect objects written as
// PDF text, "1 0 obj ... endobj ...", as a whole uncompressed file has
// them) is read as a function, through a reference so that chains and
// stream data are followed, and each function that reads is evaluated at a
// few points with several input and output counts. Evaluation goes through
// function_apply alone, so a kind of function added later is reached
// without a change here.
//
// Properties: an exponential function that evaluates keeps every output
// inside its Range pair; a sampled function that evaluates writes finite
// outputs when its grid positions are finite and its Decode pairs keep the
// samples far from the float range's ends.
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "pdf/function/function.h"
#include "pdf/object/function_dict.h"
#include "pdf/tests/fake_resolver.h"

namespace pdf = ofd::pdf;

namespace {

// Object numbers tried as functions: enough for a small file whole.
constexpr std::uint64_t kObjectsTried = 128;
// Points each input takes (the same for every input, shifted a little per
// input so that multi-input grids are not walked along their diagonal).
constexpr std::array<float, 5> kProbes = {-0.5f, 0.0f, 0.3f, 1.0f, 7.5f};
constexpr std::size_t kMaxInputs = 4;

// The output count a function of the known kinds is meant to be called
// with, or none for a kind this harness does not know yet.
std::optional<std::size_t> expected_outputs(const pdf::Function& function) {
  const pdf::Function::Value& v = function.value();
  if (const auto* s = std::get_if<pdf::Function::Sampled>(&v)) return s->func.range.size() / 2;
  if (const auto* e = std::get_if<pdf::Function::Interpolated>(&v)) return e->dims.size();
  if (const auto* p = std::get_if<pdf::Function::PostScript>(&v)) return p->range.size() / 2;
  return std::nullopt;
}

void check_interpolated(const pdf::Function::Interpolated& f, std::span<const float> out) {
  for (std::size_t i = 0; i < out.size() && i < f.dims.size(); ++i) {
    const auto [lo, hi] = f.dims[i].output_range;
    if (std::isnan(lo) || std::isnan(hi) || lo > hi) continue;
    FUZZ_CHECK(out[i] >= lo && out[i] <= hi);
  }
}

bool finite_all(std::span<const float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A sampled function mixes the samples of at most 2^3 grid corners; off
// the grid (positions are not clipped to it) the weights may leave 0..1,
// but their magnitudes still sum to less than 3^3. So when every grid
// position of `inputs` is finite and the largest such mix, scaled and
// offset by each Decode pair, stays well inside the float range, every
// output is finite.
bool sampled_outputs_must_be_finite(const pdf::SampledFunction& f, std::span<const float> inputs) {
  const double max_sample = std::ldexp(1.0, f.bits_per_sample) - 1;
  for (const pdf::SampledFunctionOutput& o : f.output) {
    const double bound = std::fabs(static_cast<double>(o.offset)) +
                         32 * max_sample * std::fabs(static_cast<double>(o.scale));
    if (!(bound < 1e38)) return false;
  }
  for (std::size_t j = 0; j < inputs.size() && j < f.input.size(); ++j) {
    const pdf::SampledFunctionInput& in = f.input[j];
    float x = inputs[j];
    if (!(x >= in.domain[0])) x = in.domain[0];
    if (x > in.domain[1]) x = in.domain[1];
    if (!std::isfinite(x * in.encode_scale + in.encode_offset)) return false;
  }
  return true;
}

void evaluate(const pdf::Function& function) {
  std::vector<std::size_t> output_counts;
  if (const auto n = expected_outputs(function)) {
    output_counts = {*n, *n + 1};
    if (*n > 0) output_counts.push_back(*n - 1);
  } else {
    output_counts = {1, 2, 3, 4};
  }
  const pdf::Function::Value& v = function.value();
  for (std::size_t m = 0; m <= kMaxInputs; ++m) {
    for (float probe : kProbes) {
      std::vector<float> inputs(m);
      for (std::size_t j = 0; j < m; ++j) inputs[j] = probe + 0.1f * static_cast<float>(j);
      for (std::size_t n : output_counts) {
        std::vector<float> outputs(n, 0.0f);
        if (!pdf::function_apply(function, inputs, outputs)) continue;
        if (const auto* e = std::get_if<pdf::Function::Interpolated>(&v)) check_interpolated(*e, outputs);
        if (const auto* s = std::get_if<pdf::Function::Sampled>(&v)) {
          if (sampled_outputs_must_be_finite(s->func, inputs)) FUZZ_CHECK(finite_all(outputs));
        }
      }
    }
  }
}

}  // namespace

OFD_FUZZ_TARGET(pdf_function) {
  pdf::testing::FakeResolver resolver(std::string(ofd::fuzz::as_text(input)));
  for (std::uint64_t id = 1; id <= kObjectsTried; ++id) {
    const auto function = pdf::read_function(pdf::Primitive(pdf::PlainRef{id, 0}), resolver);
    if (function) evaluate(*function);
  }
}
