// PDF functions in their evaluated form, and their evaluation.
//
// Four kinds are built by the function readers: sampled functions
// (FunctionType 0), exponential interpolation (FunctionType 2), stitching
// functions (FunctionType 3) and PostScript calculator functions
// (FunctionType 4). All arithmetic is in 32-bit floats. The readers fill the records below so that evaluation
// needs no further look at the PDF dictionaries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/function/postscript_calc.h"

namespace ofd::pdf {

// One input of a sampled function.
struct SampledFunctionInput {
  std::array<float, 2> domain{};  // Domain pair: minimum, maximum
  std::uint32_t size = 0;         // grid points along this input (Size)
  // Grid position of input x: x * encode_scale + encode_offset, set so the
  // Domain pair maps onto the Encode pair.
  float encode_offset = 0;
  float encode_scale = 0;
  friend bool operator==(const SampledFunctionInput&, const SampledFunctionInput&) = default;
};

// One output of a sampled function: output = sample * scale + offset (the
// Decode pair mapped from the sample range 0 .. 2^BitsPerSample - 1).
struct SampledFunctionOutput {
  float offset = 0;
  float scale = 0;
  friend bool operator==(const SampledFunctionOutput&, const SampledFunctionOutput&) = default;
};

enum class SampleOrder : std::uint8_t {
  Linear,  // Order 1 (the default)
  Cubic,   // Order 3: refused by evaluation
};

struct SampledFunction {
  std::vector<SampledFunctionInput> input;
  std::vector<SampledFunctionOutput> output;
  std::vector<float> range;  // Range: two numbers per output
  // Samples of bits_per_sample bits each, packed most significant bit
  // first without row padding, the samples of a grid point together in
  // output order, the first input varying fastest.
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  // 1, 2, 4, 8, 12, 16, 24 or 32 (ISO 32000-1 7.10.2); the readers refuse
  // any other width.
  std::uint8_t bits_per_sample = 8;
  SampleOrder order = SampleOrder::Linear;
  friend bool operator==(const SampledFunction&, const SampledFunction&) = default;
};

// One output of an exponential function.
struct InterpolatedFunctionDim {
  std::array<float, 2> input_range{};   // Domain
  std::array<float, 2> output_range{};  // this output's Range pair, or -inf..+inf
  float c0 = 0;                         // C0 for this output
  float c1 = 1;                         // C1 for this output
  float exponent = 1;                   // N
  friend bool operator==(const InterpolatedFunctionDim&, const InterpolatedFunctionDim&) = default;
};

class Function {
 public:
  struct Sampled {
    SampledFunction func;
    friend bool operator==(const Sampled&, const Sampled&) = default;
  };
  struct Interpolated {
    std::vector<InterpolatedFunctionDim> dims;  // one per output
    friend bool operator==(const Interpolated&, const Interpolated&) = default;
  };
  struct PostScript {
    PsFunc func;
    std::vector<float> domain;
    std::vector<float> range;
    friend bool operator==(const PostScript&, const PostScript&) = default;
  };
  // k one-input functions over the k subdomains that Bounds cut Domain
  // into (ISO 32000-1 7.10.4).
  struct Stitching {
    std::array<float, 2> domain{};  // Domain
    std::vector<float> bounds;      // Bounds: k - 1 numbers
    std::vector<float> encode;      // Encode: a pair per function, 2k numbers
    std::vector<Function> functions;
    std::vector<float> range;       // Range, empty when absent
    friend bool operator==(const Stitching&, const Stitching&) = default;
  };
  using Value = std::variant<Sampled, Interpolated, PostScript, Stitching>;

  Function() = default;
  Function(Sampled f) : value_(std::move(f)) {}       // NOLINT
  Function(Interpolated f) : value_(std::move(f)) {}  // NOLINT
  Function(PostScript f) : value_(std::move(f)) {}    // NOLINT
  Function(Stitching f) : value_(std::move(f)) {}     // NOLINT

  const Value& value() const { return value_; }
  friend bool operator==(const Function&, const Function&) = default;

 private:
  Value value_;
};

// Evaluates the function, writing every element of `outputs` (whose length
// the caller chooses) on success. Failures are `Other`:
//   exponential: "incorrect output length: expected {records}, found {n}.",
//     and "exponential function without input" when `inputs` is empty;
//   sampled: "input dimension mismatch {m} != {inputs}", "output dimension
//     mismatch 2 * {n} != {range length}", "Order {m}" (m not 1 to 3),
//     "Unimplemented @ {file}:{line}" for Cubic;
//   calculator: as `ps_function_apply`;
//   stitching: "stitching function without input" when `inputs` is empty,
//     "stitching function with {k} functions needs {k - 1} Bounds and {2k}
//     Encode numbers" for a record the readers would not build, else the
//     chosen function's failure.
// Exponential functions clip x to their Domain and results to their range;
// sampled functions clip inputs to their Domain and do not clip results.
// A stitching function clips x to its Domain, takes the function whose
// subdomain holds it (a subdomain is closed below and open above, the last
// one closed at both ends; an x equal to a bound goes to the function on
// its right), maps x from that subdomain onto the function's Encode pair
// (a subdomain of zero width maps to the pair's first number) and clips
// the results to its Range when it has one pair per output.
PdfResult<void> function_apply(const Function& function, std::span<const float> inputs,
                               std::span<float> outputs);

// A function made ready for many evaluations (a tint transform converts
// every sample of an image): its calculator programs, at the top and in
// the pieces of a stitching function, compiled once (PsProgram). Immutable:
// one may serve every thread.
class PreparedFunction {
 public:
  explicit PreparedFunction(std::shared_ptr<const Function> function);

  const Function& function() const { return *function_; }

  // function_apply's outputs, bit for bit; false where it fails (its
  // message is not made: a transform that fails, fails at every sample).
  bool apply(std::span<const float> inputs, std::span<float> outputs) const;

 private:
  std::shared_ptr<const Function> function_;
  std::shared_ptr<const PsProgram> program_;  // a calculator function's, when it compiles
  std::vector<PreparedFunction> pieces_;      // a stitching function's
};

}  // namespace ofd::pdf
