// Colour spaces and colour operators: (ColorSpace resources, the operators
// of a page, their operands) -> the colour of the rectangle the page fills,
// through the whole interpreter: cs/CS, g/rg/k/sc/scn, Indexed lookups,
// tint transforms of every function type, CIE spaces, transfer functions,
// refused tint spaces and q/Q. Then the conversion routines the image code
// shares, on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/color/color_space.h"
#include "convert/pdf2ofd/tests/page_run.h"

namespace ofd::pdf2ofd::color_test {
namespace {

using pdf2ofd_fixtures::Obj;

ColorValue gray(std::uint8_t v) { return color::Gray{v}; }

// Both sides of a comparison go through this text, so a failed row prints colours instead of raw
// bytes. The family is part of the text: gray 0 and rgb 0 0 0 are both black but do not match, so
// a row pins the kind of colour as well as its shade. An absent fill and a fill that holds no
// ColorValue have texts of their own and cannot match a row's expected gray or rgb.
std::string color_text(const std::optional<ColorFill>& fill) {
  if (!fill) return "none";
  const auto* value = std::get_if<ColorValue>(&static_cast<const ColorFillVariant&>(*fill));
  if (value == nullptr) return "not a plain colour";
  if (const auto* g = std::get_if<color::Gray>(value)) return fmt::format("gray {}", g->value);
  if (const auto* c = std::get_if<color::Rgb>(value)) return fmt::format("rgb {} {} {}", c->r, c->g, c->b);
  return "another colour";
}
ColorValue rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return color::Rgb{r, g, b}; }

// Tint transforms from one input to DeviceRGB (0, 0, t), one of each type,
// and a stitching one that is (0, 0, 2t) below 0.5 and red above.
const char* const kExponential = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >>";
// The bound at 0.5 splits the domain, and Encode stretches each half back to 0..1 before its
// function runs. A tint of 0.25 is thus 0.5 to the first function and gives (0, 0, 0.5); 0.75 is
// 0.5 to the second, whose C0 and C1 are equal, so it is red whatever the input.
const char* const kStitching =
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] /N 1 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >>] >>";
const Obj kSampled{5, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                   std::string("\x00\x00\x00\x00\x00\xff", 6)};
// The tint starts alone on the stack. Two zeros go on top of it, and "3 -1 roll" lifts the lowest
// of the three to the top: t 0 0 becomes 0 0 t. It takes object number 5 like kSampled, so a row
// can use one or the other as "5 0 R".
const Obj kCalculator{5, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ 0 0 3 -1 roll }"};

// Rows fill this struct by position, so a field added or moved here shifts the meaning of the
// values in the whole table.
struct ColorCase {
  const char* what;
  std::string resources;  // the page's /Resources entries
  std::vector<Obj> more;   // objects 5 and up
  std::string ops;         // before "0 0 10 10 re f" (or B: the stroke is read)
  ColorValue fill;
};

// The argument is spliced in as written: an inline dictionary, or a reference such as "5 0 R" to
// an object in the row's list. The result is one complete /ColorSpace entry and not a whole
// resource dictionary, so a row can append another entry such as /ExtGState after it.
std::string separation(const std::string& function) {
  return "/ColorSpace << /CS0 [/Separation /Spot /DeviceRGB " + function + "] >>";
}

// Runs one row as a page of its own, so no colour state passes from one row to the next. The
// ASSERT macros leave only this function, and the loop that calls it goes on with the next row.
void check_fill(const ColorCase& c) {
  SCOPED_TRACE(c.what);
  // The space in front of the rectangle keeps its first operand apart from the last operator of
  // the row.
  auto run = page_run::run_page(c.resources, c.ops + " 0 0 10 10 re f", c.more);
  ASSERT_TRUE(run->ctx);
  const auto paths = run->paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(color_text(paths[0].props.fill_color), color_text(ColorFill(c.fill)));
  // Comparing with an empty list, not just a count, makes a failure print the warnings themselves.
  // It also holds every row to silence: refused tint domains, failing tints and unknown space
  // names fall back to a colour without a warning.
  EXPECT_EQ(run->warnings(), std::vector<std::string>{});
}

// Worked values for the less obvious rows. CMYK goes through (1 - c)(1 - k): 0.5 0 0 0 gives red
// 127.5, rounded to 128, and the tint result 0.5 0 0 0.5 gives red 63.75, so 64, with green and
// blue 128. The DeviceN row averages 0.2 and 0.6 to 0.4, the inner Separation turns that into 0.6,
// and 0.6 x 255 is 153. The stitching transfer function doubles 0.25 to 0.5, so 128, while a
// function with three outputs is passed over and 0.25 stays 64.
TEST(ColorOperators, ColourOfTheFilledPath) {
  // Two entries of three bytes, red at index 0 and green at index 1, with 1 as the highest index.
  // A wrong rounding or clamp therefore shows up as the other colour and not as a slight
  // difference in shade.
  const std::string indexed_rgb =
      "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >>";
  // Black is written in two ways on purpose of the comparison: gray(0) where operands do not fit
  // or a tint space is refused, and rgb(0, 0, 0) where an RGB or CMYK space supplies it. In the
  // short lookup row seven bytes hold two complete entries and one byte over, so index 5 ends at
  // entry 1 although the space declares 9. In the failed Indexed lookup the index 1 itself is
  // taken as a gray component, which is why the result is white.
  const ColorCase cases[] = {
      // Device colours and the 8-bit rule.
      {"g 0.5: 127.5 rounds away from zero", "", {}, "0.5 g", gray(128)},
      {"k: the naive formula, then rounding", "", {}, "0.5 0 0 0 k", rgb(128, 255, 255)},
      {"components past 0..1 are clamped", "", {}, "2 -1 0.25 rg", rgb(255, 0, 64)},
      {"sc with four operands is CMYK", "", {}, "0 0 0 1 sc", rgb(0, 0, 0)},
      {"sc with two operands is no colour: black", "", {}, "1 1 sc", gray(0)},
      {"sc with five operands is no colour: black", "", {}, "1 1 1 1 1 sc", gray(0)},
      {"sc with a name outside a pattern space: black", "", {}, "1 g /P1 sc", gray(0)},
      // A change of space sets the space's initial colour.
      {"cs DeviceGray sets black", "", {}, "0.2 0.4 0.6 rg /DeviceGray cs", gray(0)},
      {"cs DeviceCMYK sets black (K 1)", "", {}, "1 g /DeviceCMYK cs", rgb(0, 0, 0)},
      {"cs of a DeviceRGB resource sets black", "/ColorSpace << /CS0 /DeviceRGB >>", {}, "1 g /CS0 cs",
       rgb(0, 0, 0)},
      {"cs of a CalRGB resource sets black", "/ColorSpace << /CS0 [/CalRGB << >>] >>", {}, "1 1 1 rg /CS0 cs",
       rgb(0, 0, 0)},
      {"cs of an ICCBased N 4 resource sets black", "/ColorSpace << /CS0 [/ICCBased 5 0 R] >>",
       {{5, "/N 4", "icc"}}, "1 g /CS0 cs", rgb(0, 0, 0)},
      {"cs of a Separation sets tint 1.0", separation(kExponential), {}, "1 g /CS0 cs", rgb(0, 0, 255)},
      {"cs of a Separation over CMYK: tint 1.0 of a yellow ink is yellow",
       "/ColorSpace << /CS0 [/Separation /Custom /DeviceCMYK 5 0 R] >>",
       {{5, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{0 exch 0 exch 0}"}}, "0 g /CS0 cs",
       rgb(255, 255, 0)},
      {"cs of a DeviceN sets 1.0 in each component",
       "/ColorSpace << /CS0 [/DeviceN [/A /B] /DeviceRGB 5 0 R] >>",
       {{5, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ add 2 div 0 0 3 -1 roll }"}},
       "1 g /CS0 cs", rgb(0, 0, 255)},
      {"a Separation whose tint fails starts black, not white",
       separation("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>"), {}, "1 g /CS0 cs",
       gray(0)},
      {"cs of an Indexed space sets entry 0", "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <00FF00FF0000>] >>",
       {}, "0 0 1 rg /CS0 cs", rgb(0, 255, 0)},
      {"a refused tint space starts black", separation("<< /FunctionType 2 /Domain [1 0] /C0 [0] /N 1 >>"), {},
       "1 g /CS0 cs", gray(0)},
      {"a name the resources lack keeps the colour", "", {}, "0.5 g /CS9 cs", gray(128)},
      {"Q restores the colour cs set inside q", "", {}, "0.5 g q /DeviceGray cs Q", gray(128)},
      // Separation with each function type: 0.5 gives (0, 0, 0.5).
      {"Separation, exponential tint", separation(kExponential), {}, "/CS0 cs 0.5 scn", rgb(0, 0, 128)},
      {"Separation, sampled tint", separation("5 0 R"), {kSampled}, "/CS0 cs 0.5 scn", rgb(0, 0, 128)},
      {"Separation, calculator tint", separation("5 0 R"), {kCalculator}, "/CS0 cs 0.5 scn",
       rgb(0, 0, 128)},
      {"Separation, stitching tint, first piece", separation(kStitching), {}, "/CS0 cs 0.25 scn",
       rgb(0, 0, 128)},
      {"Separation, stitching tint, second piece", separation(kStitching), {}, "/CS0 cs 0.75 scn",
       rgb(255, 0, 0)},
      {"Separation over DeviceCMYK: naive formula in single precision",
       "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
       "/C0 [0 0 0 0] /C1 [0.5 0 0 0.5] /N 1 >>] >>",
       {}, "/CS0 cs 1 scn", rgb(64, 128, 128)},
      {"DeviceN over a Separation: (0.2 + 0.6) / 2, then 1 - t",
       "/ColorSpace << /CS0 [/DeviceN [/A /B] [/Separation /S /DeviceGray "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] 5 0 R] >>",
       {{5, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }"}}, "/CS0 cs 0.2 0.6 scn",
       gray(153)},
      {"a Separation over ICCBased tints into the profile's family: N 3 is RGB",
       "/ColorSpace << /CS0 [/Separation /Spot [/ICCBased 5 0 R] " + std::string(kExponential) + "] >>",
       {{5, "/N 3", "icc"}}, "/CS0 cs 1 scn", rgb(0, 0, 255)},
      {"a Separation /Black over ICCBased N 1: tint 1 is black, not a gray operand of 1 (white)",
       "/ColorSpace << /CS0 [/Separation /Black [/ICCBased 5 0 R] "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >>",
       {{5, "/N 1", "icc"}}, "/CS0 cs 1 scn", gray(0)},
      {"a tint that fails to evaluate leaves the operand as gray",
       separation("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>"), {},
       "/CS0 cs 1 scn", gray(255)},
      // Refused tint Domains paint sc and scn black, the device forms not.
      {"Domain [1 0] refused", separation("<< /FunctionType 2 /Domain [1 0] /C0 [0 0 0] /C1 [0 0 1] /N 1 >>"),
       {}, "/CS0 cs 0.5 scn", gray(0)},
      {"Domain [0] refused", separation("5 0 R"),
       {{5, "/FunctionType 4 /Domain [0] /Range [0 1 0 1 0 1]", "{ 0 0 3 -1 roll }"}},
       "/CS0 cs 0.5 scn", gray(0)},
      {"Domain [0 1 0.5 0.5] refused", separation("5 0 R"),
       {{5, "/FunctionType 4 /Domain [0 1 0.5 0.5] /Range [0 1 0 1 0 1]", "{ 0 0 3 -1 roll }"}},
       "/CS0 cs 0.5 scn", gray(0)},
      {"a refused side still takes g", separation("<< /FunctionType 2 /Domain [1 0] /C0 [0] /N 1 >>"),
       {}, "/CS0 cs 0.5 g", gray(128)},
      {"a refused side ends at the next cs",
       separation("<< /FunctionType 2 /Domain [1 0] /C0 [0] /N 1 >>"), {},
       "/CS0 cs /DeviceGray cs 0.5 sc", gray(128)},
      // Indexed: halves round up, indices clamp, lookups truncate.
      {"Indexed 0.49 is entry 0", indexed_rgb, {}, "/CS0 cs 0.49 sc", rgb(255, 0, 0)},
      {"Indexed 0.5 is entry 1", indexed_rgb, {}, "/CS0 cs 0.5 sc", rgb(0, 255, 0)},
      {"Indexed 7 is clamped to hival", indexed_rgb, {}, "/CS0 cs 7 sc", rgb(0, 255, 0)},
      {"Indexed -3 is entry 0", indexed_rgb, {}, "/CS0 cs -3 sc", rgb(255, 0, 0)},
      {"a short lookup clamps to its complete entries",
       "/ColorSpace << /CS0 [/Indexed /DeviceRGB 9 <FF000000FF0000>] >>", {}, "/CS0 cs 5 sc",
       rgb(0, 255, 0)},
      {"Indexed over DeviceCMYK truncates: 200 x 201 / 255 = 157.6",
       "/ColorSpace << /CS0 [/Indexed /DeviceCMYK 0 <37000036>] >>", {}, "/CS0 cs 0 sc",
       rgb(157, 201, 201)},
      {"Indexed over DeviceGray", "/ColorSpace << /CS0 [/Indexed /DeviceGray 1 <10E0>] >>", {},
       "/CS0 cs 1 sc", rgb(0xE0, 0xE0, 0xE0)},
      {"Indexed over a Separation: byte 0x80 as the tint 128/255",
       "/ColorSpace << /CS0 [/Indexed [/Separation /Spot /DeviceRGB " + std::string(kExponential) +
           "] 1 <0080>] >>",
       {}, "/CS0 cs 1 sc", rgb(0, 0, 128)},
      {"cs DeviceRGB after Indexed drops the copy", indexed_rgb, {}, "/CS0 cs 1 0 0 sc /DeviceRGB cs 1 0 0 sc",
       rgb(255, 0, 0)},
      {"a failed Indexed lookup reads the index as gray",
       "/ColorSpace << /CS0 [/Indexed [/Separation /S [/ICCBased 5 0 R] " + std::string(kExponential) +
           "] 1 <0080>] >>",
       {{5, "/N 1", "icc"}}, "/CS0 cs 1 sc", gray(255)},
      // CIE spaces: also applied to g and rg while the space is current.
      {"CalRGB identity, default white: sc 1 0 0 is not pure red",
       "/ColorSpace << /CS0 [/CalRGB << >>] >>", {}, "/CS0 cs 1 0 0 sc", rgb(255, 0, 67)},
      {"CalRGB goes on applying to rg", "/ColorSpace << /CS0 [/CalRGB << >>] >>", {},
       "/CS0 cs 1 0 0 rg", rgb(255, 0, 67)},
      {"CalGray with gamma 2.2", "/ColorSpace << /CS0 [/CalGray << /Gamma 2.2 >>] >>", {},
       "/CS0 cs 0.5 sc", gray(128)},
      {"a WhitePoint with Y 0 is the default",
       "/ColorSpace << /CS0 [/CalRGB << /WhitePoint [0.9642 0 0.8249] >>] >>", {},
       "/CS0 cs 1 0 0 sc", rgb(255, 0, 67)},
      // Transfer functions change device colours, never tints or indices.
      {"a transfer function inverts rg",
       "/ExtGState << /T << /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>", {},
       "/T gs 1 0 0 rg", rgb(0, 255, 255)},
      {"a stitching transfer function",
       "/ExtGState << /T << /TR << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
       "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >>] >> >> >>",
       {}, "/T gs 0.25 g", gray(128)},
      {"a transfer function of the wrong output count leaves the component",
       "/ExtGState << /T << /TR " + std::string(kStitching) + " >> >>", {}, "/T gs 0.25 g", gray(64)},
      {"per-component transfer: only the first listed",
       "/ExtGState << /T << /TR [<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> /Identity "
       "/Identity /Identity] >> >>",
       {}, "/T gs 1 1 0 rg", rgb(0, 255, 0)},
      {"a transfer whose result is NaN leaves the component",
       "/ExtGState << /T << /TR 5 0 R >> >>", {{5, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop -1 sqrt }"}},
       "/T gs 0.5 g", gray(128)},
      {"transfer functions leave tints alone",
       separation(kExponential) + " /ExtGState << /T << /TR << /FunctionType 2 /Domain [0 1] /C0 [1] "
                                  "/C1 [0] /N 1 >> >> >>",
       {}, "/T gs /CS0 cs 0.5 scn", rgb(0, 0, 128)},
      // q and Q restore the colour-space state, Indexed copy and refusal included.
      {"Q ends an Indexed space chosen inside q", indexed_rgb, {}, "q /CS0 cs Q 1 sc", gray(255)},
      {"Q ends a refusal made inside q",
       separation("<< /FunctionType 2 /Domain [1 0] /C0 [0] /N 1 >>"), {}, "q /CS0 cs Q 0.5 sc", gray(128)},
      {"Q brings back the Indexed space of its q", indexed_rgb, {},
       "/CS0 cs q /DeviceRGB cs Q 1 sc", rgb(0, 255, 0)},
  };
  // One list serves all groups; the trace text set in check_fill tells which row failed.
  for (const ColorCase& c : cases) check_fill(c);
}

// One input and one output, t to 1 - t. Running it twice gives the input back, so a result tells
// how often it was applied: 0.25 ends as 191 after one pass and as 64 after two.
pdf::Function invert_function() {
  pdf::Function::Interpolated f;
  f.dims.push_back({{0, 1}, {0, 1}, 1, 0, 1});
  return f;
}

// Calls the conversion functions directly, with values that a content stream cannot deliver: PDF
// has no way to write NaN or infinity as a number, and a lookup table can be absent altogether.
TEST(ColorConversion, RoutinesTheImageCodeShares) {
  using pdf::ColorSpace;
  // Indexed, Separation and DeviceN refer to their base or alternate space through a shared
  // pointer to const, so a space has to be wrapped like this before another can be built on it.
  const auto space = [](ColorSpace::Value v) { return std::make_shared<const ColorSpace>(ColorSpace{std::move(v)}); };
  const auto lookup = [](std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  };
  // Entry 0 is 1 2 3 and entry 1 is 4 5 6. Rgb24 keeps red in its lowest byte, so entry 0 reads
  // 0x030201, with the bytes in reverse of their written order.
  const ColorSpace::Indexed rgb_table{space(ColorSpace::DeviceRGB{}), 1, lookup({1, 2, 3, 4, 5, 6})};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Casting NaN or an infinity to an integer is undefined in C++, so the index has to be settled
  // before any cast. The two infinities go to the ends of the table, as finite values outside it
  // do.
  EXPECT_EQ(color_to_rgb8(rgb_table, nan), Rgb24{0x030201}) << "NaN is entry 0";
  EXPECT_EQ(color_to_rgb8(rgb_table, -inf), Rgb24{0x030201});
  EXPECT_EQ(color_to_rgb8(rgb_table, inf), Rgb24{0x060504}) << "+inf is the highest entry";
  // The highest index of 255 promises a table that is not there. Index 3 is within that range, so
  // clamping alone does not help: the missing bytes themselves have to read as zero.
  const ColorSpace::Indexed empty{space(ColorSpace::DeviceRGB{}), 255, nullptr};
  EXPECT_EQ(color_to_rgb8(empty, 3), Rgb24{0}) << "no table reads zeros";
  // With no component count an entry is taken to be one byte long. That byte lands in red alone,
  // giving 0x000009, whereas a Gray value fills all three channels, as 0x070707 does further down.
  const ColorSpace::Indexed icc2{space(ColorSpace::IccBased{}), 0, lookup({9})};
  EXPECT_EQ(color_to_rgb8(icc2, 0), Rgb24{9}) << "an ICC profile of unknown N: one byte, as red";

  // The same numbers as the Indexed over DeviceCMYK row, 0x37 being 55 and 0x36 being 54: 200 x
  // 201 / 255 = 157.6 is cut to 157, and 255 x 201 / 255 is exactly 201. The k operator rounds
  // instead, so the two paths must not be merged without changing results.
  EXPECT_EQ(color_value_to_rgb24(color::Cmyk{55, 0, 0, 54}), Rgb24{157 | 201 << 8 | 201 << 16}) << "truncated";
  EXPECT_EQ(color_value_to_rgb24(color::Gray{7}), Rgb24{0x070707});
  EXPECT_EQ(color_value_to_rgb24(color::Sc{}), Rgb24{0});
  // The components are all 1, which would be white if they were read; the kind None has to win
  // over them.
  EXPECT_EQ(device_color_to_value(DeviceColor{DeviceColor::Kind::None, {1, 1, 1, 1}}), ColorValue(color::Gray{0}));
  // Comparisons with NaN are false, so a clamp made of comparisons can let it through to the cast.
  EXPECT_EQ(device_color_to_value(DeviceColor{DeviceColor::Kind::Gray, {nan, 0, 0, 0}}), ColorValue(color::Gray{0}))
      << "NaN is 0, never an undefined byte";

  // The first argument is the alternate space and the second the function that tints into it. The
  // result is an optional, empty when the alternate cannot be used.
  const std::optional<TintSpace> gray_tint = clone_color_space(ColorSpace{ColorSpace::CalGray{}}, invert_function());
  ASSERT_TRUE(gray_tint);
  EXPECT_TRUE(std::holds_alternative<TintSpace::Gray>(gray_tint->alternate)) << "a calibrated alternate is its family";
  // 0.25 is inverted to 0.75, and 191.25 rounds to 191.
  EXPECT_EQ(tint_to_color_value(*gray_tint, std::vector<double>{0.25}), ColorValue(color::Gray{191}));
  // A failure comes back as an empty optional, not as a substitute colour, so the choice of a
  // fallback stays with the caller.
  EXPECT_EQ(tint_to_color_value(*gray_tint, {}), std::nullopt) << "no inputs";
  // These are components of the alternate space, past the tint function: a gray alternate takes
  // one, and two are refused instead of the second being dropped.
  EXPECT_EQ(convert_color_components(*gray_tint, std::vector<float>{1, 2}), std::nullopt) << "a count that does not fit";
  // Without a component count the profile has no device family to tint into, unlike the N 1 and N
  // 3 profiles in the table above. The Indexed space in the next check is refused as an alternate
  // too.
  EXPECT_FALSE(clone_color_space(ColorSpace{ColorSpace::IccBased{}}, invert_function()));
  EXPECT_FALSE(clone_color_space(ColorSpace{rgb_table}, invert_function()));
  // The inner space lists no colorant names. Counting them literally would give a space of zero
  // inputs, and a tint without inputs yields no colour, as checked above.
  const std::optional<TintSpace> nameless = clone_color_space(
      ColorSpace{ColorSpace::DeviceN{{}, space(ColorSpace::DeviceGray{}), invert_function(), std::nullopt}},
      invert_function());
  ASSERT_TRUE(nameless);
  const auto* nested = std::get_if<TintSpace::Nested>(&nameless->alternate);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->components, 1u) << "a DeviceN without names counts one";
  // The outer function turns 0.25 into 0.75 and the nested one turns it back to 0.25; 63.75 rounds
  // to 64.
  EXPECT_EQ(tint_to_color_value(*nameless, std::vector<double>{0.25}), ColorValue(color::Gray{64}))
      << "inverted twice";

  // Separations inside Separations: the walk stops at its budget, however
  // deep a space built elsewhere than the reader (which stops sooner) goes.
  const auto chain = [&](std::size_t depth) {
    // Built from the inside out: the gray space is the core and each turn wraps one more
    // Separation around it. The final clone adds a tint function of its own on the outside, so
    // depth 0 would still be a valid tint space.
    std::shared_ptr<const ColorSpace> inner = space(ColorSpace::DeviceGray{});
    for (std::size_t i = 0; i < depth; ++i)
      inner = space(ColorSpace::Separation{pdf::Name("S"), inner, invert_function()});
    return clone_color_space(*inner, invert_function());
  };
  EXPECT_TRUE(chain(kMaxColorSpaceNesting)) << "within the budget";
  EXPECT_FALSE(chain(kMaxColorSpaceNesting + 2)) << "past the budget";
  // A depth that does not follow the constant: it has to stay above kMaxColorSpaceNesting if that
  // limit is ever raised.
  EXPECT_FALSE(chain(1000)) << "far past it";
}

// Only the white point differs between the two parameter sets. The same XYZ triple goes through
// both, so the difference in the results comes from the adaptation alone.
TEST(ColorConversion, CalibratedWhiteIsAdaptedToWhite) {
  CieParams d50;
  d50.white_point = {0.9642, 1, 0.8249};
  // With the identity matrix the components are XYZ: the space's own white.
  const std::array<double, 3> adapted = cie_to_rgb(d50, 0.9642, 1, 0.8249);
  for (double v : adapted) EXPECT_NEAR(v, 1, 0.002);
  CieParams d65;  // the default white point is taken as D65: no adaptation
  const std::array<double, 3> plain = cie_to_rgb(d65, 0.9642, 1, 0.8249);
  // The Z of D65 white is about 1.089, so 0.8249 leaves blue clearly short of 1 when nothing is
  // scaled.
  EXPECT_LT(plain[2], 0.9) << "unadapted, the D50 white is yellowish";
  pdf::Dictionary dict;
  // All three entries have a form that cannot be taken as it stands, and each is settled
  // separately: a gamma list of two and a matrix of one number fall back to their defaults, 1 for
  // each gamma and the identity matrix.
  dict.insert("Gamma", pdf::Array{pdf::Primitive::number(2), pdf::Primitive::integer(3)});
  dict.insert("Matrix", pdf::Array{pdf::Primitive::integer(1)});
  // Scaling by Y = 2 turns 2 2 4 into 1 1 2. A Y of 0 cannot be divided by, which is why the table
  // above expects the default white point there.
  dict.insert("WhitePoint",
              pdf::Array{pdf::Primitive::integer(2), pdf::Primitive::integer(2), pdf::Primitive::integer(4)});
  const CieParams parsed = parse_cie_params(dict, false);
  EXPECT_EQ(parsed.gamma, (std::array<double, 3>{1, 1, 1})) << "two gammas are neither one nor three";
  EXPECT_EQ(parsed.matrix, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(parsed.white_point, (std::array<double, 3>{1, 1, 2})) << "divided by its Y";
}

}  // namespace
}  // namespace ofd::pdf2ofd::color_test
