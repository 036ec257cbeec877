// function_apply: exponential and sampled functions (values, clipping, the
// grid edges) and their dimension checks; calculator functions pass through;
// stitching functions choose their piece, encode into it and clip.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pdf/function/function.h"

namespace ofd::pdf::function_apply_test {
namespace {

const float kInf = std::numeric_limits<float>::infinity();

// Each dim computes one output from the same single input, so the length of dims is the output
// count that function_apply demands.
Function exponential(std::vector<InterpolatedFunctionDim> dims) {
  return Function::Interpolated{std::move(dims)};
}

// The infinite default range leaves results unclipped, so a case that passes no range checks the
// bare formula.
InterpolatedFunctionDim dim(float c0, float c1, float n,
                            std::array<float, 2> range = {-kInf, kInf}) {
  return InterpolatedFunctionDim{{0, 1}, range, c0, c1, n};
}

TEST(ExponentialFunction, Values) {
  struct Case {
    const char* name;
    InterpolatedFunctionDim d;
    float x;
    float expected;
  };
  // Each result is C0 + x^N * (C1 - C0), as in 2 + 0.25 * (4 - 2) = 2.5. The clipping rows fix the
  // order of the bounds: with the range {0.8, 0.2} the value 0.5 is first lowered to 0.2, then
  // raised to 0.8. The input -1 must become 0 before the power, since the square root of -1 is NaN
  // and a NaN result would come out as the maximum 1, not 0.
  const Case cases[] = {
      {"square_half", dim(0, 1, 2), 0.5f, 0.25f},
      {"linear", dim(2, 4, 1), 0.25f, 2.5f},
      {"falling", dim(1, 0, 1), 0.75f, 0.25f},
      {"clipped_to_range", dim(0, 3, 1, {0, 1}), 1, 1},
      {"raised_to_range", dim(-2, 0, 1, {0, 1}), 0, 0},
      {"reversed_range_gives_minimum", dim(0, 1, 1, {0.8f, 0.2f}), 0.5f, 0.8f},
      {"negative_input_clipped_before_power", dim(0, 1, 0.5f, {0, 1}), -1, 0},
      {"nan_result_gives_maximum", dim(std::numeric_limits<float>::quiet_NaN(), 1, 1, {0, 1}), 0.5f,
       1},
      {"input_clipped_to_domain", dim(0, 1, 1), 2, 1},
  };
  for (const Case& c : cases) {
    // The start value -99 matches no expected result, so an output left unwritten fails the
    // comparison.
    float out = -99;
    ASSERT_TRUE(function_apply(exponential({c.d}), std::vector<float>{c.x}, {&out, 1}).has_value())
        << c.name;
    EXPECT_FLOAT_EQ(out, c.expected) << c.name;
  }
  // The result falls from C0 to C1 and stays within [0 1].
  float previous = 2;
  // The step 0.125 is exact in binary, so the loop reaches x = 1 without rounding error and tests
  // both ends of the curve 1 - x^2.
  for (float x = 0; x <= 1.0f; x += 0.125f) {
    float out = 0;
    ASSERT_TRUE(
        function_apply(exponential({dim(1, 0, 2, {0, 1})}), std::vector<float>{x}, {&out, 1})
            .has_value());
    EXPECT_LE(out, previous);
    EXPECT_GE(out, 0);
    EXPECT_LE(out, 1);
    previous = out;
  }
}

TEST(ExponentialFunction, Failures) {
  std::vector<float> three(3);
  const Function two_dims = exponential({dim(0, 1, 1), dim(1, 0, 1)});
  // The output span must match the number of dims exactly; a longer one is refused, not partly
  // filled.
  EXPECT_EQ(function_apply(two_dims, std::vector<float>{0.5f}, three).error(),
            PdfReadError(PdfReadError::Other{"incorrect output length: expected 2, found 3."}));
  std::vector<float> two(2);
  EXPECT_EQ(function_apply(two_dims, {}, two).error(),
            PdfReadError(PdfReadError::Other{"exponential function without input"}));
  // Further inputs are ignored.
  ASSERT_TRUE(function_apply(two_dims, std::vector<float>{0.25f, 9, 9}, two).has_value());
  // Both outputs come from the first input, 0.25: the rising dim gives 0.25 and the falling one 1
  // - 0.25. The two nines have no effect.
  EXPECT_FLOAT_EQ(two[0], 0.25f);
  EXPECT_FLOAT_EQ(two[1], 0.75f);
}

// A sampled function as the reader builds it from Domain, Encode, Decode.
struct SampledSpec {
  // One grid size per input; the number of entries decides how many inputs the function takes.
  std::vector<std::uint32_t> sizes;
  // One byte per sample. The first input varies fastest, and the outputs of one grid point lie
  // next to each other.
  std::vector<std::uint8_t> samples;
  std::size_t outputs = 1;
  std::array<float, 2> domain = {0, 1};
  std::array<float, 2> encode{};  // {0, 0}: the default 0 .. size - 1
  std::array<float, 2> decode = {0, 1};
};

Function sampled(const SampledSpec& s, SampleOrder order = SampleOrder::Linear) {
  SampledFunction f;
  for (std::uint32_t size : s.sizes) {
    // Only the second Encode number is tested, so a pair that ends in 0, such as {1, 0}, is
    // replaced by the default as well. Every input shares the same Encode and Domain.
    const std::array<float, 2> e =
        s.encode[1] != 0 ? s.encode : std::array<float, 2>{0, static_cast<float>(size - 1)};
    SampledFunctionInput in;
    in.domain = s.domain;
    in.size = size;
    // Encoding is stored as a line, position = offset + x * scale. Domain [0 2] onto Encode [0 1]
    // gives scale 0.5 and offset 0, so x = 1 lands at 0.5. The Domain ends must differ here,
    // because their distance is the divisor.
    in.encode_scale = (e[1] - e[0]) / (s.domain[1] - s.domain[0]);
    in.encode_offset = e[0] - s.domain[0] * in.encode_scale;
    f.input.push_back(in);
  }
  for (std::size_t i = 0; i < s.outputs; ++i) {
    // An output is offset + sample * scale. Dividing by 255 makes the largest byte reach the upper
    // Decode number.
    f.output.push_back({s.decode[0], (s.decode[1] - s.decode[0]) / 255.0f});
    // Each output needs its two numbers here, because function_apply compares twice the output
    // count with the length of range.
    f.range.insert(f.range.end(), {0, 1});
  }
  // The samples sit behind a shared pointer to const data, so copies of the function share one
  // table.
  f.data = std::make_shared<const std::vector<std::uint8_t>>(s.samples);
  f.order = order;
  return Function::Sampled{std::move(f)};
}

// A failed call is reported but does not stop the test. The vector still has n elements, so
// callers can index the result after a failure and then see -99.
std::vector<float> eval(const Function& f, std::vector<float> in, std::size_t n) {
  std::vector<float> out(n, -99);
  const PdfResult<void> r = function_apply(f, in, out);
  EXPECT_TRUE(r.has_value()) << (r ? "" : fmt_pdf_read_error(r.error()));
  return out;
}

TEST(SampledFunction, OneInput) {
  const Function f = sampled({{2}, {0, 255}});
  EXPECT_FLOAT_EQ(eval(f, {0.5f}, 1)[0], 0.5f);
  EXPECT_FLOAT_EQ(eval(f, {3}, 1)[0], 1);  // clipped to the Domain
  EXPECT_FLOAT_EQ(eval(f, {-1}, 1)[0], 0);
  // Domain [0 2] onto Encode [0 1]: x = 1 lands halfway.
  SampledSpec wide{{2}, {0, 255}};
  wide.domain = {0, 2};
  wide.encode = {0, 1};
  EXPECT_FLOAT_EQ(eval(sampled(wide), {1}, 1)[0], 0.5f);
  // Decode maps samples linearly.
  SampledSpec decoded{{2}, {0, 255}};
  decoded.decode = {10, 20};
  // The position 0.25 interpolates to the sample value 63.75, and 10 + 63.75 * 10 / 255 = 12.5.
  EXPECT_FLOAT_EQ(eval(sampled(decoded), {0.25f}, 1)[0], 12.5f);
  // Two outputs interleaved per grid point.
  SampledSpec two{{3}, {0, 255, 51, 204, 255, 0}, 2};
  // Size 3 puts x = 0.75 at position 1.5, halfway between the points (51, 204) and (255, 0). The
  // means 153 and 102 divided by 255 give 0.6 and 0.4.
  const std::vector<float> mid = eval(sampled(two), {0.75f}, 2);
  EXPECT_FLOAT_EQ(mid[0], 0.6f);
  EXPECT_FLOAT_EQ(mid[1], 0.4f);
}

TEST(SampledFunction, MultipleInputs) {
  // 2 x 2 grid, first input fastest: (0,0)=0 (1,0)=100 (0,1)=200 (1,1)=255.
  const Function two = sampled({{2, 2}, {0, 100, 200, 255}, 1, {0, 1}, {}, {0, 255}});
  // Decode [0 255] cancels the division by 255, so results here are plain sample values. An input
  // of 0 or 1 hits a grid point exactly and returns its sample.
  EXPECT_FLOAT_EQ(eval(two, {1, 0}, 1)[0], 100);
  EXPECT_FLOAT_EQ(eval(two, {0, 1}, 1)[0], 200);
  EXPECT_FLOAT_EQ(eval(two, {0.5f, 0.5f}, 1)[0], (0 + 100 + 200 + 255) / 4.0f);
  EXPECT_FLOAT_EQ(eval(two, {0.25f, 0}, 1)[0], 25);

  // 2 x 2 x 2 grid holding 0..7 x 10 at index x + 2y + 4z.
  const Function three =
      sampled({{2, 2, 2}, {0, 10, 20, 30, 40, 50, 60, 70}, 1, {0, 1}, {}, {0, 255}});
  EXPECT_FLOAT_EQ(eval(three, {1, 1, 1}, 1)[0], 70);
  EXPECT_FLOAT_EQ(eval(three, {0, 0, 1}, 1)[0], 40);
  // The centre of the cube weights all eight corners equally: 280 / 8 = 35.
  EXPECT_FLOAT_EQ(eval(three, {0.5f, 0.5f, 0.5f}, 1)[0], 35);
}

TEST(SampledFunction, GridEdgesAndShortData) {
  // At the top of the Domain the upper corner lies past the grid; it has
  // weight 0, and a missing sample contributes nothing.
  const Function one = sampled({{2}, {0, 255}});
  EXPECT_FLOAT_EQ(eval(one, {1}, 1)[0], 1);
  const Function short_one = sampled({{3}, {0, 255}});  // third sample missing
  // Position 1.5 gives half the weight to sample 255 and half to the missing one. The weights are
  // not rescaled, so the result is 127.5 / 255 = 0.5 and not 1.
  EXPECT_FLOAT_EQ(eval(short_one, {0.75f}, 1)[0], 0.5f);
  // With two inputs a corner whose samples are missing drops out.
  const Function short_two = sampled({{2, 2}, {0, 100, 200}, 1, {0, 1}, {}, {0, 255}});
  // At (1, 1) the whole weight falls on the missing corner, which leaves 0.
  EXPECT_FLOAT_EQ(eval(short_two, {1, 1}, 1)[0], 0);
  // No data at all, and a huge Size: no crash, nothing contributes.
  const Function huge = sampled({{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {}});
  // The product of these three sizes exceeds 64 bits, so an offset computed from them without care
  // could wrap round to a valid index.
  EXPECT_FLOAT_EQ(eval(huge, {1, 1, 1}, 1)[0], 0);
  EXPECT_FALSE(std::isnan(eval(one, {std::numeric_limits<float>::quiet_NaN()}, 1)[0]));
}

TEST(SampledFunction, Failures) {
  std::vector<float> one(1);
  const Function f = sampled({{2}, {0, 255}});
  // The input count must match exactly, unlike the exponential kind, which ignores further inputs.
  EXPECT_EQ(function_apply(f, std::vector<float>{0, 0}, one).error(),
            PdfReadError(PdfReadError::Other{"input dimension mismatch 2 != 1"}));
  std::vector<float> two(2);
  // The message shows the check itself: 2 outputs times 2 numbers against the 2 numbers in range.
  EXPECT_EQ(function_apply(f, std::vector<float>{0}, two).error(),
            PdfReadError(PdfReadError::Other{"output dimension mismatch 2 * 2 != 2"}));
  // Sixteen samples fill the 2 x 2 x 2 x 2 grid, so the refusal comes from the number of inputs
  // and not from short data.
  const Function four = sampled({{2, 2, 2, 2}, std::vector<std::uint8_t>(16, 0)});
  EXPECT_EQ(function_apply(four, std::vector<float>{0, 0, 0, 0}, one).error(),
            PdfReadError(PdfReadError::Other{"Order 4"}));

  std::string sites;
  // Eight samples are enough for up to three inputs of size 2, so only the cubic order can be the
  // cause of the refusal.
  for (std::size_t m = 1; m <= 3; ++m) {
    const Function cubic = sampled(
        {std::vector<std::uint32_t>(m, 2), std::vector<std::uint8_t>(8, 0)}, SampleOrder::Cubic);
    const PdfResult<void> r = function_apply(cubic, std::vector<float>(m, 0), one);
    ASSERT_FALSE(r.has_value());
    // The text carries a source position. Finding it among the earlier texts would mean that two
    // input counts share one refusal.
    const std::string text = fmt_pdf_read_error(r.error());
    EXPECT_TRUE(text.starts_with("Unimplemented @ pdf/function/function.cpp:")) << text;
    EXPECT_EQ(sites.find(text), std::string::npos) << "one refusal site per input count";
    sites += text + "\n";
  }
}

TEST(PostScriptFunction, EvaluatesThroughTheCalculator) {
  const Function f = Function::PostScript{*parse_ps_function("{ 2 mul exch 1 add }"), {}, {}};
  // The stack goes 3 4, then 3 8, 8 3 and 8 4. Outputs are read from the bottom of the stack up,
  // so the first is 8.
  const std::vector<float> out = eval(f, {3, 4}, 2);
  EXPECT_FLOAT_EQ(out[0], 8);
  EXPECT_FLOAT_EQ(out[1], 4);
  std::vector<float> one(1);
  // With a single input, exch finds only one value on the stack and the program fails.
  EXPECT_EQ(function_apply(f, std::vector<float>{1}, one).error(),
            PdfReadError(PdfReadError::PostScriptExec{}));
}

// Two linear pieces over Domain [0 1] cut at 0.5: the first rises 0 -> 1,
// the second is the constant 0.25 written as an exponential of C0 = C1.
Function::Stitching two_pieces() {
  // With k pieces there are k - 1 bounds and k Encode pairs, here 1 and 2. Tests copy this
  // function and change one field at a time.
  Function::Stitching s;
  s.domain = {0, 1};
  s.bounds = {0.5f};
  s.encode = {0, 1, 0, 1};
  s.functions = {exponential({dim(0, 1, 1)}), exponential({dim(0.25f, 0.25f, 1)})};
  return s;
}

TEST(StitchingFunction, Values) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Function::Stitching f;
    float x;
    float expected;
  };
  Function::Stitching reversed = two_pieces();
  // x = 0.125 is a quarter of the way through the first piece, and the pair 1, 0 turns that into
  // 0.75.
  reversed.encode = {1, 0, 0, 1};
  Function::Stitching clipped = two_pieces();
  // Unclipped, x = 0.45 would give 0.9 from the first piece, so 0.5 can only come from Range.
  clipped.range = {0, 0.5f};
  Function::Stitching equal_ends = two_pieces();
  // Here x = 0.5 is both the Domain's lower end and the bound. The first piece must win with its
  // first Encode number, giving 0, without dividing by the zero width; the second piece would give
  // 0.25.
  equal_ends.domain = {0.5f, 1};  // the first subdomain is the single point 0.5
  // No bounds are set, so the piece covers [2 4] and x = 3 is encoded to 0.5.
  Function::Stitching one_piece;
  one_piece.domain = {2, 4};
  one_piece.encode = {0, 1};
  one_piece.functions = {exponential({dim(0, 1, 1)})};
  const Case cases[] = {
      {"inside the first piece, encoded from [0 0.5] onto [0 1]", two_pieces(), 0.25f, 0.5f},
      {"a bound goes to the piece on its right", two_pieces(), 0.5f, 0.25f},
      {"below the Domain: clipped to it", two_pieces(), -3, 0},
      {"above the Domain: the last piece", two_pieces(), 7, 0.25f},
      {"NaN: the Domain's lower end", two_pieces(), nan, 0},
      {"a reversed Encode pair", reversed, 0.125f, 0.75f},
      {"Range clips the result", clipped, 0.45f, 0.5f},
      {"a first subdomain of zero width takes its one point", equal_ends, 0.5f, 0},
      {"one piece spans the whole Domain", one_piece, 3, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(eval(c.f, {c.x}, 1)[0], c.expected);
  }
}

TEST(StitchingFunction, NestedPiecesAndFailures) {
  Function::Stitching outer;
  outer.domain = {0, 1};
  outer.encode = {0, 1};
  outer.functions = {two_pieces()};
  // The outer function passes 0.75 on unchanged, and the inner one sends it to its constant second
  // piece.
  EXPECT_FLOAT_EQ(eval(outer, {0.75f}, 1)[0], 0.25f);

  std::vector<float> one(1);
  EXPECT_EQ(function_apply(two_pieces(), {}, one).error(),
            PdfReadError(PdfReadError::Other{"stitching function without input"}));
  Function::Stitching short_encode = two_pieces();
  short_encode.encode = {0, 1};
  // 0.9 falls in the second piece, whose Encode pair does not exist. The counts must be checked
  // before the pair is read.
  EXPECT_EQ(function_apply(short_encode, std::vector<float>{0.9f}, one).error(),
            PdfReadError(PdfReadError::Other{
                "stitching function with 2 functions needs 1 Bounds and 4 Encode numbers"}));
  // The piece's own failure: one output asked of a piece that gives two.
  Function::Stitching wide = two_pieces();
  wide.functions[1] = exponential({dim(0, 1, 1), dim(1, 0, 1)});
  EXPECT_FALSE(function_apply(wide, std::vector<float>{0.9f}, one).has_value());
  // The same function works at 0.1, because only the chosen piece is evaluated and the first piece
  // still gives one output.
  EXPECT_TRUE(function_apply(wide, std::vector<float>{0.1f}, one).has_value());
}

// A prepared function against function_apply: the same outcome and the
// same bits, for each kind, for calculator programs at the top and inside
// stitching pieces, and for inputs and output counts that make them fail.
TEST(PreparedFunction, AppliesAsFunctionApply) {
  const auto ps = [](const char* program) {
    return Function(Function::PostScript{*parse_ps_function(program), {}, {}});
  };
  Function::Stitching calculators = two_pieces();
  // The two programs replace the exponential pieces but keep the bound and Encode of two_pieces,
  // so the counts still agree.
  calculators.functions = {ps("{ dup mul }"), ps("{ 0.5 exch sub abs sin }")};
  calculators.range = {0, 0.75f};
  Function::Stitching nested;
  nested.domain = {-1, 1};
  nested.bounds = {0};
  nested.encode = {0, 1, 1, 0};
  nested.functions = {calculators, ps("{ 3 mul cvi 2 mod }")};
  // The copy is taken after range is set, so this row differs from calculators only in its second
  // piece.
  Function::Stitching wide = calculators;
  wide.functions[1] = ps("{ dup }");  // two outputs where one is asked
  struct Row {
    const char* what;
    Function f;
  };
  // Some rows fail for part of the inputs only. The program with idiv turns 0.05 into the integer
  // 0 and divides by it, while 0.3 becomes 3 and succeeds.
  const Row rows[] = {
      {"exponential", exponential({dim(0, 1, 2.2f), dim(1, 0, 0.5f, {0, 0.8f})})},
      {"sampled", sampled({{3}, {0, 255, 51, 204, 255, 0}, 2})},
      {"a calculator program", ps("{ dup 360 mul sin exch 2 copy atan 3 1 roll mul }")},
      {"a program failing on 0", ps("{ 10 mul cvi 1 exch idiv }")},
      {"a conditional", ps("{ dup 0.5 gt { 1 exch sub } if }")},
      {"calculator pieces of a stitching function", calculators},
      {"stitching nested in stitching", nested},
      {"a piece leaving two values", wide},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The prepared function gets its own copy of r.f through shared ownership, while
    // function_apply runs on the row's function itself.
    const PreparedFunction prepared(std::make_shared<const Function>(r.f));
    for (const std::vector<float>& in : std::vector<std::vector<float>>{{},
                                                                        {0},
                                                                        {0.05f},
                                                                        {0.3f},
                                                                        {0.5f},
                                                                        {0.99f},
                                                                        {1},
                                                                        {-2},
                                                                        {7},
                                                                        {nan},
                                                                        {kInf},
                                                                        {0.2f, 0.6f}}) {
      // Most rows have one natural output count, so trying three counts also compares how both
      // paths refuse a wrong one.
      for (std::size_t n : {1, 2, 3}) {
        std::vector<float> expected(n, -99), got(n, -99);
        const bool applied = function_apply(r.f, in, expected).has_value();
        // apply reports only success or failure, so the kind of error is not compared. After a
        // failure the output contents are not compared either.
        ASSERT_EQ(prepared.apply(in, got), applied) << in.size() << " inputs, " << n << " outputs";
        if (!applied) continue;
        // Comparing bits lets equal NaN results match, which == would reject, and tells 0 from -0,
        // which == would not.
        for (std::size_t j = 0; j < n; ++j)
          EXPECT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(expected[j]))
              << (in.empty() ? 0.0f : in[0]) << ", output " << j << " of " << n;
      }
    }
  }
}

}  // namespace
}  // namespace ofd::pdf::function_apply_test
