// The functions of shadings: FunctionType 0, 2, 3 and 4 read into a model
// of their own and evaluated while shadings are sampled (function-based
// shadings, mesh colours, the stops sampled from type 0 and 4 functions,
// the tint transforms of shading colour spaces).
//
// The model keeps only what evaluation reads:
//   Sampled      no Encode, Decode or Order: inputs always map onto
//                [0, size - 1], samples always decode into Range, and
//                interpolation is always multilinear; the samples stay
//                packed and are read bit by bit where they are needed
//   Exponential  C0 and C1 as written (an absent one is empty: no
//                defaults), Domain (0, 1 when shorter than two numbers), N
//   Stitching    Bounds, the first k Encode pairs and the k sub-functions;
//                no Domain: the outer edges are 0 and 1
//   PostScript   the reader's parsed calculator program, Domain and Range
// A function owns its data and never changes after parsing.
//
// Parsing never reports: anything malformed gives none. Nesting is bounded
// at 16 levels below the top (depth 0) and by kMaxShadingFunctionNodes
// function objects per parse (limits.h), so a stitching function that
// names one sub-function many times at every level cannot fan out.
//
// Stream data (sampled samples, calculator programs, lookup tables, mesh
// data) goes through the stream's whole filter chain with its DecodeParms,
// as every other stream of the reader does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "pdf/core/primitive.h"
#include "pdf/function/postscript_calc.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

struct ShadingFunction;

struct SampledShadingFunction {
  std::vector<std::array<double, 2>> domain;  // one pair per input
  std::vector<std::uint32_t> size;            // 1 to 4 entries, none 0
  std::uint32_t bits_per_sample = 8;          // 1, 2, 4, 8, 16 or 32
  std::vector<std::array<float, 2>> range;    // one pair per output
  pdf::SharedBytes samples;                   // never null once parsed
  // For up to 8 bits a sample: output k of raw value r decodes to
  // decoded[k << bits_per_sample | r], the value the formula gives, made
  // when the function is read (the samples themselves stay packed).
  std::vector<float> decoded;
};

struct ExponentialShadingFunction {
  std::vector<float> c0;
  std::vector<float> c1;
  std::array<double, 2> domain{0, 1};
  double exponent = 1;
};

struct StitchingShadingFunction {
  std::vector<double> bounds;                 // k - 1 entries
  std::vector<std::array<double, 2>> encode;  // k pairs
  std::vector<ShadingFunction> functions;     // k >= 1
};

struct PostScriptShadingFunction {
  pdf::PsFunc program;
  std::vector<std::array<double, 2>> domain;  // one pair per input
  std::vector<std::array<float, 2>> range;    // one pair per output
  // The program compiled when it was read (a function is evaluated at
  // every sample of a shading, every vertex of a mesh, every colour of a
  // tint): the interpreter's results, bit for bit. Null only for
  // operations nested past what the compiler follows, which no parsed
  // program is.
  std::shared_ptr<const pdf::PsProgram> compiled;
};

struct ShadingFunction {
  std::variant<SampledShadingFunction, ExponentialShadingFunction, StitchingShadingFunction,
               PostScriptShadingFunction>
      value;
};

// What one parse may still read: function objects left (the colour-space
// parser shares one budget with the functions it reads).
struct ShadingParseBudget {
  std::size_t nodes_left = kMaxShadingFunctionNodes;
  // False once spent; counts one object otherwise.
  bool take() {
    if (nodes_left == 0) return false;
    --nodes_left;
    return true;
  }
};

// A function dictionary, a function stream, or a reference to either;
// none when it does not read (see the header note). `depth` is 0 at the top.
std::optional<ShadingFunction> parse_pdf_function(const pdf::Primitive& object,
                                                  pdf::ObjectResolver& resolver, std::uint8_t depth);
std::optional<ShadingFunction> parse_pdf_function(const pdf::Primitive& object,
                                                  pdf::ObjectResolver& resolver, std::uint8_t depth,
                                                  ShadingParseBudget& budget);

// The outputs at `inputs`, or none where the function cannot be evaluated
// there (an input count or data length that does not fit, a calculator
// error, a stitching piece without an encode pair).
//   Exponential  x is the first input (0 without one), clamped into the
//                domain and normalised to [0, 1] before the exponent; a
//                reversed, empty or non-finite domain gives C0 padded
//                with zeros; always present
//   Stitching    a value equal to a bound goes to the piece on its right;
//                nothing clamps x to a domain, so values past the last
//                bound are encoded beyond that piece's pair
//   PostScript   inputs clamped into their domain pairs, non-finite
//                outputs 0, finite ones clamped into their range pairs
//   Sampled      multilinear between the grid points; results not clamped
std::optional<std::vector<float>> eval_shading_function(const ShadingFunction& function,
                                                        std::span<const double> inputs);
// The same into a buffer the caller keeps (false for none; `out` is then
// unspecified).
bool eval_shading_function_into(const ShadingFunction& function, std::span<const double> inputs,
                                std::vector<float>& out);

// What one evaluation may cost at most, in the calculator's units (one
// plain instruction; pdf::PsProgram::cost): the program's cost and its
// inputs and outputs for a calculator function, the power and the outputs
// for an exponential one, the bounds searched and the dearest piece for a
// stitching one, the corners and their samples for a sampled one, each
// with a fixed charge for the call. The page's budget of shading work
// charges it per evaluation (limits.h).
std::uint64_t shading_function_cost(const ShadingFunction& function);

// eval_shading_function for the many points of one sampling: the same
// outputs, written into a buffer the caller keeps, and a calculator
// program run on a stack kept from one point to the next, so that a point
// allocates nothing and a failing program formats no message; a straight
// program of two inputs also runs on a whole row of points at once
// (pdf::PsLanes). One thread; copies may go to other threads.
class ShadingFunctionEvaluator {
 public:
  explicit ShadingFunctionEvaluator(const ShadingFunction& function);
  // The outputs at `inputs` into `out`; false where eval_shading_function
  // gives none (`out` is then unspecified).
  bool eval(std::span<const double> inputs, std::vector<float>& out);
  // True for a straight calculator program of two inputs that leaves as
  // many values as it has range pairs: eval_row runs it on many points at
  // once.
  bool evaluates_rows() const { return lanes_ != nullptr; }
  // Outputs of one point of eval_row (its range pairs).
  std::size_t row_outputs() const { return row_outputs_; }
  // When evaluates_rows(): eval at (xs[k], y) for every k. `ok[k]` says
  // whether the point has outputs, which are out[k * n] to
  // out[k * n + n - 1], n being row_outputs(): the outputs eval gives
  // there, bit for bit.
  void eval_row(std::span<const double> xs, double y, std::vector<float>& out,
                std::vector<std::uint8_t>& ok);
  // True when an evaluation at two inputs (x, y) is known to give the same
  // result, outputs or failure, whatever y: exponential and stitching
  // functions read the first input only, a sampled function of another
  // dimension refuses two inputs, and a calculator program may be seen to
  // leave y out of everything it returns (see ps_input_dependence). So
  // results may be kept by x.
  bool ignores_second_input() const { return ignores_second_; }

 private:
  const ShadingFunction& function_;
  bool ignores_second_ = false;
  const pdf::PsProgram* program_ = nullptr;
  std::vector<float> stack_;
  // The lane form for two inputs, shared by the copies.
  std::shared_ptr<const pdf::PsLanes> lanes_;
  std::size_t row_outputs_ = 0;
  pdf::PsLanes::Scratch scratch_;
  std::vector<float> lane_in_[2];
  std::vector<float> lane_out_;
  std::vector<std::uint8_t> lane_failed_;
};

// The inputs that a calculator program's outputs and its failing depend
// on, one bit per input (bit i for the i-th input, the deepest first), as
// found by running the program on what is known of each value: which
// inputs it was made from, and its number when it is a constant. A bit
// left clear is certain: that input never changes the result. A program
// the walk cannot follow (a conditional, a count that is not a constant,
// a stack too shallow for an operator) gives every bit.
std::uint32_t ps_input_dependence(std::span<const pdf::PostScriptOp> ops, std::size_t inputs);

// The numbers of an array in order: an Integer through single precision, a
// Number widened; other elements are skipped, so the result may be shorter
// than the array.
std::vector<double> lenient_numbers(const pdf::Array& array);

// The numbers of the array under `key` (taken as written: a reference is
// not followed); empty when absent or not an array.
std::vector<double> optional_number_list(const pdf::Dictionary& dict, std::string_view key);

// A direct Integer or Number under `key`, as a 32-bit float.
std::optional<float> direct_number(const pdf::Dictionary& dict, std::string_view key);

// A single-precision number truncated toward zero and saturated: unsigned
// (negatives and NaN 0), or signed (NaN 0).
std::uint32_t saturating_u32(float v);
std::int32_t saturating_i32(float v);

// The decoded data of a stream object (a reference is followed): every
// filter of its chain applied with its DecodeParms. None for anything that
// is no stream, or when a filter fails.
std::optional<pdf::SharedBytes> shading_stream_data(const pdf::Primitive& object,
                                                    pdf::ObjectResolver& resolver);

}  // namespace ofd::pdf2ofd
