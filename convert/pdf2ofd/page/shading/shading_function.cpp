/*
 * Parses PDF function objects into ShadingFunction trees, evaluates them and estimates what an
 * evaluation costs. parse_pdf_function dispatches on /FunctionType, and stitching functions call
 * it again for their pieces. Evaluation goes through eval_into, which picks the evaluator for the
 * stored kind and fills the caller's vector or returns false. ShadingFunctionEvaluator is the form
 * for repeated use: it keeps its buffers between calls, runs suitable calculator programs a row at
 * a time, and asks ps_input_dependence whether the second input matters. It shares
 * postscript_input and postscript_output with eval_postscript so that both clamp alike.
 */
#include "convert/pdf2ofd/page/shading/shading_function.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "convert/pdf2ofd/page/shading/shading_bits.h"
#include "pdf/limits.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf2ofd {
namespace {

// The object itself, or the object a reference names.
std::optional<pdf::Primitive> function_object_resolved(const pdf::Primitive& object,
                                                       pdf::ObjectResolver& resolver) {
  const auto* ref = object.get_if<pdf::PlainRef>();
  if (ref == nullptr) return object;
  auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

// The dictionary of a dictionary or a stream.
const pdf::Dictionary* function_dictionary(const pdf::Primitive& object) {
  if (const auto* dict = object.get_if<pdf::Dictionary>()) return dict;
  if (const auto* stream = object.get_if<pdf::PdfStream>()) return &stream->info;
  return nullptr;
}

// Pairs of the numbers, the first `count` of them (all when none given).
std::vector<std::array<double, 2>> function_number_pairs(const std::vector<double>& numbers,
                                                std::size_t count) {
  // A trailing number without a partner is dropped: five numbers with a count of 3 give two pairs.
  std::vector<std::array<double, 2>> pairs;
  for (std::size_t i = 0; i < count && 2 * i + 1 < numbers.size(); ++i)
    pairs.push_back({numbers[2 * i], numbers[2 * i + 1]});
  return pairs;
}

std::vector<std::array<float, 2>> function_range_pairs(const std::vector<double>& numbers) {
  std::vector<std::array<float, 2>> pairs;
  for (std::size_t i = 0; 2 * i + 1 < numbers.size(); ++i)
    pairs.push_back({static_cast<float>(numbers[2 * i]), static_cast<float>(numbers[2 * i + 1])});
  return pairs;
}

std::vector<float> function_float_list(const pdf::Dictionary& dict, std::string_view key) {
  std::vector<float> out;
  for (double v : optional_number_list(dict, key)) out.push_back(static_cast<float>(v));
  return out;
}

// Refuses the function unless evaluation has what it needs: one to four non-zero sizes, a listed
// sample width, a domain pair per input, and range numbers that form whole pairs. The number of
// range pairs is the number of outputs.
std::optional<ShadingFunction> parse_sampled_function(const pdf::Primitive& object,
                                                      const pdf::Dictionary& dict,
                                                      pdf::ObjectResolver& resolver) {
  const pdf::Primitive* size_value = pdf::dictionary_get(dict, "Size");
  const auto* size_array = size_value ? size_value->get_if<pdf::Array>() : nullptr;
  if (size_array == nullptr) return std::nullopt;
  SampledShadingFunction f;
  for (double v : lenient_numbers(*size_array)) f.size.push_back(saturating_u32(static_cast<float>(v)));
  const std::size_t k = f.size.size();
  // The upper limit matches the four-element arrays in eval_sampled. saturating_u32 turns a
  // negative or NaN size into 0, so those are refused here as well.
  if (k < 1 || k > 4 || std::ranges::find(f.size, 0u) != f.size.end()) return std::nullopt;
  const std::optional<float> bits = direct_number(dict, "BitsPerSample");
  if (!bits) return std::nullopt;
  f.bits_per_sample = saturating_u32(*bits);
  static constexpr std::uint32_t kWidths[] = {1, 2, 4, 8, 16, 32};
  if (std::ranges::find(kWidths, f.bits_per_sample) == std::end(kWidths)) return std::nullopt;
  const std::vector<double> domain = optional_number_list(dict, "Domain");
  // Surplus domain numbers are tolerated; the first k pairs are kept.
  if (domain.size() < 2 * k) return std::nullopt;
  f.domain = function_number_pairs(domain, k);
  const std::vector<double> range = optional_number_list(dict, "Range");
  if (range.empty() || range.size() % 2 != 0) return std::nullopt;
  f.range = function_range_pairs(range);
  // A plain dictionary gets this far, but it has no data to take samples from.
  if (object.get_if<pdf::PdfStream>() == nullptr) return std::nullopt;
  std::optional<pdf::SharedBytes> data = shading_stream_data(object, resolver);
  if (!data) return std::nullopt;
  f.samples = std::move(*data);
  // The decoding of every raw value, once: a sample at every corner of
  // every point otherwise takes a division each time.
  if (f.bits_per_sample <= 8 && f.range.size() <= kMaxDecodedSampleOutputs) {
    // One row of values per output: three outputs at 8 bits make 3 x 256 = 768 floats. The formula
    // is the one eval_sampled applies without the table, and the two must stay alike. With 2 bits
    // and a range of 0 to 1, raw 2 decodes to 2 / 3.
    const std::uint32_t values = 1u << f.bits_per_sample;
    const float max_raw = static_cast<float>(values - 1);
    f.decoded.resize(f.range.size() * values);
    for (std::size_t output = 0; output < f.range.size(); ++output) {
      const auto [r0, r1] = f.range[output];
      for (std::uint32_t raw = 0; raw < values; ++raw)
        f.decoded[output * values + raw] = r0 + static_cast<float>(raw) * (r1 - r0) / max_raw;
    }
  }
  return ShadingFunction{std::move(f)};
}

// Has no way to fail: a domain or exponent that is missing or unusable keeps the default of the
// struct.
ShadingFunction parse_exponential_function(const pdf::Dictionary& dict) {
  ExponentialShadingFunction f;
  const std::vector<double> domain = optional_number_list(dict, "Domain");
  if (domain.size() >= 2) f.domain = {domain[0], domain[1]};
  f.c0 = function_float_list(dict, "C0");
  f.c1 = function_float_list(dict, "C1");
  if (const std::optional<float> n = direct_number(dict, "N")) f.exponent = *n;
  return ShadingFunction{std::move(f)};
}

// k pieces need k - 1 bounds and k encode pairs: three pieces take two bounds and six encode
// numbers, while a single piece does without /Bounds. Elements that are not numbers have been
// dropped from the lists by then, so a damaged /Bounds fails the count test instead of shifting
// the pieces.
std::optional<ShadingFunction> parse_stitching_function(const pdf::Dictionary& dict,
                                                        pdf::ObjectResolver& resolver,
                                                        std::uint8_t depth,
                                                        ShadingParseBudget& budget) {
  const pdf::Primitive* functions_value = pdf::dictionary_get(dict, "Functions");
  const auto* functions = functions_value ? functions_value->get_if<pdf::Array>() : nullptr;
  // An empty array has to stop here, before k - 1 below would wrap around.
  if (functions == nullptr || functions->empty()) return std::nullopt;
  const std::size_t k = functions->size();
  StitchingShadingFunction f;
  f.bounds = optional_number_list(dict, "Bounds");
  const std::vector<double> encode = optional_number_list(dict, "Encode");
  if (f.bounds.size() != k - 1 || encode.size() < 2 * k) return std::nullopt;
  f.encode = function_number_pairs(encode, k);
  for (const pdf::Primitive& element : *functions) {
    // Pieces are parsed one level deeper on the shared budget, and one refused piece refuses the
    // whole function.
    std::optional<ShadingFunction> sub =
        parse_pdf_function(element, resolver, static_cast<std::uint8_t>(depth + 1), budget);
    if (!sub) return std::nullopt;
    f.functions.push_back(std::move(*sub));
  }
  return ShadingFunction{std::move(f)};
}

std::optional<ShadingFunction> parse_postscript_function(const pdf::Primitive& object,
                                                         const pdf::Dictionary& dict,
                                                         pdf::ObjectResolver& resolver) {
  if (object.get_if<pdf::PdfStream>() == nullptr) return std::nullopt;
  std::optional<pdf::SharedBytes> data = shading_stream_data(object, resolver);
  if (!data) return std::nullopt;
  // A view into data, which therefore has to stay alive until the program is parsed.
  const std::string_view text(reinterpret_cast<const char*>((*data)->data()), (*data)->size());
  if (!base::is_valid_utf8(text)) return std::nullopt;
  auto program = pdf::parse_ps_function(text);
  if (!program) return std::nullopt;
  PostScriptShadingFunction f;
  f.program = std::move(*program);
  // A program that does not compile is still accepted: compiled stays null and evaluation falls
  // back to the interpreter. program is kept in both cases, because the dependence walk reads its
  // operations.
  if (std::optional<pdf::PsProgram> compiled = pdf::PsProgram::compile(f.program.ops))
    f.compiled = std::make_shared<const pdf::PsProgram>(std::move(*compiled));
  const std::vector<double> domain = optional_number_list(dict, "Domain");
  // The domain pairs fix how many inputs eval_postscript accepts, so a half pair cannot be left
  // over.
  if (domain.size() < 2 || domain.size() % 2 != 0) return std::nullopt;
  f.domain = function_number_pairs(domain, domain.size() / 2);
  const std::vector<double> range = optional_number_list(dict, "Range");
  if (range.empty() || range.size() % 2 != 0) return std::nullopt;
  f.range = function_range_pairs(range);
  return ShadingFunction{std::move(f)};
}

// Declared ahead because eval_stitching evaluates its piece through it, while the definition needs
// the four evaluators.
bool eval_into(const ShadingFunction& function, std::span<const double> inputs, std::vector<float>& out);

// Interpolates from c0 to c1 by the normalised input raised to the exponent. With a domain of 0 to
// 1, exponent 2, c0 {0, 0} and c1 {1, 0.5}, x = 0.5 gives t = 0.25 and the outputs 0.25 and 0.125.
// The shorter list is padded with zeros.
bool eval_exponential(const ExponentialShadingFunction& f, std::span<const double> inputs,
                      std::vector<float>& out) {
  const double x = inputs.empty() ? 0.0 : inputs[0];
  const std::size_t count = std::max(f.c0.size(), f.c1.size());
  out.assign(count, 0.0f);
  const auto [d0, d1] = f.domain;
  if (count > 0 && d0 < d1 && std::isfinite(d0) && std::isfinite(d1)) {
    // A non-finite input takes the lower end whatever its sign, so positive infinity does not go
    // to d1.
    const double clamped = std::isfinite(x) ? std::min(std::max(x, d0), d1) : d0;
    double t = std::pow((clamped - d0) / (d1 - d0), f.exponent);
    // Reached for a negative exponent at the lower end of the domain, where the power of 0 is
    // infinite; t = 0 then yields c0.
    if (!std::isfinite(t)) t = 0;
    const float tf = static_cast<float>(t);
    for (std::size_t i = 0; i < count; ++i) {
      const float a = i < f.c0.size() ? f.c0[i] : 0.0f;
      const float b = i < f.c1.size() ? f.c1[i] : 0.0f;
      out[i] = a + tf * (b - a);
    }
    return true;
  }
  // Without a usable domain the function is the constant c0, with zeros where c1 is the longer
  // list.
  for (std::size_t i = 0; i < f.c0.size(); ++i) out[i] = f.c0[i];
  return true;
}

bool eval_stitching(const StitchingShadingFunction& f, std::span<const double> inputs,
                    std::vector<float>& out) {
  const double x = inputs.empty() || !std::isfinite(inputs[0]) ? 0.0 : inputs[0];
  std::size_t j = 0;
  for (std::size_t i = 0; i < f.bounds.size(); ++i) {
    // The last bound not above x decides, so an input equal to a bound belongs to the piece on its
    // right. Non-finite bounds are passed over.
    if (std::isfinite(f.bounds[i]) && f.bounds[i] <= x) j = i + 1;
  }
  if (j >= f.functions.size() || j >= f.encode.size()) return false;
  const double lo = j == 0 ? 0.0 : f.bounds[j - 1];
  const double hi = j == f.bounds.size() ? 1.0 : f.bounds[j];
  if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
  const auto [e0, e1] = f.encode[j];
  if (!std::isfinite(e0)) return false;
  // lo and hi meet when, say, the last bound is 1 and x is 1. Dividing by 1 instead of 0 then
  // gives e0, as x - lo is 0.
  const double divisor = lo >= hi ? 1.0 : hi - lo;
  double encoded = e0 + (e1 - e0) * (x - lo) / divisor;
  if (!std::isfinite(encoded)) encoded = e0;
  if (!std::isfinite(e1)) return false;
  const double sub_input[] = {encoded};
  return eval_into(f.functions[j], sub_input, out);
}

// Input i of a calculator function clamped into its domain pair, as a
// float: a non-finite input the lower bound, a non-finite pair 0.
float postscript_input(const PostScriptShadingFunction& f, std::size_t i, double x) {
  const auto [a, b] = f.domain[i];
  double v = 0;
  if (std::isfinite(a) && std::isfinite(b)) {
    // A pair may come in reverse, and std::clamp requires its bounds in order.
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    v = std::isfinite(x) ? std::clamp(x, lo, hi) : lo;
  }
  return static_cast<float>(v);
}

// Output i of a calculator function: 0 when not finite, else clamped into
// its range pair when that is finite.
float postscript_output(const PostScriptShadingFunction& f, std::size_t i, float v) {
  if (!std::isfinite(v)) return 0;
  const auto [r0, r1] = f.range[i];
  // The range pair is put in order for the same reason as the domain pair of an input.
  if (std::isfinite(r0) && std::isfinite(r1)) return std::clamp(v, std::min(r0, r1), std::max(r0, r1));
  return v;
}

// Runs the compiled program where there is one, else the interpreter, with the same clamping of
// inputs and outputs either way. A compiled program that leaves another number of values than
// there are range pairs counts as failed.
bool eval_postscript(const PostScriptShadingFunction& f, std::span<const double> inputs,
                     std::vector<float>& out) {
  if (inputs.size() != f.domain.size() || f.range.empty()) return false;
  if (f.compiled) {
    if (inputs.size() > pdf::kPsMaxStackDepth) return false;
    // Inputs fill the array from index 0. depth goes in as their count and comes back as the
    // number of values left, which are then read from index 0 as the outputs.
    std::array<float, pdf::kPsMaxStackDepth> stack;
    for (std::size_t i = 0; i < inputs.size(); ++i) stack[i] = postscript_input(f, i, inputs[i]);
    std::size_t depth = inputs.size();
    if (!f.compiled->run(stack, depth) || depth != f.range.size()) return false;
    out.resize(depth);
    for (std::size_t i = 0; i < depth; ++i) out[i] = postscript_output(f, i, stack[i]);
    return true;
  }
  std::vector<float> in(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) in[i] = postscript_input(f, i, inputs[i]);
  out.assign(f.range.size(), 0.0f);
  if (!pdf::ps_function_apply(f.program, in, out)) return false;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = postscript_output(f, i, out[i]);
  return true;
}

// False when the product does not fit in 64 bits; out then holds a wrapped value that must not be
// used.
bool sample_mul_checked(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// Multilinear interpolation over the 2^m grid points around the input. An input becomes a lower
// grid position and a fraction, and a corner adds its samples times the product of its fractions.
// One input of size 3 on a domain of 0 to 1 at x = 0.75 gives u = 1.5, hence points 1 and 2 with
// weight 0.5 each.
bool eval_sampled(const SampledShadingFunction& f, std::span<const double> inputs,
                  std::vector<float>& out) {
  const std::size_t m = inputs.size();
  const std::size_t n = f.range.size();
  const std::uint32_t b = f.bits_per_sample;
  if (m != f.size.size() || m < 1 || m > 4 || n < 1 || b < 1 || b > 32 || f.domain.size() < m)
    return false;
  if (!f.samples) return false;
  std::uint64_t points = 1;
  for (std::uint32_t s : f.size) {
    if (s == 0 || !sample_mul_checked(points, s, points)) return false;
  }
  std::uint64_t needed_bits = 0;
  if (!sample_mul_checked(points, n, needed_bits) || !sample_mul_checked(needed_bits, b, needed_bits))
    return false;
  // The data must hold the entire grid before reading starts: 2 x 2 points with 3 outputs of 8
  // bits need 96 bits, or 12 bytes. The table path below leaves out its own bounds checks on the
  // strength of this.
  if (needed_bits > std::uint64_t{f.samples->size()} * 8) return false;

  std::array<std::uint64_t, 4> low{};
  std::array<double, 4> frac{};
  std::array<std::uint64_t, 4> stride{};
  for (std::size_t l = 0; l < m; ++l) {
    const auto [a, c] = f.domain[l];
    const double x = inputs[l];
    double e = 0;
    // An empty or reversed domain pair, or a non-finite input, leaves e at 0 and so reads the
    // first grid point.
    if (a < c && std::isfinite(a) && std::isfinite(c) && std::isfinite(x))
      e = std::clamp((x - a) / (c - a), 0.0, 1.0);
    const double u = static_cast<double>(f.size[l] - 1) * e;
    const double floor_u = std::clamp(std::floor(u), 0.0, 4294967295.0);
    low[l] = static_cast<std::uint64_t>(floor_u);
    frac[l] = u - floor_u;
    // The stride is the distance in points between neighbours along input l, the first input
    // varying fastest: sizes 3 and 2 give strides 1 and 3, so the point (2, 1) has index 2 + 3 =
    // 5.
    if (l == 0) {
      stride[l] = 1;
    } else if (!sample_mul_checked(stride[l - 1], f.size[l - 1], stride[l])) {
      return false;
    }
  }

  const float max_raw = static_cast<float>((std::uint64_t{1} << b) - 1);
  const std::span<const std::uint8_t> data(*f.samples);
  out.assign(n, 0.0f);
  // Bit l of corner tells whether input l takes its upper neighbour. With fractions 0.25 and 0.5,
  // corner 1 weighs 0.25 x (1 - 0.5) = 0.125, and the four weights add up to 1.
  for (std::uint32_t corner = 0; corner < (1u << m); ++corner) {
    double w = 1;
    for (std::size_t l = 0; l < m; ++l) w *= (corner >> l) & 1 ? frac[l] : 1 - frac[l];
    // Besides saving the reads, this keeps a non-finite sample at a corner without weight from
    // turning the sum into NaN.
    if (w == 0) continue;
    std::uint64_t index = 0;
    for (std::size_t l = 0; l < m; ++l) {
      std::uint64_t idx = low[l];
      if ((corner >> l) & 1) idx = std::min<std::uint64_t>(idx + 1, f.size[l] - 1);
      std::uint64_t term = 0;
      if (!sample_mul_checked(idx, stride[l], term) || __builtin_add_overflow(index, term, &index))
        return false;
    }
    std::uint64_t position = 0;
    if (!sample_mul_checked(index, n, position)) return false;
    if (!f.decoded.empty()) {
      // The corner's samples lie within the data: its index is below the
      // point count, whose samples the data was found to hold.
      for (std::size_t k = 0; k < n; ++k) {
        // Output k has its row at k << b in the table, which is k times the number of raw values.
        // At 8 bits a sample is one whole byte, so bit >> 3 finds it without the general reader.
        const std::uint64_t bit = (position + k) * b;
        const std::uint32_t raw = b == 8 ? data[bit >> 3] : *read_bit_field(data, bit, b);
        out[k] += static_cast<float>(static_cast<double>(f.decoded[(k << b) | raw]) * w);
      }
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t bit = 0;
      if (__builtin_add_overflow(position, k, &bit) || !sample_mul_checked(bit, b, bit)) return false;
      const std::optional<std::uint32_t> raw = read_bit_field(data, bit, b);
      if (!raw) return false;
      const auto [r0, r1] = f.range[k];
      const float s = r0 + static_cast<float>(*raw) * (r1 - r0) / max_raw;
      out[k] += static_cast<float>(static_cast<double>(s) * w);
    }
  }
  return true;
}

bool eval_into(const ShadingFunction& function, std::span<const double> inputs, std::vector<float>& out) {
  return std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, SampledShadingFunction>) return eval_sampled(f, inputs, out);
        if constexpr (std::is_same_v<T, ExponentialShadingFunction>) return eval_exponential(f, inputs, out);
        if constexpr (std::is_same_v<T, StitchingShadingFunction>) return eval_stitching(f, inputs, out);
        if constexpr (std::is_same_v<T, PostScriptShadingFunction>) return eval_postscript(f, inputs, out);
      },
      function.value);
}

}  // namespace

std::optional<ShadingFunction> parse_pdf_function(const pdf::Primitive& object,
                                                  pdf::ObjectResolver& resolver, std::uint8_t depth) {
  ShadingParseBudget budget;
  return parse_pdf_function(object, resolver, depth, budget);
}

std::optional<ShadingFunction> parse_pdf_function(const pdf::Primitive& object,
                                                  pdf::ObjectResolver& resolver, std::uint8_t depth,
                                                  ShadingParseBudget& budget) {
  // Two limits work together: depth bounds the recursion, and the budget, asked once per function
  // reached, bounds the breadth, since stitching functions with many pieces multiply from level to
  // level. A function that several pieces refer to is parsed and charged again for each of them.
  if (depth > kMaxShadingNesting || !budget.take()) return std::nullopt;
  std::optional<pdf::Primitive> resolved = function_object_resolved(object, resolver);
  if (!resolved) return std::nullopt;
  // dict points into resolved, so resolved has to stay in place until the chosen parser returns.
  const pdf::Dictionary* dict = function_dictionary(*resolved);
  if (dict == nullptr) return std::nullopt;
  const std::optional<float> type = direct_number(*dict, "FunctionType");
  if (!type) return std::nullopt;
  switch (saturating_i32(*type)) {
    case 0: return parse_sampled_function(*resolved, *dict, resolver);
    case 2: return parse_exponential_function(*dict);
    case 3: return parse_stitching_function(*dict, resolver, depth, budget);
    case 4: return parse_postscript_function(*resolved, *dict, resolver);
    default: return std::nullopt;
  }
}

std::optional<std::vector<float>> eval_shading_function(const ShadingFunction& function,
                                                        std::span<const double> inputs) {
  std::vector<float> out;
  if (!eval_shading_function_into(function, inputs, out)) return std::nullopt;
  return out;
}

bool eval_shading_function_into(const ShadingFunction& function, std::span<const double> inputs,
                                std::vector<float>& out) {
  return eval_into(function, inputs, out);
}

namespace {

// What the dependence walk knows of one stack value.
struct KnownValue {
  // Bit i stands for input i, which limits the walk to 32 inputs.
  std::uint32_t inputs = 0;       // the inputs it was made from
  std::optional<float> constant;  // its number, when no input entered it
};

// The calculator's conversions of a count operand (copy, index, roll).
std::size_t walk_count(float v) {
  // Also catches NaN, for which the comparison is false. The limit below is needed because
  // converting a float that does not fit the integer type is undefined.
  if (!(v > 0)) return 0;
  if (v >= 1.8446744e19f) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}
std::int64_t walk_shift(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Runs a calculator program on sets of inputs instead of numbers, to learn which inputs can affect
// the outcome. The stack starts with one value per input; operators merge the sets of their
// operands, and stack operators move values about. For two inputs, exch pop leaves just the value
// with bit 1, so the result is 2 and the first input does not matter. Literal numbers are
// remembered because copy, index and roll need theirs to tell the stack's shape.
class DependenceWalk {
 public:
  // The shift is defined for up to 32 inputs, which ps_input_dependence checks before it builds
  // the walk.
  explicit DependenceWalk(std::size_t inputs) {
    for (std::size_t i = 0; i < inputs; ++i)
      stack_.push_back({std::uint32_t{1} << i, std::nullopt});
  }

  // False where the walk cannot follow the program.
  bool run(std::span<const pdf::PostScriptOp> ops, std::size_t depth) {
    // Blocks are walked by recursion through step, and this test bounds it.
    if (depth > pdf::kPsMaxNesting) return false;
    for (const pdf::PostScriptOp& op : ops)
      if (!step(op, depth)) return false;
    return true;
  }

  // Every input that entered a value left, or a failing that could happen.
  std::uint32_t result() const {
    std::uint32_t all = may_fail_on_;
    for (const KnownValue& v : stack_) all |= v.inputs;
    return all;
  }
  std::size_t depth() const { return stack_.size(); }

 private:
  using Kind = pdf::PostScriptOp::Kind;

  bool push(KnownValue v) {
    // A program that would overflow the stack ends the walk instead of being followed past the
    // limit.
    if (stack_.size() >= pdf::kPsMaxStackDepth) return false;
    stack_.push_back(v);
    return true;
  }
  std::optional<KnownValue> pop() {
    if (stack_.empty()) return std::nullopt;
    const KnownValue v = stack_.back();
    stack_.pop_back();
    return v;
  }
  // Values that went into a result: the result is known to depend on
  // their inputs, and is no constant (the walk folds none).
  bool combine(std::size_t operands) {
    std::uint32_t inputs = 0;
    for (std::size_t i = 0; i < operands; ++i) {
      const std::optional<KnownValue> v = pop();
      if (!v) return false;
      inputs |= v->inputs;
    }
    return push({inputs, std::nullopt});
  }
  // Takes a count off the stack. None when the count was computed, even from literals alone,
  // because the number of values moved is then unknown and the walk has to stop.
  std::optional<float> constant_operand() {
    const std::optional<KnownValue> v = pop();
    if (!v || !v->constant) return std::nullopt;
    return v->constant;
  }

  bool step(const pdf::PostScriptOp& op, std::size_t depth) {
    switch (op.kind) {
      case Kind::Int:
        return push({0, static_cast<float>(op.integer)});
      case Kind::Value:
        return push({0, op.number});
      case Kind::Bool:
        return push({0, op.boolean ? 1.0f : 0.0f});
      case Kind::Proc:
        return run(op.proc, depth + 1);
      case Kind::Dup:
        if (stack_.empty()) return false;
        return push(stack_.back());
      case Kind::Exch:
        if (stack_.size() < 2) return false;
        std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
        return true;
      case Kind::Pop:
        return pop().has_value();
      // The value keeps its inputs and its constant, so a count may still come from it.
      case Kind::Cvr:
        return !stack_.empty();
      case Kind::Copy: {
        const std::optional<float> n = constant_operand();
        if (!n) return false;
        const std::size_t count = walk_count(*n);
        // The comparison with the stack size has to come first: a saturated count added to the
        // size could wrap around and pass the second test.
        if (count > stack_.size() || stack_.size() + count > pdf::kPsMaxStackDepth) return false;
        // Fixed before the copies are pushed, since the stack grows inside the loop.
        const std::size_t from = stack_.size() - count;
        for (std::size_t i = 0; i < count; ++i) stack_.push_back(stack_[from + i]);
        return true;
      }
      case Kind::Index: {
        const std::optional<float> n = constant_operand();
        if (!n) return false;
        const std::size_t count = walk_count(*n);
        // 0 names the top value, so the count has to stay below the stack size.
        if (count >= stack_.size()) return false;
        return push(stack_[stack_.size() - 1 - count]);
      }
      case Kind::Roll: {
        // The shift lies above the count on the stack and is taken first.
        const std::optional<float> j = constant_operand();
        if (!j) return false;
        const std::optional<float> n = constant_operand();
        if (!n) return false;
        const std::size_t count = walk_count(*n);
        if (count > stack_.size()) return false;
        // Has to return before the remainder below, which would divide by zero.
        if (count == 0) return true;
        const auto nn = static_cast<std::int64_t>(count);
        // Brings the shift into 0 to count - 1 for either sign: count 3 and shift -1 give 2. The
        // rotation then moves that many top values beneath the rest of the group, so a b c with
        // shift 1 becomes c a b.
        const std::int64_t shift = ((walk_shift(*j) % nn) + nn) % nn;
        std::rotate(stack_.end() - static_cast<std::ptrdiff_t>(count),
                    stack_.end() - static_cast<std::ptrdiff_t>(shift), stack_.end());
        return true;
      }
      case Kind::Idiv:
      case Kind::Mod: {
        // Fails when the divisor is an integer 0: whatever it was made
        // from decides whether the program fails (nothing, for a constant).
        if (stack_.size() < 2) return false;
        // Recorded apart from the value, because a later pop could discard the quotient while the
        // failure would still depend on the divisor.
        may_fail_on_ |= stack_.back().inputs;
        return combine(2);
      }
      case Kind::Add:
      case Kind::Sub:
      case Kind::Mul:
      case Kind::Div:
      case Kind::Exp:
      case Kind::Atan:
      case Kind::Bitshift:
      case Kind::And:
      case Kind::Or:
      case Kind::Xor:
      case Kind::Eq:
      case Kind::Ne:
      case Kind::Gt:
      case Kind::Ge:
      case Kind::Lt:
      case Kind::Le:
        return combine(2);
      case Kind::Neg:
      case Kind::Abs:
      case Kind::Ceiling:
      case Kind::Floor:
      case Kind::Round:
      case Kind::Truncate:
      case Kind::Cvi:
      case Kind::Ln:
      case Kind::Log:
      case Kind::Sqrt:
      case Kind::Sin:
      case Kind::Cos:
      case Kind::Not:
        return combine(1);
      case Kind::If:
      case Kind::IfElse:
        return false;  // which branch runs, and so the stack's shape, may follow an input
    }
    return false;
  }

  std::vector<KnownValue> stack_;
  std::uint32_t may_fail_on_ = 0;
};

}  // namespace

// For a program that cannot be followed the answer is all bits set, which claims too much rather
// than too little. A clear bit therefore means that the input cannot change the result.
std::uint32_t ps_input_dependence(std::span<const pdf::PostScriptOp> ops, std::size_t inputs) {
  constexpr std::uint32_t kEvery = ~std::uint32_t{0};
  if (inputs > 32 || inputs > pdf::kPsMaxStackDepth) return kEvery;
  DependenceWalk walk(inputs);
  if (!walk.run(ops, 0)) return kEvery;
  return walk.result();
}

namespace {

// The fixed charge of one evaluation (the call, its input and output
// lists), and of one sample read by a sampled function.
constexpr std::uint64_t kEvaluationCost = 4;
constexpr std::uint64_t kSampleReadCost = 2;

// Saturates so that a huge estimate stays huge; a wrapped sum could look cheap.
std::uint64_t add_cost(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t mul_cost(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// The interpreter's work for operations that did not compile: each
// operation once, a transcendental one dearer (the compiled form's rule).
std::uint64_t interpreted_cost(std::span<const pdf::PostScriptOp> ops) {
  using Kind = pdf::PostScriptOp::Kind;
  std::uint64_t cost = 0;
  for (const pdf::PostScriptOp& op : ops) {
    switch (op.kind) {
      case Kind::Sin: case Kind::Cos: case Kind::Atan: case Kind::Exp: case Kind::Ln: case Kind::Log:
        cost = add_cost(cost, pdf::kPsTranscendentalCost);
        break;
      case Kind::Copy: case Kind::Roll:
        // Charged the full stack depth, as the number of values moved is itself a value on the
        // stack and not known here.
        cost = add_cost(cost, pdf::kPsMaxStackDepth);
        break;
      default:
        cost = add_cost(cost, 1);
        break;
    }
    // The two blocks of an operation are both charged, so an ifelse counts both branches although
    // one of them runs.
    cost = add_cost(cost, add_cost(interpreted_cost(op.proc), interpreted_cost(op.else_proc)));
  }
  return cost;
}

}  // namespace

std::uint64_t shading_function_cost(const ShadingFunction& function) {
  return std::visit(
      [](const auto& f) -> std::uint64_t {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, PostScriptShadingFunction>) {
          const std::uint64_t program = f.compiled ? f.compiled->cost() : interpreted_cost(f.program.ops);
          return add_cost(kEvaluationCost + f.domain.size() + f.range.size(), program);
        } else if constexpr (std::is_same_v<T, ExponentialShadingFunction>) {
          return kEvaluationCost + pdf::kPsTranscendentalCost + std::max(f.c0.size(), f.c1.size());
        } else if constexpr (std::is_same_v<T, StitchingShadingFunction>) {
          std::uint64_t dearest = 0;
          // One piece runs per evaluation, so the dearest one stands for them.
          for (const ShadingFunction& piece : f.functions) dearest = std::max(dearest, shading_function_cost(piece));
          return add_cost(kEvaluationCost + f.bounds.size(), dearest);
        } else {
          // 2^m corners, each with m indices and n samples read.
          const std::uint64_t m = f.size.size();
          // With 2 inputs and 3 outputs a corner costs 2 + 3 x 2 = 8; four corners make 32, and
          // the fixed part of 4 + 2 brings the total to 38.
          const std::uint64_t corner = add_cost(m, mul_cost(f.range.size(), kSampleReadCost));
          // Parsing allows four inputs at most; the cap keeps the shift defined for a function
          // built another way.
          return add_cost(kEvaluationCost + m, mul_cost(std::uint64_t{1} << std::min<std::uint64_t>(m, 32), corner));
        }
      },
      function.value);
}

// Prepares buffers and faster forms once for many evaluations. program_ is a plain pointer to the
// compiled program that the function shares, so the function has to outlive the evaluator.
ShadingFunctionEvaluator::ShadingFunctionEvaluator(const ShadingFunction& function)
    : function_(function) {
  ignores_second_ = std::visit(
      [](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, SampledShadingFunction>) {
          return f.size.size() != 2;  // refuses two inputs, whatever they are
        } else if constexpr (std::is_same_v<T, PostScriptShadingFunction>) {
          // Bit 1 of the dependence is the second input. A function without exactly two inputs
          // refuses two, whatever the second is, and so counts as ignoring it.
          return f.domain.size() != 2 || (ps_input_dependence(f.program.ops, 2) & 2u) == 0;
        } else {
          return true;  // exponential and stitching functions read the first input alone
        }
      },
      function.value);
  if (const auto* f = std::get_if<PostScriptShadingFunction>(&function.value)) {
    program_ = f->compiled.get();
    // Full size at once, because the compiled program works in place on the array.
    stack_.resize(pdf::kPsMaxStackDepth);
    // Lanes are built for two inputs, the x and y of eval_row. Without them eval_row marks no
    // point as evaluated.
    if (program_ != nullptr && f->domain.size() == 2 && !f->range.empty()) {
      std::optional<pdf::PsLanes> lanes = pdf::PsLanes::compile(*program_, 2);
      // A program leaving another number of values fails at every point:
      // eval says so point by point.
      if (lanes && lanes->outputs() == f->range.size()) {
        lanes_ = std::make_shared<const pdf::PsLanes>(std::move(*lanes));
        row_outputs_ = f->range.size();
      }
    }
  }
}

// Gives what eval_into gives, but a calculator program runs on the kept stack instead of a new one
// per call. That stack is a member, so two threads must not use one evaluator at the same time.
bool ShadingFunctionEvaluator::eval(std::span<const double> inputs, std::vector<float>& out) {
  const auto* f = std::get_if<PostScriptShadingFunction>(&function_.value);
  if (f == nullptr) return eval_into(function_, inputs, out);
  // eval_postscript's steps on the kept stack.
  if (inputs.size() != f->domain.size() || f->range.empty()) return false;
  if (inputs.size() > pdf::kPsMaxStackDepth) return false;
  if (program_ != nullptr) {
    for (std::size_t i = 0; i < inputs.size(); ++i) stack_[i] = postscript_input(*f, i, inputs[i]);
    std::size_t depth = inputs.size();
    if (!program_->run(stack_, depth) || depth != f->range.size()) return false;
    out.resize(depth);
    std::copy_n(stack_.begin(), depth, out.begin());
  } else {
    // The interpreter resizes the vector itself, so it starts with the inputs alone, and its final
    // size is the number of outputs. program_ does not change after construction, so this path and
    // the fixed-size one above do not mix in one evaluator.
    stack_.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) stack_.push_back(postscript_input(*f, i, inputs[i]));
    if (!pdf::ps_execute(f->program.ops, stack_) || stack_.size() != f->range.size()) return false;
    out.assign(stack_.begin(), stack_.end());
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = postscript_output(*f, i, out[i]);
  return true;
}

// Evaluates the program along one row, a batch of lanes at a time: 20 points with 8 lanes go as 8,
// 8 and 4. The values of point i land in out from i * n on, with ok[i] set to 1. Where ok[i] stays
// 0, the slots in out hold no result.
void ShadingFunctionEvaluator::eval_row(std::span<const double> xs, double y, std::vector<float>& out,
                                        std::vector<std::uint8_t>& ok) {
  const std::size_t n = row_outputs_;
  out.resize(xs.size() * n);
  ok.resize(xs.size());
  // resize leaves old flags in place, so they are cleared here, before the early return: a
  // function without lanes must report no point as evaluated.
  std::fill(ok.begin(), ok.end(), std::uint8_t{0});
  const auto* f = std::get_if<PostScriptShadingFunction>(&function_.value);
  if (!lanes_ || f == nullptr) return;
  const std::size_t lanes = lanes_->lanes();
  for (std::vector<float>& in : lane_in_) in.resize(lanes);
  lane_out_.resize(n * lanes);
  lane_failed_.resize(lanes);
  std::vector<float*> outputs(n);
  // Taken after the resizes, which may move the storage. lane_out_ keeps the values of one output
  // together, lanes of them in a run, while out keeps those of one point together; the loop at the
  // end reorders them.
  for (std::size_t j = 0; j < n; ++j) outputs[j] = lane_out_.data() + j * lanes;
  const float* inputs[] = {lane_in_[0].data(), lane_in_[1].data()};
  // y is the same along the row, so it is clamped into its domain pair once.
  const float y_in = postscript_input(*f, 1, y);
  for (std::size_t start = 0; start < xs.size(); start += lanes) {
    const std::size_t count = std::min(lanes, xs.size() - start);
    for (std::size_t k = 0; k < count; ++k) {
      lane_in_[0][k] = postscript_input(*f, 0, xs[start + k]);
      lane_in_[1][k] = y_in;
    }
    // lane_failed_ is reused from batch to batch, so the flags start from 0 again.
    std::fill_n(lane_failed_.begin(), count, std::uint8_t{0});
    lanes_->run(inputs, count, outputs, lane_failed_.data(), scratch_);
    for (std::size_t k = 0; k < count; ++k) {
      if (lane_failed_[k] != 0) continue;
      ok[start + k] = 1;
      float* point = out.data() + (start + k) * n;
      for (std::size_t j = 0; j < n; ++j) point[j] = postscript_output(*f, j, outputs[j][k]);
    }
  }
}

// Skips elements that are not direct numbers, references included, so the result can be shorter
// than the array, and the parsers' count tests see the shorter list. Integers pass through float
// and lose precision above 2^24: 16777217 becomes 16777216.
std::vector<double> lenient_numbers(const pdf::Array& array) {
  std::vector<double> out;
  out.reserve(array.size());
  for (const pdf::Primitive& element : array) {
    if (const auto* i = element.get_if<std::int32_t>()) {
      out.push_back(static_cast<double>(static_cast<float>(*i)));
    } else if (const auto* f = element.get_if<float>()) {
      out.push_back(static_cast<double>(*f));
    }
  }
  return out;
}

// An absent key and a value that is not a direct array look the same to the caller: both give an
// empty list.
std::vector<double> optional_number_list(const pdf::Dictionary& dict, std::string_view key) {
  const pdf::Primitive* value = pdf::dictionary_get(dict, key);
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  if (array == nullptr) return {};
  return lenient_numbers(*array);
}

// The value is not resolved, so a reference gives none, just as an absent key does.
std::optional<float> direct_number(const pdf::Dictionary& dict, std::string_view key) {
  const pdf::Primitive* value = pdf::dictionary_get(dict, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* i = value->get_if<std::int32_t>()) return static_cast<float>(*i);
  if (const auto* f = value->get_if<float>()) return *f;
  return std::nullopt;
}

std::uint32_t saturating_u32(float v) {
  if (!(v > 0)) return 0;  // negatives and NaN
  // The limit is 2^32, the first float too large for the type; converting it would be undefined.
  // Smaller values lose their fraction, so 2.9 gives 2.
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::int32_t saturating_i32(float v) {
  // NaN needs a test of its own, since both comparisons below are false for it and the cast would
  // be undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::optional<pdf::SharedBytes> shading_stream_data(const pdf::Primitive& object,
                                                    pdf::ObjectResolver& resolver) {
  const auto* ref = object.get_if<pdf::PlainRef>();
  // Refuses other kinds of object before the reader is called; a reference passes here without a
  // look at what it names.
  if (object.get_if<pdf::PdfStream>() == nullptr && ref == nullptr) return std::nullopt;
  auto stream = pdf::read_stream_plain(object, resolver);
  if (!stream) return std::nullopt;
  auto data = pdf::decode_stream_plain(*stream, resolver);
  // A null pointer becomes none here, so callers may dereference the bytes they are given.
  if (!data || !*data) return std::nullopt;
  return std::move(*data);
}

}  // namespace ofd::pdf2ofd
