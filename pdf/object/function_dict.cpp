// Function readers: the RawFunction record, exponential dictionaries and
// the stream functions (see the header for the choices made).
#include "pdf/object/function_dict.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <source_location>
#include <tuple>

#include <fmt/format.h>

#include "pdf/limits.h"
#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

// Holds the entries that several function types share. /C0, /C1, /N, /Functions and /Bounds are
// not named, so they land in `other`, where the exponential and stitching readers look for them.
// Naming one of them here would hide it from those readers.
template <>
struct RecordSpec<RawFunction> {
  using R = RawFunction;
  static constexpr std::string_view name = "RawFunction";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // /Range and /Size are optional at this stage because not every type needs them. The reader of
    // each type checks for what it requires.
    static const auto f = std::tuple{
        plain_field("FunctionType", "function_type", "u32", &R::function_type, &read_u32),
        plain_field("Domain", "domain", "Vec < f32 >", &R::domain, &read_vec_f32),
        optional_field("Range", "range", "Option < Vec < f32 > >", &R::range,
                       read_option_vec_f32),
        optional_field("Size", "size", "Option < Vec < u32 > >", &R::size, read_option_vec_u32),
        optional_field("BitsPerSample", "_bits_per_sample", "Option < u32 >", &R::bits_per_sample,
                       read_option_u32),
        defaulted_field("Order", "order", &R::order, &read_u32, 1u),
        optional_field("Encode", "encode", "Option < Vec < f32 > >", &R::encode,
                       read_option_vec_f32),
        optional_field("Decode", "decode", "Option < Vec < f32 > >", &R::decode,
                       read_option_vec_f32),
        rest_field("other", &R::other)};
    return f;
  }
};

// The entries only an exponential function has. This record is read from RawFunction::other, not
// from the original dictionary.
template <>
struct RecordSpec<Function2> {
  using R = Function2;
  static constexpr std::string_view name = "Function2";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("C0", "c0", "Option < Vec < f32 > >", &R::c0, read_option_vec_f32),
        optional_field("C1", "c1", "Option < Vec < f32 > >", &R::c1, read_option_vec_f32),
        plain_field("N", "exponent", "f32", &R::exponent, &read_f32)};
    return f;
  }
};

namespace {

// Sample widths ISO 32000-1 7.10.2 allows.
bool valid_bits_per_sample(std::uint32_t b) {
  return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 || b == 24 || b == 32;
}

// Builds a sampled function from its record and the decoded sample bytes. The order, /Size, /Range
// and the sample width are checked before the tables are built.
PdfResult<Function> read_sampled(const RawFunction& raw, SharedBytes data) {
  SampleOrder order = SampleOrder::Linear;
  if (raw.order == 3) {
    order = SampleOrder::Cubic;
  } else if (raw.order != 1) {
    return pdf_fail(PdfReadError::Other{fmt::format("Invalid interpolation order {}", raw.order)});
  }
  if (!raw.size) return pdf_fail(pdf_none_error());
  if (!raw.range) return pdf_fail(pdf_none_error());
  // A missing /BitsPerSample counts as 8. The check below keeps the width at 32 or less, so the
  // later cast to uint8_t loses nothing.
  const std::uint32_t bits = raw.bits_per_sample.value_or(8);
  if (!valid_bits_per_sample(bits)) {
    return pdf_fail(PdfReadError::Other{fmt::format("invalid BitsPerSample {}", bits)});
  }
  std::vector<float> encode;
  if (raw.encode) {
    encode = *raw.encode;
  } else {
    // Without /Encode each input covers its whole sample grid, from 0 to Size - 1: /Size [4 3]
    // gives [0 3 0 2].
    encode.reserve(raw.size->size() * 2);
    for (std::uint32_t s : *raw.size) {
      encode.push_back(0);
      // A size of 0 is handled apart because s is unsigned, and 0 - 1 would wrap to 4294967295.
      encode.push_back(s == 0 ? 0.0f : static_cast<float>(s - 1));
    }
  }
  // Without /Decode the samples are spread over /Range. This binds to a vector inside raw and
  // copies nothing.
  const std::vector<float>& decode = raw.decode ? *raw.decode : *raw.range;
  SampledFunction f;
  f.input = collect_sampled_function_inputs(raw.domain, *raw.size, encode);
  f.output = collect_sampled_function_outputs(decode, bits);
  f.range = *raw.range;
  f.data = std::move(data);
  f.order = order;
  f.bits_per_sample = static_cast<std::uint8_t>(bits);
  return Function(Function::Sampled{std::move(f)});
}

// Parses the stream's text as a calculator program. The bytes must be valid UTF-8 before they are
// viewed as text, and the program is parsed before /Range is looked for, so a syntax error is
// reported ahead of a missing /Range.
PdfResult<Function> read_calculator(const RawFunction& raw, const SharedBytes& data) {
  const std::span<const std::uint8_t> bytes(*data);
  if (const auto bad = check_utf8(bytes)) return pdf_fail(error_from_utf8(*bad));
  auto program = parse_ps_function(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!program) return pdf_fail(std::move(program.error()));
  if (!raw.range) return pdf_fail(pdf_none_error());
  return Function(Function::PostScript{std::move(*program), raw.domain, *raw.range});
}

// What one read may still spend on the functions that stitching functions
// hold: the nesting below the function being read, and the functions read
// in all (the same object named twice counts twice).
struct FunctionBudget {
  // Both members count up from 0 and are compared with their limits in read_stitching. One budget
  // is passed by reference through the whole recursion.
  unsigned depth = 0;
  std::size_t functions = 0;
};

// Declared early because the readers call each other in a circle: read_stitching reads its parts
// through this function, which can lead back to read_stitching.
PdfResult<Function> read_function_within(Primitive value, ObjectResolver& resolver,
                                         FunctionBudget& budget);

// Reads the parts of a stitching function, each of which may be any supported function, another
// stitching function included. The shape of the arrays is checked before the first part is read.
PdfResult<Function> read_stitching(const RawFunction& raw, ObjectResolver& resolver,
                                   FunctionBudget& budget) {
  if (raw.domain.size() < 2) {
    return pdf_fail(PdfReadError::Other{"stitching function needs a Domain of two numbers"});
  }
  const Primitive* listed = dictionary_get(raw.other, "Functions");
  if (listed == nullptr) return pdf_fail(PdfReadError::Other{"stitching function without /Functions"});
  auto functions = follow_reference_chain(*listed, resolver);
  if (!functions) return pdf_fail(std::move(functions.error()));
  // This points into `functions`, which must stay alive and unchanged until the loop below is
  // done.
  const auto* elements = functions->get_if<Array>();
  if (elements == nullptr) {
    return pdf_fail(PdfReadError::UnexpectedPrimitive{"Array", std::string(primitive_kind_name(*functions))});
  }
  const Primitive* bounds_value = dictionary_get(raw.other, "Bounds");
  if (bounds_value == nullptr) return pdf_fail(PdfReadError::Other{"stitching function without /Bounds"});
  auto bounds = read_vec_f32(*bounds_value, resolver);
  if (!bounds) return pdf_fail(std::move(bounds.error()));
  if (!raw.encode) return pdf_fail(PdfReadError::Other{"stitching function without /Encode"});
  std::vector<float> encode = *raw.encode;
  const std::size_t k = elements->size();
  // k functions need k - 1 inner bounds and two Encode numbers each: 3 functions take exactly 2
  // bounds and at least 6 numbers. Testing k == 0 first keeps k - 1 from wrapping.
  if (k == 0 || bounds->size() != k - 1 || encode.size() < 2 * k) {
    return pdf_fail(PdfReadError::Other{
        fmt::format("stitching function with {} functions has {} Bounds and {} Encode numbers", k,
                    bounds->size(), encode.size())});
  }
  // Tested before the level is entered, so at most kMaxFunctionNesting stitching functions are
  // open at once. This bounds the recursion, and with it the use of the call stack.
  if (budget.depth >= kMaxFunctionNesting) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "stitching functions nested deeper than {} levels (kMaxFunctionNesting)", kMaxFunctionNesting)});
  }
  Function::Stitching out;
  out.domain = {raw.domain[0], raw.domain[1]};
  out.bounds = std::move(*bounds);
  // Drops surplus numbers: with 2 functions and 6 numbers, the first 4 stay. The check above rules
  // out a short list, so this does not pad with zeros.
  encode.resize(2 * k);
  out.encode = std::move(encode);
  if (raw.range) out.range = *raw.range;
  out.functions.reserve(k);
  ++budget.depth;
  for (const Primitive& element : *elements) {
    // Depth alone does not bound the work. If each level names one object twice, the reads double
    // per level, and 10 levels come to 2 + 4 + ... + 1024 = 2046. The count is shared by all
    // branches and raised before the read, so the part over the limit is not read.
    if (++budget.functions > kMaxStitchedFunctions) {
      return pdf_fail(PdfReadError::Other{fmt::format(
          "stitching functions hold more than {} functions (kMaxStitchedFunctions)",
          kMaxStitchedFunctions)});
    }
    auto f = read_function_within(element, resolver, budget);
    if (!f) return pdf_fail(std::move(f.error()));
    out.functions.push_back(std::move(*f));
  }
  // Gives the level back, so that a sibling read next starts from the same depth. The error
  // returns above skip this, which does no harm: an error ends the whole read, and the budget with
  // it.
  --budget.depth;
  return Function(std::move(out));
}

// Builds one InterpolatedFunctionDim per output, all sharing the same input interval and exponent.
PdfResult<Function> read_exponential(const RawFunction& raw, ObjectResolver& resolver) {
  auto f2 = read_record<Function2>(Primitive(raw.other), resolver);
  if (!f2) return pdf_fail(std::move(f2.error()));
  // The number of outputs comes from the first of /Range, /C0 and /C1 that is present: /Range [0 1
  // 0 1 0 1] gives 3, and without it /C0 [0 0] gives 2. With none of them the read fails.
  std::size_t n = 0;
  if (raw.range) {
    n = raw.range->size() / 2;
  } else if (f2->c0) {
    n = f2->c0->size();
  } else if (f2->c1) {
    n = f2->c1->size();
  } else {
    return pdf_fail(PdfReadError::Other{"unknown dimensions"});
  }
  if (raw.domain.size() < 2) {
    return pdf_fail(PdfReadError::Other{"exponential function needs a Domain of two numbers"});
  }
  // Stands in for a missing /Range: the interval from -infinity to infinity excludes no finite
  // output.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> empty;
  const std::vector<float>& range = raw.range ? *raw.range : empty;
  Function::Interpolated out;
  out.dims.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    InterpolatedFunctionDim d;
    d.input_range = {raw.domain[0], raw.domain[1]};
    d.output_range = {2 * i < range.size() ? range[2 * i] : -kInf,
                      2 * i + 1 < range.size() ? range[2 * i + 1] : kInf};
    // A list shorter than n is filled up with 0 for C0 and 1 for C1. With three outputs and /C0
    // [0.2] the start values are 0.2, 0 and 0.
    d.c0 = f2->c0 && i < f2->c0->size() ? (*f2->c0)[i] : 0.0f;
    d.c1 = f2->c1 && i < f2->c1->size() ? (*f2->c1)[i] : 1.0f;
    d.exponent = f2->exponent;
    out.dims.push_back(d);
  }
  return Function(std::move(out));
}

// Handles functions given as a bare dictionary. Types 0 and 4 end in the default case here because
// their data or program is the body of a stream.
PdfResult<Function> read_function_dict_within(Dictionary dict, ObjectResolver& resolver,
                                              FunctionBudget& budget) {
  auto raw = read_raw_function_fields(std::move(dict), resolver);
  if (!raw) return pdf_fail(std::move(raw.error()));
  switch (raw->function_type) {
    case 2: return read_exponential(*raw, resolver);
    case 3: return read_stitching(*raw, resolver, budget);
    default:
      return pdf_fail(
          PdfReadError::Other{fmt::format("unsupported function type {}", raw->function_type)});
  }
}

PdfResult<Function> read_function_stream(Primitive value, ObjectResolver& resolver) {
  auto stream = read_stream_raw_function(std::move(value), resolver);
  if (!stream) return pdf_fail(std::move(stream.error()));
  // Decoded before the type is looked at, so a stream that cannot be
  // decoded reports that whatever its type.
  auto data = decode_stream(*stream, resolver);
  if (!data) return pdf_fail(std::move(data.error()));
  switch (stream->info.function_type) {
    // The sampled function keeps the bytes, so the handle is moved into it. The calculator only
    // parses them and takes the handle by const reference.
    case 0: return read_sampled(stream->info, std::move(*data));
    case 4: return read_calculator(stream->info, *data);
    default:
      return pdf_fail(PdfReadError::Other{
          fmt::format("found a function stream with type {}", stream->info.function_type)});
  }
}

// Tells the two forms of a function apart after following references. Only the dictionary form
// gets the budget, since a stream function holds no other functions.
PdfResult<Function> read_function_within(Primitive value, ObjectResolver& resolver,
                                         FunctionBudget& budget) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (auto* d = v->get_if<Dictionary>()) return read_function_dict_within(std::move(*d), resolver, budget);
  if (v->get_if<PdfStream>() != nullptr) return read_function_stream(std::move(*v), resolver);
  return pdf_fail(PdfReadError::Other{"double indirection"});
}

}  // namespace

// Takes a Dictionary already in hand and wraps it as a Primitive, the form read_record accepts.
PdfResult<RawFunction> read_raw_function_fields(Dictionary dict, ObjectResolver& resolver) {
  return read_record<RawFunction>(Primitive(std::move(dict)), resolver);
}

PdfResult<RawFunction> read_raw_function(Primitive value, ObjectResolver& resolver) {
  return read_record<RawFunction>(std::move(value), resolver);
}

PdfResult<Stream<RawFunction>> read_stream_raw_function(Primitive value,
                                                        ObjectResolver& resolver) {
  return read_stream<RawFunction, &read_raw_function>(std::move(value), resolver);
}

std::string fmt_debug_raw_function(const RawFunction& f) {
  // The labels repeat the member names of the RecordSpec table, including the leading underscore
  // of "_bits_per_sample".
  DebugNode node = DebugNode::record(
      "RawFunction", {{"function_type", debug_node(f.function_type)},
                      {"domain", debug_node(f.domain)},
                      {"range", debug_node(f.range)},
                      {"size", debug_node(f.size)},
                      {"_bits_per_sample", debug_node(f.bits_per_sample)},
                      {"order", debug_node(f.order)},
                      {"encode", debug_node(f.encode)},
                      {"decode", debug_node(f.decode)},
                      {"other", DebugNode::leaf(fmt_debug_dictionary(f.other))}});
  return render_debug(node, DebugForm::MultiLine);
}

PdfResult<Function> read_function_dict(Dictionary dict, ObjectResolver& resolver) {
  // A fresh budget for each outside call, so the limits apply to one function tree and do not add
  // up over a document. The same holds for read_function.
  FunctionBudget budget;
  return read_function_dict_within(std::move(dict), resolver, budget);
}

PdfResult<Function> read_function(Primitive value, ObjectResolver& resolver) {
  FunctionBudget budget;
  return read_function_within(std::move(value), resolver, budget);
}

// Turns each input's Domain and Encode pairs into one linear map, x * scale + offset. Domain [-1
// 1] with Encode [0 4] gives scale 4 / 2 = 2 and offset 0 - (-1 * 2) = 2, so -1 maps to 0 and 1 to
// 4.
std::vector<SampledFunctionInput> collect_sampled_function_inputs(
    std::span<const float> domain, std::span<const std::uint32_t> size,
    std::span<const float> encode) {
  // The shortest list decides the number of inputs, which keeps each index below in bounds. An odd
  // last number in domain or encode is ignored.
  const std::size_t n = std::min({domain.size() / 2, size.size(), encode.size() / 2});
  std::vector<SampledFunctionInput> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float d0 = domain[2 * k], d1 = domain[2 * k + 1];
    const float e0 = encode[2 * k], e1 = encode[2 * k + 1];
    SampledFunctionInput in;
    in.domain = {d0, d1};
    in.size = size[k];
    // Equal Domain ends: the one input value maps to E0.
    in.encode_scale = d1 == d0 ? 0.0f : (e1 - e0) / (d1 - d0);
    // With a scale of 0 this is just E0.
    in.encode_offset = e0 - d0 * in.encode_scale;
    out.push_back(in);
  }
  return out;
}

// Gives each output its lowest value and the step per sample unit. Decode [0 1] at 8 bits gives a
// step of 1 / 255, so sample 0 means 0 and sample 255 means 1.
std::vector<SampledFunctionOutput> collect_sampled_function_outputs(std::span<const float> decode,
                                                                    unsigned bits_per_sample) {
  // Computed as a double because 2^32 - 1, the largest 32-bit sample, has no exact float. Using
  // ldexp also avoids shifting a 32-bit integer by 32, which is undefined.
  const double max_sample = std::ldexp(1.0, static_cast<int>(bits_per_sample)) - 1;
  std::vector<SampledFunctionOutput> out;
  out.reserve(decode.size() / 2);
  // Testing i + 1 leaves out an unpaired last number and makes an empty list give no outputs.
  for (std::size_t i = 0; i + 1 < decode.size(); i += 2) {
    out.push_back({decode[i], static_cast<float>((decode[i + 1] - decode[i]) / max_sample)});
  }
  return out;
}

}  // namespace ofd::pdf
