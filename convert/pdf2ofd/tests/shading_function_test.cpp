// Shading functions and shading colour spaces: which function objects
// read, what they evaluate to (types 0, 2, 3 and 4), how the nesting and
// fan-out of hostile functions end, and how shading colours become RGB.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "convert/pdf2ofd/tests/shading_fixtures.h"
#include "pdf/function/postscript_calc.h"

namespace ofd::pdf2ofd::shading_function_test {
namespace {

using pdf2ofd_fixtures::Obj;
using shading_fixtures::ObjectFile;

// Object 10 is the function under test; others may be its parts.
struct EvalCase {
  // Names the case in the trace of each failure, since all the cases run inside one test.
  const char* what;
  // Numbers start at 10 because ObjectFile writes objects 1 to 3 itself. The test always parses
  // object 10, and further objects are reached only through its references.
  std::vector<Obj> objects;
  // Handed over as they stand, so a case may give too many on purpose: two inputs to a one-input
  // calculator program must fail to evaluate.
  std::vector<double> inputs;
  // none: the function does not parse; an empty optional in `outputs`
  // means it parses but does not evaluate there.
  bool parses = true;
  // An empty vector is not the same as an empty optional: the first means evaluation succeeds with
  // no outputs, as for an exponential function with neither /C0 nor /C1. Not looked at when
  // `parses` is false.
  std::optional<std::vector<float>> outputs;
};

// Adds neither /Domain nor /N, so a case that leaves them out also tests the defaults. With only
// /C0 [1 0 0], the input 0.25 gives 1 + 0.25 * (0 - 1) = 0.75: the exponent counts as 1 and the
// missing /C1 as zeros.
std::string exp_fn(const std::string& entries) { return "<< /FunctionType 2 " + entries + " >>"; }

// A calculator function stream.
Obj ps_fn(std::uint64_t id, const std::string& entries, const std::string& program) {
  // An Obj with a body is a stream, and its entries are written without the enclosing << >>,
  // unlike the plain objects, whose text is the whole value.
  return Obj{id, "/FunctionType 4 " + entries, program};
}

// Builds `levels` stitching functions and one exponential function below them. Each level passes
// its input through unchanged, so 0.5 comes out as 0.5 at every depth that parses and only the
// depth decides the result. With 16 levels the exponential function is object 26, sixteen below
// the top, and is still read; with 17 it is object 27 and the whole chain is refused.
std::vector<Obj> nested_stitching(int levels) {
  // Object 10 + i stitches object 11 + i; the last is exponential.
  std::vector<Obj> objects;
  for (int i = 0; i < levels; ++i) {
    // A single piece needs an empty /Bounds, as the bounds must number one less than the
    // functions. Otherwise the chain would be refused for its form and not for its depth.
    objects.push_back({static_cast<std::uint64_t>(10 + i),
                       "<< /FunctionType 3 /Functions [" + std::to_string(11 + i) +
                           " 0 R] /Bounds [] /Encode [0 1] >>"});
  }
  // The last stitching function, i = levels - 1, names object 11 + i = 10 + levels, which is this
  // one.
  objects.push_back({static_cast<std::uint64_t>(10 + levels), exp_fn("/C0 [0] /C1 [1]")});
  return objects;
}

// The cases separate two kinds of failure. What can be told from the objects, such as a wrong
// type, bit depth, /Size or /Range, a failing filter or a bad piece, refuses the function at
// parsing. What is found only with inputs at hand, such as a wrong input count, a division by zero
// or sample data that is too short, lets it parse and then gives no value.
std::vector<EvalCase> eval_cases() {
  // The length is given because the data starts with a zero byte; built from the literal alone,
  // the string would end there and be empty.
  const std::string samples_00ff = std::string("\x00\xFF", 2);
  // Kept without << >> so that cases can append a /Filter to it, or wrap it to make the dictionary
  // that must be refused for having no sample data.
  const std::string sampled = "/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1]";
  // Some numbers worked out. Past the last bound, 1.7 in the piece from 0.5 to 1 is encoded as
  // (1.7 - 0.5) / 0.5 = 2.4, and the program returns it unchanged. At the bound 0.5 the right
  // piece starts at its own 0 and gives 0.5, where the left one would end at 0.1. The 16-bit
  // samples 0 and 65535 meet halfway at 0.5, which the range [0 2] turns into 1. In the 1-bit case
  // 0.5 falls on the middle one of three samples, the bits 1 and 0.
  return {
      // Exponential.
      {"FunctionType 2.0 reads as 2", {{10, "<< /FunctionType 2.0 /C0 [0] /C1 [1] /N 1 >>"}}, {0.25}, true,
       std::vector<float>{0.25f}},
      {"FunctionType 5 does not parse", {{10, "<< /FunctionType 5 /C0 [0] >>"}}, {0}, false, {}},
      {"FunctionType as a name does not parse", {{10, "<< /FunctionType /Two /C0 [0] >>"}}, {0}, false, {}},
      {"C0 without C1: no default C1", {{10, exp_fn("/C0 [1 0 0]")}}, {0.25}, true,
       std::vector<float>{0.75f, 0, 0}},
      {"neither C0 nor C1: no outputs", {{10, exp_fn("")}}, {0.5}, true, std::vector<float>{}},
      {"the input is normalised into the domain", {{10, exp_fn("/Domain [0 10] /N 1 /C0 [0] /C1 [1]")}},
       {5}, true, std::vector<float>{0.5f}},
      {"the exponent applies after normalising", {{10, exp_fn("/Domain [0 10] /N 2 /C0 [0] /C1 [1]")}},
       {5}, true, std::vector<float>{0.25f}},
      {"inputs past the domain are clamped", {{10, exp_fn("/C0 [0] /C1 [1]")}}, {7}, true,
       std::vector<float>{1}},
      {"a reversed domain gives C0 padded", {{10, exp_fn("/Domain [1 0] /C0 [0.5] /C1 [1 1]")}}, {0.5},
       true, std::vector<float>{0.5f, 0}},
      // Stitching.
      {"a bound goes to the piece on its right",
       {{10, "<< /FunctionType 3 /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"},
        {11, exp_fn("/C0 [0] /C1 [0.1]")},
        {12, exp_fn("/C0 [0.5] /C1 [1]")}},
       {0.5}, true, std::vector<float>{0.5f}},
      {"past the last bound nothing clamps to a domain",
       {{10, "<< /FunctionType 3 /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 0 1] "
             "/Domain [0 1] >>"},
        {11, exp_fn("/C0 [0] /C1 [1]")},
        ps_fn(12, "/Domain [-10 10] /Range [-10 10]", "{ 1 mul }")},
       {1.7}, true, std::vector<float>{2.4f}},
      {"a piece of type 5 refuses the whole function",
       {{10, "<< /FunctionType 3 /Functions [11 0 R 11 0 R 12 0 R] /Bounds [0.3 0.6] "
             "/Encode [0 1 0 1 0 1] >>"},
        {11, exp_fn("/C0 [0] /C1 [1]")},
        {12, "<< /FunctionType 5 >>"}},
       {0.5}, false, {}},
      {"Bounds must number one less than Functions",
       {{10, "<< /FunctionType 3 /Functions [11 0 R] /Bounds [0.5] /Encode [0 1] >>"},
        {11, exp_fn("/C0 [0] /C1 [1]")}},
       {0.5}, false, {}},
      {"16 levels below the top parse", nested_stitching(16), {0.5}, true, std::vector<float>{0.5f}},
      {"17 levels below the top do not", nested_stitching(17), {0.5}, false, {}},
      // Sampled.
      {"two samples interpolate", {{10, sampled, samples_00ff}}, {0.25}, true,
       std::vector<float>{0.25f}},
      {"inputs below the domain clamp to its start", {{10, sampled, samples_00ff}}, {-3},
       true, std::vector<float>{0}},
      {"BitsPerSample 12 is refused",
       {{10, "/FunctionType 0 /Size [2] /BitsPerSample 12 /Domain [0 1] /Range [0 1]",
         std::string(3, '\0')}},
       {0}, false, {}},
      {"a Size of 0 is refused",
       {{10, "/FunctionType 0 /Size [0 4] /BitsPerSample 8 /Domain [0 1 0 1] /Range [0 1]",
         std::string(4, '\0')}},
       {0, 0}, false, {}},
      {"a Range of three numbers is refused",
       {{10, "/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1 0]", samples_00ff}},
       {0}, false, {}},
      {"a sampled function written as a dictionary is refused", {{10, "<< " + sampled + " >>"}}, {0}, false,
       {}},
      {"a filter that fails refuses the function",
       {{10, sampled + " /Filter /FlateDecode", "not zlib data"}}, {0}, false, {}},
      {"samples one byte short are refused when evaluated",
       {{10, "/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1 0 1]",
         std::string("\x00\xFF\x10", 3)}},
       {0.5}, true, std::nullopt},
      {"two inputs interpolate bilinearly",
       {{10, "/FunctionType 0 /Size [2 2] /BitsPerSample 8 /Domain [0 1 0 1] /Range [0 1]",
         std::string("\x00\xFF\xFF\x00", 4)}},
       {0.5, 0.25}, true, std::vector<float>{0.5f}},
      {"the first input varies fastest",
       {{10, "/FunctionType 0 /Size [2 2] /BitsPerSample 8 /Domain [0 1 0 1] /Range [0 1]",
         std::string("\x00\xFF\x00\x00", 4)}},
       {1, 0}, true, std::vector<float>{1}},
      {"16-bit samples decode into the range",
       {{10, "/FunctionType 0 /Size [2] /BitsPerSample 16 /Domain [0 1] /Range [0 2]",
         std::string("\x00\x00\xFF\xFF", 4)}},
       {0.5}, true, std::vector<float>{1}},
      {"1-bit samples, two outputs, read across byte boundaries",
       {{10, "/FunctionType 0 /Size [3] /BitsPerSample 1 /Domain [0 1] /Range [0 1 0 1]",
         std::string("\x64", 1)}},  // 01 10 01
       {0.5}, true, std::vector<float>{1, 0}},
      {"samples through a filter given as an array",
       {{10, sampled + " /Filter [/ASCIIHexDecode]", "00FF>"}}, {0.75}, true,
       std::vector<float>{0.75f}},
      // PostScript.
      {"inputs are clamped into the domain",
       {ps_fn(10, "/Domain [0 1] /Range [0 10]", "{ 3 mul }")},
       {2}, true, std::vector<float>{3}},
      {"outputs are clamped into the range",
       {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ 3 mul }")},
       {1}, true, std::vector<float>{1}},
      {"an output that is not a number becomes 0",
       {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ pop -1 sqrt }")},
       {0.5}, true, std::vector<float>{0}},
      {"the wrong number of inputs does not evaluate",
       {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ }")},
       {0.5, 0.5}, true, std::nullopt},
      {"a program that does not parse is refused",
       {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ 1 foo }")},
       {0.5}, false, {}},
      {"a program that does not run does not evaluate",
       {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ 1 add 0 idiv }")},
       {0.5}, true, std::nullopt},
  };
}

// Streams written with an explicit body already carry "stream" in their
// text; the others get one through the builder.
TEST(ShadingFunction, ParsesAndEvaluates) {
  for (const EvalCase& c : eval_cases()) {
    SCOPED_TRACE(c.what);
    ObjectFile file(c.objects);
    // resolver() and object() dereference an optional that is empty when the file did not open, so
    // this has to stop the test before they are used.
    ASSERT_TRUE(file.ok());
    // The function is passed as a reference, the way a shading dictionary may name it, so
    // resolving it is part of what is tested. The final 0 is the nesting depth at the top.
    const std::optional<ShadingFunction> f =
        parse_pdf_function(pdf::Primitive(pdf::PlainRef{10, 0}), file.resolver(), 0);
    // An ASSERT leaves the whole test, so the cases after a failing one do not run.
    ASSERT_EQ(f.has_value(), c.parses);
    if (!f) continue;
    const std::optional<std::vector<float>> out = eval_shading_function(*f, c.inputs);
    // Must stop on a mismatch, because the lines below dereference both optionals once `out` is
    // known to hold a value.
    ASSERT_EQ(out.has_value(), c.outputs.has_value());
    if (!out) continue;
    // Checked before the loop, which indexes both vectors by the size of one.
    ASSERT_EQ(out->size(), c.outputs->size());
    for (std::size_t i = 0; i < out->size(); ++i) EXPECT_NEAR((*out)[i], (*c.outputs)[i], 1e-6) << i;
  }
}

// The stored row 02 00 FF decodes to the samples 00 FF, so the input 1 reads FF and gives 1. Were
// the undecoded bytes taken as samples, the first two would be 02 00 and the result would be 0.
TEST(ShadingFunction, SamplesOfAPredictedFlateStreamAreTheDecodedOnes) {
  // PNG Up prediction over one row of two samples: tag 2, then the
  // differences from the (zero) row above.
  const std::string predicted("\x02\x00\xFF", 3);
  ObjectFile file({{10,
                    "/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1] "
                    "/DecodeParms << /Predictor 12 /Columns 2 >>",
                    predicted, true}});
  const std::optional<ShadingFunction> f =
      parse_pdf_function(pdf::Primitive(pdf::PlainRef{10, 0}), file.resolver(), 0);
  ASSERT_TRUE(f.has_value());
  const double x[] = {1};
  // An evaluation that fails also fails here, since an empty optional never equals a vector.
  EXPECT_EQ(eval_shading_function(*f, x), std::vector<float>{1});
}

// Twelve levels lie within the sixteen that nested_stitching shows to parse, so the depth limit
// does not end this one; a bound on the total work must. Without it the 4^12 = 16,777,216 paths to
// object 22 would all be read.
TEST(ShadingFunction, FanOutOfOneSubFunctionEndsAtTheBudget) {
  // Every level names the next four times: 4^12 reads without a bound.
  std::vector<Obj> objects;
  for (int i = 0; i < 12; ++i) {
    const std::string next = std::to_string(11 + i) + " 0 R ";
    // Four functions, three bounds and four encode pairs are well formed, so the refusal can only
    // come from the fan-out.
    objects.push_back({static_cast<std::uint64_t>(10 + i),
                       "<< /FunctionType 3 /Functions [" + next + next + next + next +
                           "] /Bounds [0.25 0.5 0.75] /Encode [0 1 0 1 0 1 0 1] >>"});
  }
  // Object 22 is the one the last level, object 21, names.
  objects.push_back({22, exp_fn("/C0 [0] /C1 [1]")});
  ObjectFile file(objects);
  EXPECT_FALSE(parse_pdf_function(pdf::Primitive(pdf::PlainRef{10, 0}), file.resolver(), 0));
  // A null pointer, meaning no colour space entry, gives no space.
  EXPECT_FALSE(parse_shading_color_space(nullptr, file.resolver(), 0));
  // The same functions reached as the tint of a Separation space: a space whose tint function is
  // refused must be refused as well.
  const pdf::Primitive separation(pdf::Array{pdf::Primitive::name("Separation"), pdf::Primitive::name("Spot"),
                                             pdf::Primitive::name("DeviceGray"), pdf::PlainRef{10, 0}});
  EXPECT_FALSE(parse_shading_color_space(&separation, file.resolver(), 0));
}

// Colour spaces: object 10 is the space; `components` are converted.
struct SpaceCase {
  const char* what;
  std::vector<Obj> objects;
  // May be fewer than the space has, a missing one reading as 0. Unused when the space does not
  // parse.
  std::vector<float> components;
  std::optional<std::uint32_t> rgb;  // none: the space does not parse
};

// Expected colours go through the packing function, so the table does not depend on the order of
// the channels in the integer.
std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return pack_rgb24(r, g, b); }

// Bytes come from rounding to the nearest with halves going up: 0.5 gives 127.5 and so 128, and
// the DeviceN sum 0.25 + 0.5 gives 191.25 and so 191. An Indexed lookup counts in complete
// entries: the eight bytes FF0000 00FF00 0000 hold two RGB entries and two spare bytes, so index 7
// ends at entry 1, green.
std::vector<SpaceCase> space_cases() {
  // Maps a tint t to (t, 0, 0), which lets the RGB result show the tint directly.
  const std::string to_red = "<< /FunctionType 2 /C0 [0 0 0] /C1 [1 0 0] >>";
  return {
      {"G", {{10, "/G"}}, {0.5f}, rgb(128, 128, 128)},
      {"DeviceRGB", {{10, "/DeviceRGB"}}, {1, 0.5f, 0}, rgb(255, 128, 0)},
      {"a missing component reads 0", {{10, "/RGB"}}, {1}, rgb(255, 0, 0)},
      {"CMYK black", {{10, "/DeviceCMYK"}}, {0, 0, 0, 1}, rgb(0, 0, 0)},
      {"CMYK cyan", {{10, "/CMYK"}}, {1, 0, 0, 0}, rgb(0, 255, 255)},
      {"components are clamped", {{10, "/DeviceGray"}}, {3}, rgb(255, 255, 255)},
      {"another name is refused", {{10, "/Lab"}}, {0}, std::nullopt},
      {"CalRGB is refused", {{10, "[/CalRGB << /WhitePoint [1 1 1] >>]"}}, {0}, std::nullopt},
      {"ICCBased /N 1 is gray", {{10, "[/ICCBased 11 0 R]"}, {11, "/N 1", "icc"}}, {0.5f}, rgb(128, 128, 128)},
      {"ICCBased /N 4 is CMYK", {{10, "[/ICCBased 11 0 R]"}, {11, "/N 4", "icc"}}, {0, 0, 0, 1}, rgb(0, 0, 0)},
      {"ICCBased without /N is RGB", {{10, "[/ICCBased 11 0 R]"}, {11, "", "icc"}}, {0, 1, 0}, rgb(0, 255, 0)},
      {"Indexed picks its entry", {{10, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"}}, {1}, rgb(0, 255, 0)},
      {"Indexed rounds the index", {{10, "[/I /RGB 1 <FF000000FF00>]"}}, {0.4f}, rgb(255, 0, 0)},
      {"Indexed index past hival takes the last entry",
       {{10, "[/Indexed /DeviceGray 300 11 0 R]"}, {11, "", std::string(255, '\0') + "\xFF"}}, {300},
       rgb(255, 255, 255)},
      {"Indexed index past a short lookup takes its last complete entry",
       {{10, "[/Indexed /DeviceRGB 255 <FF0000 00FF00 0000>]"}}, {7}, rgb(0, 255, 0)},
      {"Indexed with a negative hival is refused", {{10, "[/Indexed /DeviceRGB -1 <FF0000>]"}}, {0},
       std::nullopt},
      {"Indexed with an empty lookup is refused", {{10, "[/Indexed /DeviceRGB 0 <>]"}}, {0}, std::nullopt},
      {"Indexed lookup from a filtered stream",
       {{10, "[/Indexed /DeviceRGB 0 11 0 R]"}, {11, "/Filter /ASCIIHexDecode", "0000FF>"}}, {0},
       rgb(0, 0, 255)},
      {"Separation through its tint", {{10, "[/Separation /Spot /DeviceRGB 11 0 R]"}, {11, to_red}}, {0.5f},
       rgb(128, 0, 0)},
      {"DeviceN counts its names",
       {{10, "[/DeviceN [/A /B] /DeviceGray 11 0 R]"},
        ps_fn(11, "/Domain [0 1 0 1] /Range [0 1]", "{ add }")},
       {0.25f, 0.5f}, rgb(191, 191, 191)},
      {"Indexed over a Separation base",
       {{10, "[/Indexed [/Separation /Spot /DeviceRGB 11 0 R] 1 <00FF>]"}, {11, to_red}}, {1},
       rgb(255, 0, 0)},
  };
}

// Which of two inputs a calculator program's result depends on: a clear
// bit must be certain, since samples are then kept by the other input.
TEST(ShadingFunction, CalculatorProgramsShowTheInputsTheirResultsDependOn) {
  // The answer when the program cannot be followed. Claiming too many inputs is harmless to
  // correctness, while leaving out one that matters would let a sample be reused where the result
  // differs.
  constexpr std::uint32_t kEvery = ~std::uint32_t{0};
  struct Row {
    const char* program;
    // Bit 0 is x, pushed first, and bit 1 is y, on top of the stack. So { pop } drops y and leaves
    // 1, and { exch pop } leaves 2.
    std::uint32_t inputs;
  };
  // Everything left on the stack counts, not just the top: { 0 } leaves x, y and 0, hence 3. In {
  // 2 1 roll pop } the roll turns x y into y x, the pop drops x, and y remains, hence 2. Failing
  // counts as a result too, so a divisor matters even when the quotient is popped.
  const Row rows[] = {
      {"{ pop }", 1},
      {"{ pop 100 div }", 1},
      {"{ exch pop }", 2},
      {"{ add 2 div }", 3},
      {"{ 0 }", 3},
      {"{ pop pop 0.5 }", 0},
      {"{ 2 copy mul }", 3},
      {"{ 1 index exch pop exch pop }", 1},
      {"{ 0 index pop pop }", 1},
      {"{ 2 1 roll pop }", 2},
      {"{ 2 -1 roll pop }", 2},
      {"{ exch 3 idiv pop }", 2},
      {"{ idiv pop 1 }", 2},                      // fails where y is 0: y decides
      {"{ exch idiv pop 1 }", 1},                 // fails where x is 0
      {"{ pop 0 idiv }", 1},                      // always fails, the same for every y
      {"{ pop dup 0 gt { pop 1 } if }", kEvery},  // the walk does not follow conditionals
      {"{ pop 1 1 add copy }", kEvery},           // a count that is not a constant
      {"{ pop pop pop }", kEvery},                // too few operands
      {"{ 3 1 roll }", kEvery},
      {"{ pop { 2 mul } }", 1},
  };
  for (const Row& r : rows) {
    const auto program = pdf::parse_ps_function(r.program);
    ASSERT_TRUE(program) << r.program;
    // The 2 is the number of inputs on the stack when the program starts.
    EXPECT_EQ(ps_input_dependence(program->ops, 2), r.inputs) << r.program;
  }
}

// The evaluator keeps its stack from one point to the next: its results
// are eval_shading_function's at every point, failures included, and it
// says a function ignores the second input only where that holds.
TEST(ShadingFunction, TheEvaluatorGivesWhatEvaluationGives) {
  struct Row {
    const char* what;
    std::vector<Obj> objects;
    // Also true for functions of one input: given two they fail whatever y is, so the outcome
    // still does not depend on y.
    bool ignores_second;
  };
  const std::string sampled_1d =
      "/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1]";
  // In the program of three outputs, x y becomes x y xy, the roll makes it xy x y, and the rest
  // leaves xy, x - y and 0.25. At x = 0.3 and y = 0.7 that is 0.21, -0.4 and 0.25, all inside
  // their ranges.
  const Row rows[] = {
      {"exponential", {{10, exp_fn("/C0 [0 0] /C1 [1 0.5] /N 2")}}, true},
      {"stitching",
       {{10, "<< /FunctionType 3 /Functions [11 0 R 11 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>"},
        {11, exp_fn("/C0 [0] /C1 [1]")}},
       true},
      {"sampled in one dimension refuses two inputs",
       {{10, sampled_1d, std::string("\x00\xFF", 2)}},
       true},
      {"sampled in two dimensions",
       {{10, "/FunctionType 0 /Size [2 2] /BitsPerSample 8 /Domain [0 1 0 1] /Range [0 1]",
         std::string("\x00\x40\x80\xFF", 4)}},
       false},
      {"a program of x alone",
       {ps_fn(10, "/Domain [0 1 0 1] /Range [0 1]", "{ pop 2 mul }")},
       true},
      {"a program of both", {ps_fn(10, "/Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }")}, false},
      {"a program failing where y is 0",
       {ps_fn(10, "/Domain [-1 1 -1 1] /Range [-9 9]", "{ cvi idiv }")},
       false},
      {"a program of one input", {ps_fn(10, "/Domain [0 1] /Range [0 1]", "{ dup mul }")}, true},
      {"a program leaving too many values",
       {ps_fn(10, "/Domain [0 1 0 1] /Range [0 1]", "{ }")},
       false},
      {"a straight program of three outputs",
       {ps_fn(10, "/Domain [0 1 -1 1] /Range [0 1 -1 1 0 0.5]", "{ 2 copy mul 3 1 roll sub 0.25 }")},
       false},
      {"a program failing where x is 0 and giving infinities",
       {ps_fn(10, "/Domain [-1 1 -1 1] /Range [-9 9 0 1]", "{ exch dup cvi 3 -1 roll exch idiv exch 0 div }")},
       false},
  };
  for (const Row& r : rows) {
    ObjectFile file(r.objects);
    const std::optional<ShadingFunction> function =
        parse_pdf_function(pdf::Primitive(pdf::PlainRef{10, 0}), file.resolver(), 0);
    ASSERT_TRUE(function) << r.what;
    // One evaluator serves all the points of a function, so anything a point leaves behind, above
    // all a failed one, would show up as a wrong result at a later one.
    ShadingFunctionEvaluator evaluator(*function);
    EXPECT_EQ(evaluator.ignores_second_input(), r.ignores_second) << r.what;
    // Reused as well: eval has to replace the contents, since values left from the previous point
    // would break the comparison.
    std::vector<float> out;
    // -0.5 and 2 lie outside the domains [0 1] and [-1 1] or at least one of them, so clamping is
    // compared along with plain evaluation.
    for (double x : {-0.5, 0.0, 0.3, 1.0, 2.0}) {
      for (double y : {-1.0, 0.0, 0.7, 1.0}) {
        // Calculator functions refuse the wrong number of inputs, so trying both counts in turn
        // mixes failing calls with successful ones on the same evaluator.
        for (const std::vector<double>& inputs :
             {std::vector<double>{x, y}, std::vector<double>{x}}) {
          const std::optional<std::vector<float>> expected =
              eval_shading_function(*function, inputs);
          const bool got = evaluator.eval(inputs, out);
          ASSERT_EQ(got, expected.has_value()) << r.what << " at " << x << ", " << y;
          if (got) {
            // Compared exactly, with no tolerance: both ways have to do the same arithmetic, not
            // merely come close.
            EXPECT_EQ(out, *expected) << r.what << " at " << x << ", " << y;
          }
        }
      }
    }
    // eval_row and row_outputs are used only for functions that say they can be evaluated by rows.
    if (!evaluator.evaluates_rows()) continue;
    // A row of points at once: what eval gives at each, bit for bit.
    std::vector<double> xs;
    // 700 points from -1.5 to 1.995 in steps of 0.005, which cross the domain edges at -1, 0 and
    // 1.
    for (int i = 0; i < 700; ++i) xs.push_back(-1.5 + i * 0.005);
    // A NaN passes through comparisons differently from any number, so a row that clamps in
    // another way than eval would differ here.
    xs.push_back(std::numeric_limits<double>::quiet_NaN());
    std::vector<float> row;
    std::vector<std::uint8_t> ok;
    for (double y : {-1.0, 0.0, 0.7}) {
      // Fills `ok` with one byte per x, zero where evaluation failed, and `row` with the outputs
      // of each point side by side. With three outputs, output 1 of point 2 is at 2 * 3 + 1 = 7.
      evaluator.eval_row(xs, y, row, ok);
      ASSERT_EQ(ok.size(), xs.size());
      const std::size_t n = evaluator.row_outputs();
      for (std::size_t k = 0; k < xs.size(); ++k) {
        const double inputs[] = {xs[k], y};
        const bool got = evaluator.eval(inputs, out);
        ASSERT_EQ(ok[k] != 0, got) << r.what << " at " << xs[k] << ", " << y;
        // The row's values at a failed point are left unchecked; only the flag has a meaning
        // there.
        if (!got) continue;
        ASSERT_EQ(out.size(), n) << r.what;
        for (std::size_t j = 0; j < n; ++j) {
          // Comparing the bits tells -0 from 0, which == would take as equal, and lets a NaN match
          // an identical NaN.
          EXPECT_EQ(std::bit_cast<std::uint32_t>(row[k * n + j]), std::bit_cast<std::uint32_t>(out[j]))
              << r.what << " at " << xs[k] << ", " << y << ", output " << j;
        }
      }
    }
  }
}

TEST(ShadingColorSpace, ParsesAndConvertsToRgb) {
  for (const SpaceCase& c : space_cases()) {
    SCOPED_TRACE(c.what);
    ObjectFile file(c.objects);
    const pdf::Primitive ref(pdf::PlainRef{10, 0});
    const std::optional<ShadingColorSpace> space = parse_shading_color_space(&ref, file.resolver(), 0);
    // Once this holds, a parsed space implies an expected colour, which makes the dereference of
    // c.rgb below valid.
    ASSERT_EQ(space.has_value(), c.rgb.has_value());
    if (space) {
      EXPECT_EQ(shading_color_to_rgb24(*space, c.components), *c.rgb);
    }
  }
}

// Between 128 and 256 single-precision values are 2^-16, about 0.000015, apart. The product for
// 143.5f / 255.0f is less than 0.000001 below 143.5, so in single precision it becomes 143.5 and
// rounds up to 144, while the exact value rounds down to 143.
TEST(ShadingColorSpace, ComponentBytesAtTheHalf) {
  // unit_to_byte rounds the product in single precision, exact_unit_to_byte
  // the value as given: they part only where the product lies within a
  // rounding of single precision from a half.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Row {
    float v;
    int single, exact;
  };
  const Row rows[] = {
      {143.5f / 255.0f, 144, 143},  // 143.49999904... as given
      {0.5f, 128, 128},             // 127.5 exactly: the half rounds up
      {0.0f, 0, 0},
      {1.0f, 255, 255},
      {-0.25f, 0, 0},
      {1.5f, 255, 255},
      {kInf, 255, 255},
      {-kInf, 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
  };
  // Converting a NaN or an out-of-range float to an integer is undefined in C++, so the rows
  // beyond 0 to 1 need the limits applied before the conversion.
  for (const Row& r : rows) {
    EXPECT_EQ(unit_to_byte(r.v), r.single) << r.v;
    EXPECT_EQ(exact_unit_to_byte(r.v), r.exact) << r.v;
  }
}

// Each end, 3e38 in size, fits below the largest float of about 3.4e38, but their difference of
// 6e38 does not. The digits are written out because PDF numbers have no exponent form.
TEST(ShadingColorSpace, ATintThatGivesNoFiniteValueIsBlack) {
  // Gray from C0 + t (C1 - C0) overflows single precision: infinity at
  // t = 0.5, which a clamp would turn into white.
  ObjectFile file({{10, "[/Separation /Spot /DeviceGray 11 0 R]"},
                   {11, exp_fn("/C0 [-300000000000000000000000000000000000000.0] "
                               "/C1 [300000000000000000000000000000000000000.0]")}});
  const pdf::Primitive ref(pdf::PlainRef{10, 0});
  const std::optional<ShadingColorSpace> space = parse_shading_color_space(&ref, file.resolver(), 0);
  // The space itself must parse: the overflow appears only when a colour is converted.
  ASSERT_TRUE(space.has_value());
  const float half[] = {0.5f};
  EXPECT_EQ(shading_color_to_rgb24(*space, half), 0u);
}

TEST(ShadingColorSpace, ReferenceChainsEndAtTheNestingDepth) {
  // Each reference is one level: the top reference names object 10, which
  // names 11, ..., and the last object holds /DeviceRGB at `levels`.
  for (const auto& [levels, parses] : {std::pair{16, true}, std::pair{17, false}}) {
    std::vector<Obj> objects;
    // Writes levels - 1 objects that are only references, which with the top reference makes
    // `levels` of them. For 16 these are objects 10 to 24 and the name is in object 25.
    for (int i = 0; i + 1 < levels; ++i)
      objects.push_back({static_cast<std::uint64_t>(10 + i), std::to_string(11 + i) + " 0 R"});
    objects.push_back({static_cast<std::uint64_t>(10 + levels - 1), "/DeviceRGB"});
    ObjectFile file(objects);
    const pdf::Primitive ref(pdf::PlainRef{10, 0});
    // Both sides of the limit are tried, so moving it by one in either direction fails one of the
    // two rounds.
    EXPECT_EQ(parse_shading_color_space(&ref, file.resolver(), 0).has_value(), parses) << levels;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::shading_function_test
