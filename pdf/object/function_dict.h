// PDF functions read from the file (ISO 32000-1 7.10): the dictionary of a
// function stream (RawFunction), exponential function dictionaries, and
// read_function, which turns any function object into the evaluable
// Function of pdf/function/function.h.
//
//   stream, FunctionType 0   sampled: Size and Range required, Order 1
//                            (linear) or 3 (cubic), BitsPerSample one of
//                            1 2 4 8 12 16 24 32 (8 when absent); Encode
//                            defaults to 0, Size - 1 per input, Decode to
//                            Range; the decoded data is shared, not copied;
//   stream, FunctionType 4   calculator: UTF-8 program text, Range required;
//   dictionary, type 2       exponential (Function2: C0, C1, N);
//   dictionary, type 3       stitching: Domain (two numbers), Functions (an
//                            array of k >= 1 function objects, each read by
//                            these rules), Bounds (k - 1 numbers) and Encode
//                            (at least 2k numbers, the first 2k kept), all
//                            required; Range optional. Stitching inside
//                            stitching stops at kMaxFunctionNesting levels
//                            and one read takes at most
//                            kMaxStitchedFunctions functions in all, each
//                            named in its refusal;
//   dictionary, other type   refused ("unsupported function type {}"),
//                            silently: the caller decides what a function
//                            it cannot have means.
//
// Choices where the format leaves a sampled or exponential function
// undefined:
//   - an output's scale is (Decode1 - Decode0) / (2^BitsPerSample - 1), so
//     every sample width maps its full range onto the Decode pair;
//   - a Domain pair with equal ends maps its one value to Encode0 (scale
//     0, offset E0) instead of dividing by zero;
//   - Size 0 gets the default Encode pair (0, 0);
//   - an exponential dictionary with fewer than two Domain numbers is
//     refused ("exponential function needs a Domain of two numbers").
// A chain of references to the function is followed for at most
// kMaxReferenceChain hops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/function/function.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

// The entries every function dictionary shares ("RawFunction").
struct RawFunction {
  std::uint32_t function_type = 0;                // FunctionType, required
  std::vector<float> domain;                      // Domain, empty when absent
  std::optional<std::vector<float>> range;        // Range
  std::optional<std::vector<std::uint32_t>> size;  // Size
  std::optional<std::uint32_t> bits_per_sample;   // BitsPerSample
  std::uint32_t order = 1;                        // Order
  std::optional<std::vector<float>> encode;       // Encode
  std::optional<std::vector<float>> decode;       // Decode
  Dictionary other;  // the type-specific entries (C0, C1, N, Functions, ...)
};

// The entries of an exponential function ("Function2").
struct Function2 {
  std::optional<std::vector<float>> c0;  // C0
  std::optional<std::vector<float>> c1;  // C1
  float exponent = 1;                    // N, required
};

PdfResult<RawFunction> read_raw_function(Primitive value, ObjectResolver& resolver);
PdfResult<RawFunction> read_raw_function_fields(Dictionary dict, ObjectResolver& resolver);
PdfResult<Stream<RawFunction>> read_stream_raw_function(Primitive value, ObjectResolver& resolver);

// A function given as a dictionary: types 2 and 3 (see the header note);
// an exponential function's output count is floor(Range / 2), else the length of C0, else
// of C1, else Other "unknown dimensions".
PdfResult<Function> read_function_dict(Dictionary dict, ObjectResolver& resolver);

// Any function object: a reference chain, a dictionary or a stream. Other
// kinds fail with Other "double indirection".
PdfResult<Function> read_function(Primitive value, ObjectResolver& resolver);

// The multi-line structured rendering of the record, for diagnostics:
// "RawFunction {", one field per line, "}".
std::string fmt_debug_raw_function(const RawFunction& f);

// One input record per step of the walk over Domain pairs, Size entries and
// Encode pairs, as long as the shortest lasts (odd last numbers ignored).
std::vector<SampledFunctionInput> collect_sampled_function_inputs(
    std::span<const float> domain, std::span<const std::uint32_t> size,
    std::span<const float> encode);
// One (offset, scale) per Decode pair for samples of `bits_per_sample` bits.
std::vector<SampledFunctionOutput> collect_sampled_function_outputs(std::span<const float> decode,
                                                                    unsigned bits_per_sample);

}  // namespace ofd::pdf
