// Function readers: sampled, calculator, exponential and stitching
// functions read from their objects, the numbers they derive, their
// refusals (silent ones: nothing goes to standard error), and the debug
// rendering of the raw record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf/object/function_dict.h"
#include "pdf/tests/fake_resolver.h"

namespace ofd::pdf::function_dict_test {
namespace {

using testing::FakeResolver;
using testing::pdf_value;

// "N 0 obj << dict /Length n >> stream\n<data>\nendstream endobj".
std::string stream_object(int id, std::string_view dict, std::string_view data) {
  // Length is taken from the data itself, so samples may hold zero bytes. The result ends in a
  // newline, which lets several objects be joined into one text.
  return std::to_string(id) + " 0 obj << " + std::string(dict) +
         " /Length " + std::to_string(data.size()) + " >> stream\n" + std::string(data) +
         "\nendstream endobj\n";
}

PdfResult<Function> read_object_1(std::string text) {
  FakeResolver resolver(std::move(text));
  // The resolver dies when this function returns, so the Function must own whatever it needs,
  // including its samples.
  return read_function(Primitive(PlainRef{1, 0}), resolver);
}

const SampledFunction& sampled(const PdfResult<Function>& f) {
  // The read must have succeeded and given a sampled function: std::get throws for another kind.
  // The reference points into f and is valid only as long as f is.
  return std::get<Function::Sampled>(f->value()).func;
}

struct RefusalCase {
  const char* what;
  std::string objects;  // object 1 is the function
  // Only the start of the message is compared, since some messages go on with a source position.
  const char* error;
};

TEST(ReadFunction, Refusals) {
  // Several rows have more than one defect and so fix the order of the checks. The calculator text
  // with the byte 0xff also lacks a Range, yet the encoding error is the one reported, so the text
  // is decoded before Range is required. Its index 2 counts from the start of the stream data: a
  // brace, a space, then the bad byte.
  const RefusalCase cases[] = {
      {"Order 2", stream_object(1, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /Order 2", "ab"),
       "Invalid interpolation order 2"},
      {"Order is checked before Size", stream_object(1, "/FunctionType 0 /Order 5", ""),
       "Invalid interpolation order 5"},
      {"sampled without Size", stream_object(1, "/FunctionType 0 /Range [0 1]", ""),
       "NoneError at pdf/object/function_dict.cpp:"},
      {"sampled without Range", stream_object(1, "/FunctionType 0 /Size [2]", ""),
       "NoneError at pdf/object/function_dict.cpp:"},
      {"an odd sample width", stream_object(1, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "ab"),
       "invalid BitsPerSample 3"},
      {"a type 2 stream", stream_object(1, "/FunctionType 2 /Domain [0 1] /N 1", ""),
       "found a function stream with type 2"},
      {"calculator without Range", stream_object(1, "/FunctionType 4 /Domain [0 1]", "{ dup }"),
       "NoneError at pdf/object/function_dict.cpp:"},
      {"calculator text not UTF-8", stream_object(1, "/FunctionType 4 /Domain [0 1]", "{ \xff }"),
       "Invalid encoding, caused by\n  invalid utf-8 sequence of 1 bytes from index 2"},
      {"an integer", "1 0 obj 5 endobj", "double indirection"},
      {"a reference chain ending in itself", "1 0 obj 2 0 R endobj 2 0 obj 1 0 R endobj",
       "reference chain longer than 32 hops (kMaxReferenceChain)"},
      {"a missing object", "", "Tried to dereference non-existing object nr 1."},
      {"exponential without dimensions", "1 0 obj << /FunctionType 2 /Domain [0 1] /N 1 >> endobj",
       "unknown dimensions"},
      // One Domain number cannot bound the input: refused, never read past.
      {"exponential with one Domain number",
       "1 0 obj << /FunctionType 2 /Domain [0] /C0 [0] /N 1 >> endobj",
       "exponential function needs a Domain of two numbers"},
      {"exponential without N", "1 0 obj << /FunctionType 2 /Domain [0 1] /C0 [0] >> endobj",
       "Field /exponent is missing in dictionary for type Function2."},
      {"negative FunctionType", "1 0 obj << /FunctionType -1 >> endobj",
       "Can't parse field function_type of struct u32, caused by\n  negative integer"},
      {"Order not an integer", "1 0 obj << /FunctionType 2 /Order /X >> endobj",
       "Can't parse field order of struct RawFunction, caused by\n  Expected primitive Integer, found primitive Name instead."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = read_object_1(c.objects);
    ASSERT_FALSE(f);
    EXPECT_TRUE(fmt_pdf_read_error(f.error()).starts_with(c.error))
        << fmt_pdf_read_error(f.error());
  }
  FakeResolver freed;
  freed.mark_free(1);
  // A freed object has its own error kind, distinct from the message for an object that does not
  // exist.
  EXPECT_TRUE(read_function(Primitive(PlainRef{1, 0}), freed).error().is<PdfReadError::FreeObject>());
}

struct InputCase {
  const char* what;
  const char* entries;  // Domain, Size and Encode
  // The last two numbers of each entry are the encode offset and scale, so position = offset + x *
  // scale.
  std::vector<SampledFunctionInput> inputs;
};

TEST(ReadFunction, SampledInputs) {
  // Scale is (E1 - E0) / (D1 - D0) and offset is E0 - D0 * scale. For Domain [1 3] onto [0 4] that
  // is 4 / 2 = 2 and 0 - 1 * 2 = -2. The shortest-list row has two whole Domain pairs, three sizes
  // and three Encode pairs, so two inputs remain. Size 0 must not take size - 1 as its default
  // upper end.
  const InputCase cases[] = {
      {"default Encode over Size 4 x 4", "/Domain [0 1 0 1] /Size [4 4]",
       {{{0, 1}, 4, 0, 3}, {{0, 1}, 4, 0, 3}}},
      {"Domain [0 2] onto Encode [0 4]", "/Domain [0 2] /Size [5] /Encode [0 4]",
       {{{0, 2}, 5, 0, 2}}},
      {"Domain [1 3] onto Encode [0 4]", "/Domain [1 3] /Size [5] /Encode [0 4]",
       {{{1, 3}, 5, -2, 2}}},
      {"Encode [4 0] reverses", "/Domain [0 1] /Size [5] /Encode [4 0]", {{{0, 1}, 5, 4, -4}}},
      {"the walk stops at the shortest list", "/Domain [0 1 0 1 0] /Size [2 2 2] /Encode [0 1 0 1 0 1]",
       {{{0, 1}, 2, 0, 1}, {{0, 1}, 2, 0, 1}}},
      // Equal Domain ends map the one input value to E0 (no division).
      {"equal Domain ends", "/Domain [0.5 0.5] /Size [3] /Encode [1 2]", {{{0.5, 0.5}, 3, 1, 0}}},
      {"Size 0 gets Encode 0 0", "/Domain [0 1] /Size [0]", {{{0, 1}, 0, 0, 0}}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream holds two bytes whatever Size says, even for a 4 x 4 grid: short data is not a
    // reading error.
    auto f = read_object_1(
        stream_object(1, std::string("/FunctionType 0 /Range [0 1] ") + c.entries, "\x10\x20"));
    ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
    EXPECT_EQ(sampled(f).input, c.inputs);
  }
}

TEST(ReadFunction, SampledOutputsOrderAndSharedData) {
  // Two grid points with three outputs each use the six bytes. Order 3 is accepted when reading,
  // although applying a cubic function is refused.
  auto f = read_object_1(stream_object(
      1, "/FunctionType 0 /Domain [0 1] /Size [2] /Range [0 1 0 1 0 1] /Order 3", "abcdef"));
  ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
  EXPECT_EQ(sampled(f).order, SampleOrder::Cubic);
  // The three Range pairs decide the output count. Decode is absent, so each output takes its
  // Range pair [0 1], which gives offset 0 and scale 1/255.
  ASSERT_EQ(sampled(f).output.size(), 3u);
  for (const SampledFunctionOutput& o : sampled(f).output) {
    EXPECT_EQ(o.offset, 0.0f);
    EXPECT_FLOAT_EQ(o.scale, 1.0f / 255);
  }
  EXPECT_EQ(*sampled(f).data, (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

// Every sample width maps its whole range onto the Decode pair: the last
// sample of a two-sample table is the maximum and gives 1.0 at input 1;
// halfway gives the mean of the two samples.
struct WidthCase {
  unsigned bits;
  // Samples are packed from the highest bit down: 0x40 starts with the bits 0 and 1, and 0x30 with
  // the pairs 00 and 11.
  std::string data;  // two samples, packed
  float at_half;
};

TEST(ReadFunction, SampleWidthsScaleByTheirOwnMaximum) {
  // Strings that start with a zero byte are built with an explicit length, because the conversion
  // from a plain literal would stop at that byte and leave no samples.
  const WidthCase cases[] = {
      {1, "\x40", 0.5f},           // 0, 1
      {2, "\x30", 0.5f},           // 0, 3
      {4, "\x0f", 0.5f},           // 0, 15
      {8, std::string("\x00\xff", 2), 0.5f},
      {12, std::string("\x00\x0f\xff", 3), 0.5f},
      {16, std::string("\x00\x00\xff\xff", 4), 0.5f},
      {32, std::string("\x00\x00\x00\x00\xff\xff\xff\xff", 8), 0.5f},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.bits);
    auto f = read_object_1(stream_object(
        1,
        "/FunctionType 0 /Domain [0 1] /Size [2] /Range [0 1] /BitsPerSample " +
            std::to_string(c.bits),
        c.data));
    ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
    float out = -1;
    const float zero = 0, one = 1, half = 0.5f;
    ASSERT_TRUE(function_apply(*f, std::span(&zero, 1), std::span(&out, 1)));
    EXPECT_FLOAT_EQ(out, 0.0f);
    // This is where a wrong divisor shows: the 4-bit maximum 15 divided by 255 would give about
    // 0.06 instead of 1.
    ASSERT_TRUE(function_apply(*f, std::span(&one, 1), std::span(&out, 1)));
    EXPECT_FLOAT_EQ(out, 1.0f);
    ASSERT_TRUE(function_apply(*f, std::span(&half, 1), std::span(&out, 1)));
    EXPECT_FLOAT_EQ(out, c.at_half);
  }
}

TEST(ReadFunction, Calculator) {
  // The program turns one input into two values, which matches the two Range pairs.
  auto f = read_object_1(
      stream_object(1, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1]", "{ dup }"));
  ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
  const float in = 0.25f;
  float out[2] = {};
  ASSERT_TRUE(function_apply(*f, std::span(&in, 1), out));
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], 0.25f);
}

struct ExponentialCase {
  const char* what;
  const char* dict;
  // Each entry lists the domain, range, C0, C1 and exponent of one output.
  std::vector<InterpolatedFunctionDim> dims;
};

TEST(ReadFunction, ExponentialDictionaries) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // These rows fix the defaults and the output count. A missing C1 counts as 1, a missing C0 as 0
  // and a missing Range as unbounded. Range, when present, sets the count even against a longer
  // C0: two pairs with three C0 numbers give two outputs. Without it the length of C0 decides.
  const ExponentialCase cases[] = {
      {"C0 alone", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >>",
       {{{0, 1}, {-inf, inf}, 0, 1, 1}}},
      {"three outputs from C0 and C1", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 1 0] /N 2 >>",
       {{{0, 1}, {-inf, inf}, 1, 0, 2}, {{0, 1}, {-inf, inf}, 0, 1, 2},
        {{0, 1}, {-inf, inf}, 0, 0, 2}}},
      {"Range decides the count", "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0 0 0] /N 1 >>",
       {{{0, 1}, {0, 1}, 0, 1, 1}, {{0, 1}, {0, 1}, 0, 1, 1}}},
      {"an odd Range number is ignored", "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0] /N 1 >>",
       {{{0, 1}, {0, 1}, 0, 1, 1}}},
  };
  for (const ExponentialCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeResolver resolver;
    // The dictionary is passed directly, not by reference, so the resolver needs no objects.
    auto f = read_function(pdf_value(c.dict), resolver);
    ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
    EXPECT_EQ(std::get<Function::Interpolated>(f->value()).dims, c.dims);
  }
}

TEST(ReadFunction, Stitching) {
  // Pieces by reference and inline, a sampled stream among them; Encode
  // numbers past 2k are dropped.
  auto f = read_object_1(
      "1 0 obj << /FunctionType 3 /Domain [0 2] /Range [0 1] /Bounds [1] /Encode [1 0 0 1 9 9] "
      "/Functions [2 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >> endobj\n" +
      stream_object(2, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2]", std::string("\x00\xff", 2)));
  ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
  const auto& s = std::get<Function::Stitching>(f->value());
  EXPECT_EQ(s.domain, (std::array<float, 2>{0, 2}));
  EXPECT_EQ(s.bounds, std::vector<float>{1});
  // Two pieces use four Encode numbers, so the two nines are gone from the result.
  EXPECT_EQ(s.encode, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(s.range, (std::vector<float>{0, 1}));
  ASSERT_EQ(s.functions.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Function::Sampled>(s.functions[0].value()));
  EXPECT_TRUE(std::holds_alternative<Function::Interpolated>(s.functions[1].value()));
  std::vector<float> out(1);
  // Bounds [1] puts 0.25 in the first piece, spanning [0 1]. Encode 1, 0 turns it into 0.75, and
  // the samples 0 and 255 give that value back.
  ASSERT_TRUE(function_apply(*f, std::vector<float>{0.25f}, out).has_value());
  EXPECT_FLOAT_EQ(out[0], 0.75f) << "the first piece reads its samples backwards";
}

// A stitching dictionary of one piece that is `inner`.
std::string stitch(const std::string& inner) {
  // One piece needs an empty Bounds and a single Encode pair, so the counts are valid and a
  // refusal must come from `inner`.
  return "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" + inner + "] >>";
}

TEST(ReadFunction, StitchingRefusals) {
  const std::string line = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >>";
  // Objects 1 to n, each stitching the next; object n + 1 is the line.
  auto chain = [&](int n) {
    std::string objects;
    for (int id = 1; id <= n; ++id) objects += fmt::format("{} 0 obj {} endobj\n", id, stitch(fmt::format("{} 0 R", id + 1)));
    // The closing exponential object ends the chain, so chain(n) has exactly n stitching levels
    // above a readable function.
    return objects + fmt::format("{} 0 obj {} endobj\n", n + 1, line);
  };
  // Object 2 names object 3 sixty-four times, object 3 names object 4 so,
  // and so on: 64^3 reads were it not for the budget.
  std::string fan_out;
  // Only three stitching levels are used, well below the nesting limit, so the total number of
  // functions has to stop the 262144 reads.
  for (int id = 2; id <= 4; ++id) {
    std::string refs;
    for (int i = 0; i < 64; ++i) refs += fmt::format(" {} 0 R", id + 1);
    std::string bounds;
    // 64 pieces need 63 bounds, in rising order from 1/64 to 63/64, and below 64 Encode pairs.
    // With wrong counts the object would be refused before the budget is reached.
    for (int i = 1; i < 64; ++i) bounds += fmt::format(" {}", i / 64.0);
    std::string encode;
    for (int i = 0; i < 64; ++i) encode += " 0 1";
    // Each object refers to the one numbered after it, so object 4 points at object 5, the plain
    // exponential added after the loop.
    fan_out += fmt::format("{} 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [{}] /Encode [{}] "
                           "/Functions [{}] >> endobj\n", id, bounds, encode, refs);
  }
  fan_out += "5 0 obj " + line + " endobj\n";
  // Count errors report what was found, as in 1 function with 1 Bounds and 2 Encode numbers. An
  // empty Functions array is refused even though its other lists are empty too. A piece that
  // refers to itself is stopped by the nesting limit, so a cycle ends with the same message as a
  // chain that is too deep.
  const RefusalCase cases[] = {
      {"no Functions", "1 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >> endobj",
       "stitching function without /Functions"},
      {"Functions not an array",
       "1 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions 5 >> endobj",
       "Expected primitive Array, found primitive Integer instead."},
      {"no Functions listed",
       "1 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] /Functions [] >> endobj",
       "stitching function with 0 functions has 0 Bounds and 0 Encode numbers"},
      {"one Bounds number too many",
       "1 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [" + line +
           "] >> endobj",
       "stitching function with 1 functions has 1 Bounds and 2 Encode numbers"},
      {"Encode short of a pair",
       "1 0 obj << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0] /Functions [" + line + "] >> endobj",
       "stitching function with 1 functions has 0 Bounds and 1 Encode numbers"},
      {"no Domain",
       "1 0 obj << /FunctionType 3 /Bounds [] /Encode [0 1] /Functions [" + line + "] >> endobj",
       "stitching function needs a Domain of two numbers"},
      {"no Bounds", "1 0 obj << /FunctionType 3 /Domain [0 1] /Encode [0 1] /Functions [" + line + "] >> endobj",
       "stitching function without /Bounds"},
      {"a piece of a type not read",
       "1 0 obj " + stitch("<< /FunctionType 5 >>") + " endobj", "unsupported function type 5"},
      {"a piece that is itself", "1 0 obj " + stitch("1 0 R") + " endobj",
       "stitching functions nested deeper than 16 levels (kMaxFunctionNesting)"},
      {"seventeen stitching levels", chain(17),
       "stitching functions nested deeper than 16 levels (kMaxFunctionNesting)"},
      {"a fan of references", "1 0 obj 2 0 R endobj\n" + fan_out,
       "stitching functions hold more than 4096 functions (kMaxStitchedFunctions)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = read_object_1(c.objects);
    ASSERT_FALSE(f);
    EXPECT_TRUE(fmt_pdf_read_error(f.error()).starts_with(c.error))
        << fmt_pdf_read_error(f.error());
  }
  // Together with the refused chain of 17 this fixes the limit: level 16 is still read.
  EXPECT_TRUE(read_object_1(chain(16))) << "sixteen stitching levels read";
}

TEST(ReadFunction, TypesNotReadAreRefusedWithoutWritingToStandardError) {
  // Types 0 and 4 are read from streams only. As plain dictionaries they have no samples or
  // program text, so they get the same refusal as an unknown type.
  const char* const dicts[] = {
      "<< /FunctionType 5 /Domain [0 1] >>",
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>",  // a sampled one needs data
      "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
  };
  for (const char* dict : dicts) {
    SCOPED_TRACE(dict);
    FakeResolver resolver;
    ::testing::internal::CaptureStderr();
    auto f = read_function(pdf_value(dict), resolver);
    // Fetching the text also ends the capture. It has to come before the ASSERT below, which
    // leaves the test on failure and would keep standard error captured.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(f);
    EXPECT_TRUE(fmt_pdf_read_error(f.error()).starts_with("unsupported function type "))
        << fmt_pdf_read_error(f.error());
  }
}

TEST(ReadFunction, RawRecordDebugRendering) {
  FakeResolver resolver;
  // The raw reader does not check the stitching counts, so an empty Functions list passes here
  // though read_function refuses it. Functions and Bounds are not fields of the record and stay in
  // `other`.
  auto raw = read_raw_function(
      pdf_value("<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [0 1] >>"),
      resolver);
  ASSERT_TRUE(raw) << fmt_pdf_read_error(raw.error());
  // The rendering has no final newline, so one is added to match the literal. Order was not given
  // and shows its default 1, while the other absent fields show None.
  EXPECT_EQ(fmt_debug_raw_function(*raw) + "\n",
            "RawFunction {\n"
            "    function_type: 3,\n"
            "    domain: [\n"
            "        0.0,\n"
            "        1.0,\n"
            "    ],\n"
            "    range: None,\n"
            "    size: None,\n"
            "    _bits_per_sample: None,\n"
            "    order: 1,\n"
            "    encode: Some(\n"
            "        [\n"
            "            0.0,\n"
            "            1.0,\n"
            "        ],\n"
            "    ),\n"
            "    decode: None,\n"
            "    other: {\n"
            "    /Functions: []\n"
            "    /Bounds: []\n"
            "    },\n"
            "}\n");
}

}  // namespace
}  // namespace ofd::pdf::function_dict_test
