// PostScript calculator functions: every operator's result, parse errors,
// execution errors and the stack and nesting bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <limits>
#include <string>
#include <vector>

#include "pdf/function/postscript_calc.h"
#include "pdf/limits.h"

namespace ofd::pdf::function_postscript_test {
namespace {

// Runs `program` on `inputs` and returns the whole resulting stack.
PdfResult<std::vector<float>> run(const std::string& program, std::vector<float> inputs = {}) {
  // A program that does not parse hands back the parser's own error, while a failed execution
  // becomes PostScriptExec, so a test can tell the two stages apart.
  PdfResult<PsFunc> f = parse_ps_function(program);
  if (!f) return pdf_fail(f.error());
  // ps_execute works in place: the inputs form the bottom of the stack, and whatever the program
  // leaves untouched is still there in the result.
  std::vector<float> stack = std::move(inputs);
  if (!ps_execute(f->ops, stack)) return pdf_fail(PdfReadError::PostScriptExec{});
  return stack;
}

// One row of the operator table. The expected values are the complete final stack, bottom first,
// so a row can chain several independent calculations and check all their results at once.
struct OpCase {
  const char* program;
  std::vector<float> expected;
  // GoogleTest finds this friend by argument-dependent lookup and prints the program text in its
  // messages instead of the bytes of the struct.
  friend void PrintTo(const OpCase& c, std::ostream* os) { *os << c.program; }
};

// NaN is unequal even to itself, so rows that expect it need their own branch in the Results test.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Booleans sit on the stack as 1 and 0. A roll count wraps: 3 4 roll moves as 3 1 roll does, since
// 4 mod 3 is 1, and turns 1 2 3 into 3 1 2. idiv truncates towards zero (-7 by 2 gives -3), and
// round takes halves away from zero (-2.5 gives -3). A literal or quotient of 2147483648, too
// large for a 32-bit integer, is expected as a real. compiled_programs takes these rows too, so a
// new one must also parse and compile.
const OpCase kOps[] = {
    // Literals.
    {"{ 7 +7 -7 3.5 -.5 2. 1e2 2147483648 true false }",
     {7, 7, -7, 3.5f, -0.5f, 2, 100, 2147483648.0f, 1, 0}},
    // Stack operators.
    {"{ 1 2 dup }", {1, 2, 2}},
    {"{ 1 2 exch }", {2, 1}},
    {"{ 1 2 pop }", {1}},
    {"{ 1 2 3 2 copy }", {1, 2, 3, 2, 3}},
    {"{ 1 2 0 copy }", {1, 2}},
    {"{ 1 2 3 0 index }", {1, 2, 3, 3}},
    {"{ 1 2 3 2 index }", {1, 2, 3, 1}},
    {"{ 1 2 3 3 1 roll }", {3, 1, 2}},
    {"{ 1 2 3 3 -1 roll }", {2, 3, 1}},
    {"{ 1 2 3 3 4 roll }", {3, 1, 2}},
    {"{ 1 2 3 0 5 roll }", {1, 2, 3}},
    // Arithmetic.
    {"{ 2 3 add 2 3 sub 2 3 mul 3 2 div }", {5, -1, 6, 1.5f}},
    {"{ 1 0 div }", {kInf}},
    {"{ 5 3 idiv -7 2 idiv 7.9 2 idiv }", {1, -3, 3}},
    {"{ -7 2 mod 7 -2 mod }", {-1, 1}},
    {"{ -2147483648 -1 idiv }", {2147483648.0f}},
    {"{ 3 neg -3 abs }", {-3, 3}},
    {"{ 1.2 ceiling -1.2 ceiling 1.8 floor -1.2 floor }", {2, -1, 1, -2}},
    {"{ 2.5 round -2.5 round 2.4 round }", {3, -3, 2}},
    {"{ 2.7 truncate -2.7 truncate -2.7 cvi 2.5 cvr }", {2, -2, -2, 2.5f}},
    {"{ 2 10 exp 100 log 1 ln 16 sqrt }", {1024, 2, 0, 4}},
    {"{ -1 sqrt }", {kNan}},
    {"{ 45 sin 60 cos }", {0.70710677f, 0.5f}},
    {"{ -1 0 atan 1 -1 atan 0 1 atan }", {270, 135, 0}},
    // Bits and logic.
    {"{ 1 3 bitshift 16 -2 bitshift -16 -2 bitshift 5 0 bitshift 1 33 bitshift }",
     {8, 4, -4, 5, 2}},
    {"{ true false and true false or true true xor 12 10 and 12 10 or 12 10 xor }",
     {0, 1, 0, 8, 14, 6}},
    {"{ true not false not 5 not }", {0, 1, -6}},
    {"{ 1 1 eq 1 2 ne 2 1 gt 1 1 ge 1 2 lt 2 2 le 2 1 lt }", {1, 1, 1, 1, 1, 1, 0}},
    {"{ -1 sqrt dup eq -1 sqrt dup ne }", {0, 1}},
    // Control.
    {"{ 1 { 5 } if 0 { 6 } if }", {5}},
    {"{ 1 { 5 } { 6 } ifelse 0 { 5 } { 6 } ifelse }", {5, 6}},
    {"{ -1 sqrt { 7 } if }", {7}},
    {"{ { 1 2 } 3 }", {1, 2, 3}},
    {"{ 1 { 2 { 3 } if } if }", {3}},
};

// The fixture holds no state; it only ties the test to OpCase as its parameter type.
class PsOperators : public ::testing::TestWithParam<OpCase> {};

TEST_P(PsOperators, Results) {
  const OpCase& c = GetParam();
  const PdfResult<std::vector<float>> out = run(c.program);
  ASSERT_TRUE(out.has_value()) << c.program;
  // The sizes must agree before the loop, which indexes the result by the expected length; the
  // ASSERT form leaves the test here if they differ.
  ASSERT_EQ(out->size(), c.expected.size()) << c.program;
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const float want = c.expected[i];
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan((*out)[i])) << c.program << " [" << i << "]";
    } else if (std::isinf(want)) {
      // Infinity needs an exact comparison: the tolerance below would itself be infinite and the
      // difference of two equal infinities is NaN, so a nearness check could not pass.
      EXPECT_EQ((*out)[i], want) << c.program << " [" << i << "]";
    } else {
      // The tolerance grows with the expected value and has a floor for zeros: about 0.001 for
      // 1024, and 0.000001 for 0.
      EXPECT_NEAR((*out)[i], want, std::fabs(want) * 1e-6f + 1e-6f)
          << c.program << " [" << i << "]";
    }
  }
}

// Without this instantiation the parameterized test has no rows to run on; ValuesIn turns each
// element of kOps into a test of its own.
INSTANTIATE_TEST_SUITE_P(Table, PsOperators, ::testing::ValuesIn(kOps));

// These cases go through ps_function_apply, where the caller fixes the number of outputs, unlike
// run, which returns however many values are left.
TEST(PsFunction, Apply) {
  struct Case {
    const char* program;
    std::vector<float> inputs;
    std::vector<float> expected;
  };
  // Text outside the outer braces is skipped, as the prefix and suffix row shows. A condition may
  // come straight from the inputs: { {2} if } on 1 consumes the 1 and leaves 2. On -0.5, dup 0 ge
  // yields 0, the procedure is skipped and the input comes back unchanged.
  const Case cases[] = {
      {"{ 2 mul }", {3}, {6}},
      {"{ }", {0.25f}, {0.25f}},
      {"{2 mul}", {4}, {8}},
      {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.7f}, {1}},
      {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.3f}, {0}},
      {"{ 45 sin }", {}, {0.70710677f}},
      {"{ exch }", {1, 2}, {2, 1}},
      {"prefix { 1 add } suffix", {1}, {2}},
      // Braces need no white space around them.
      {"{dup 0 ge {pop 1} if}", {0.5f}, {1}},
      {"{dup 0 ge {pop 1} if}", {-0.5f}, {-0.5f}},
      {"{ {2} if }", {1}, {2}},
      {"{0.5 gt{1}{0}ifelse}", {0.7f}, {1}},
  };
  for (const Case& c : cases) {
    const PdfResult<PsFunc> f = parse_ps_function(c.program);
    ASSERT_TRUE(f.has_value()) << c.program;
    // The output is sized from the expected values because ps_function_apply rejects a length that
    // differs from the final stack.
    std::vector<float> out(c.expected.size());
    ASSERT_TRUE(ps_function_apply(*f, c.inputs, out).has_value()) << c.program;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.program;
  }
}

TEST(PsFunction, ApplyFailures) {
  std::vector<float> two(2);
  // The program itself runs and leaves the single value 2; the call fails because the output has
  // two slots. That is reported as a length error, distinct from the PostScriptExec of the
  // programs below.
  const PdfResult<void> wrong_count =
      ps_function_apply(*parse_ps_function("{ 1 add }"), std::vector<float>{1}, two);
  ASSERT_FALSE(wrong_count.has_value());
  EXPECT_EQ(wrong_count.error(),
            PdfReadError(PdfReadError::Other{"incorrect output length: expected 1, found 2."}));

  std::vector<float> one(1);
  // Each program parses and then fails on the one input 1. { 1 2 5 1 roll } asks for five values
  // where three remain, and { { add } if } spends the input as its condition, so add finds an
  // empty stack. idiv and mod fail on a zero divisor, whereas div gives infinity in kOps.
  const char* exec_failures[] = {
      "{ add }",      "{ pop pop }", "{ 3 copy }",     "{ 1 index }", "{ 1 2 5 1 roll }",
      "{ 1 0 idiv }", "{ 1 0 mod }", "{ { add } if }", "{ exch }",    "{ 1 roll }",
  };
  for (const char* program : exec_failures) {
    const PdfResult<PsFunc> f = parse_ps_function(program);
    ASSERT_TRUE(f.has_value()) << program;
    const PdfResult<void> out = ps_function_apply(*f, std::vector<float>{1}, one);
    ASSERT_FALSE(out.has_value()) << program;
    EXPECT_EQ(out.error(), PdfReadError(PdfReadError::PostScriptExec{})) << program;
  }
}

TEST(PsParse, Failures) {
  const char* bad[] = {
      "2 mul",               // no braces
      "} 2 mul {",           // no "}" after the "{"
      "{ { 2 mul }",         // unclosed procedure
      "{ 2 } mul }",         // "}" with only the body open
      "{ 2}}",               // "}" with only the body open, without white space
      "{ if }",              // if without procedure
      "{ 1 if }",            // if after a number
      "{ { 1 } ifelse }",    // ifelse with one procedure
      "{ 1 { 2 } ifelse }",  // ifelse after a number and a procedure
      "{ dupp }",            // misspelt keyword
      "{ Add }",             // keywords are case-sensitive
      "{ 1.2.3 }",           // not a number
      "{ + }",               // sign alone
      "{ 1e }",              // exponent without digits
  };
  for (const char* program : bad) {
    const PdfResult<PsFunc> f = parse_ps_function(program);
    ASSERT_FALSE(f.has_value()) << program;
    // Broken structure and unknown words end in the same error here, whereas parse_ps_token,
    // called directly on a word such as nan, names it in its message.
    EXPECT_EQ(f.error(), PdfReadError(PdfReadError::PostScriptParse{})) << program;
  }
}

TEST(PsParse, Tokens) {
  EXPECT_EQ(parse_ps_token("7")->kind, PostScriptOp::Kind::Int);
  EXPECT_EQ(parse_ps_token("+7")->integer, 7);
  // The 32-bit range decides the kind: -2147483648 is its lowest value and stays an integer, while
  // 2147483648 is one past its highest and becomes a real.
  EXPECT_EQ(parse_ps_token("-2147483648")->kind, PostScriptOp::Kind::Int);
  EXPECT_EQ(parse_ps_token("2147483648")->kind, PostScriptOp::Kind::Value);
  EXPECT_EQ(parse_ps_token("3.5")->number, 3.5f);
  EXPECT_EQ(parse_ps_token("true")->kind, PostScriptOp::Kind::Bool);
  EXPECT_EQ(parse_ps_token("roll")->kind, PostScriptOp::Kind::Roll);
  // Common C and C++ number parsers accept nan and inf as floats; here both must be treated as
  // unknown operators.
  EXPECT_EQ(parse_ps_token("nan").error(),
            PdfReadError(PdfReadError::Other{"unimplemented op nan"}));
  EXPECT_EQ(parse_ps_token("inf").error(),
            PdfReadError(PdfReadError::Other{"unimplemented op inf"}));

  // if and ifelse take over their procedures.
  const PsFunc f = *parse_ps_function("{ 1 { 2 } { 3 } ifelse }");
  // Two operations remain of the four items in the text: the push of 1 and the IfElse. The
  // procedures { 2 } and { 3 } no longer stand in the list but inside the IfElse, the first as
  // proc and the second as else_proc.
  ASSERT_EQ(f.ops.size(), 2u);
  ASSERT_EQ(f.ops[1].kind, PostScriptOp::Kind::IfElse);
  ASSERT_EQ(f.ops[1].proc.size(), 1u);
  EXPECT_EQ(f.ops[1].proc[0].integer, 2);
  ASSERT_EQ(f.ops[1].else_proc.size(), 1u);
  EXPECT_EQ(f.ops[1].else_proc[0].integer, 3);
}

// The compiled form of a program against the interpreter: the same
// outcome and the same bits, on stacks of a few inputs and on stacks so
// full that the room a fused constant needs decides. Programs: every
// operator of the table, constants folded into operators and into each
// other, counts that are constants, and conditionals whose targets no fold
// may cross.
std::vector<std::string> compiled_programs() {
  // Both callers assert that each text parses and compiles, so a program added here must do both.
  // It may well fail when run, since the callers compare the outcome as well as the values.
  std::vector<std::string> programs;
  for (const OpCase& c : kOps) programs.emplace_back(c.program);
  // The conditional rows guard against folding across a jump target. In { 2 1 { 3 } if add } the
  // add works on 2 and 3, but in { 2 0 { 3 } if add } it works on the input and 2, so the 3 must
  // not be folded into the add. Counts such as -1, 1001 and 1e30 try constant counts far from the
  // usual ones.
  for (const char* p : {
           "{ 0.5 sub exch 0.5 sub dup mul exch dup mul add sqrt 2 sqrt mul }",
           "{ 2 copy add 90 mul sin dup mul 3 1 roll 180 mul sin dup mul exch 3 -1 roll }",
           "{ 1 2 add }", "{ 1 2 3 4 add add add }", "{ 2 copy }", "{ 0 copy }",
           "{ 1 copy }", "{ 3 copy }", "{ 1001 copy }", "{ -1 copy }", "{ 0 index }",
           "{ 1 index }", "{ 2 index 3 index }", "{ 2 1 roll }", "{ 3 -1 roll }",
           "{ 0 0 roll }", "{ 2 0 roll }", "{ 4 5 roll }", "{ 1e30 1 roll }", "{ 2 1e30 roll }",
           "{ 2 3 exp 1 1 atan 5 2 bitshift true false xor 3 4 lt }", "{ 7 0 idiv }",
           "{ 7 2 mod }", "{ 0 mod }", "{ 2 idiv }", "{ 2 sub 3 div 4 mul 5 add }",
           "{ 2 exp 3 atan 1 bitshift 2 and 3 or 1 xor 2 eq 0 ne 1 gt 0 ge 1 lt 2 le }",
           "{ neg abs ceiling floor round truncate cvi cvr ln log sqrt sin cos not }",
           "{ 16 sqrt 30 sin 60 cos -2 abs 2.5 neg 1.5 floor 2 ln 100 log 5 not 3 cvi }",
           "{ dup mul }", "{ dup dup mul mul }", "{ exch dup mul exch pop }", "{ pop pop pop }",
           "{ 2 1 { 3 } if add }", "{ 2 0 { 3 } if add }", "{ 1 { 2 } { 3 } ifelse 4 add }",
           "{ 0 { 2 } { 3 } ifelse 4 add }", "{ dup 0.5 gt { 1 sub } { 2 mul } ifelse }",
           "{ dup 0 lt { pop 0 } if dup 1 gt { pop 1 } if 3 mul }", "{ { 1 } if }",
           "{ 0 { 1 2 3 } { 4 } ifelse 1 { 5 6 add } if }", "{ cvr }", "{ 3 cvr 4 }",
           "{ exch 2 copy idiv 3 1 roll mod }", "{ 2 copy add 2 index 2 index mul 4 2 roll sub }",
           "{ dup dup add exch 1 exch sub mul }", "{ 1 exch div 3 exp 2 atan }",
       })
    programs.emplace_back(p);
  return programs;
}

TEST(PsProgram, RunsAsTheInterpreter) {
  const std::vector<std::string> programs = compiled_programs();
  std::vector<std::vector<float>> stacks = {{}, {0.25f}, {0.25f, 0.75f}, {-3, 7, 0.5f}, {kNan, 2}};
  // Nearly full stacks catch folds that forget the room their constants took. With one free slot,
  // { 1 2 add } fails in the interpreter at the second push, so a compiled form that merely pushes
  // 3 must fail as well.
  for (std::size_t n : {kPsMaxStackDepth - 3, kPsMaxStackDepth - 2, kPsMaxStackDepth - 1,
                        kPsMaxStackDepth})
    stacks.emplace_back(n, 0.5f);

  for (const std::string& text : programs) {
    const PdfResult<PsFunc> f = parse_ps_function(text);
    ASSERT_TRUE(f.has_value()) << text;
    const std::optional<PsProgram> program = PsProgram::compile(f->ops);
    ASSERT_TRUE(program.has_value()) << text;
    for (const std::vector<float>& inputs : stacks) {
      std::vector<float> interpreted = inputs;
      const bool interpreter_ok = ps_execute(f->ops, interpreted);
      // The compiled program works in storage of the full permitted depth and keeps the count of
      // live values in depth, which goes in as the number of inputs and comes out as the number of
      // results.
      std::vector<float> storage(kPsMaxStackDepth);
      std::copy(inputs.begin(), inputs.end(), storage.begin());
      std::size_t depth = inputs.size();
      const bool compiled_ok = program->run(storage, depth);
      ASSERT_EQ(compiled_ok, interpreter_ok) << text << " on " << inputs.size() << " inputs";
      // After a failure only the outcome is compared; what either stack then holds is left open.
      if (!interpreter_ok) continue;
      ASSERT_EQ(depth, interpreted.size()) << text << " on " << inputs.size() << " inputs";
      for (std::size_t i = 0; i < depth; ++i) {
        // Comparing bits lets a NaN match the same NaN, which == would refuse, and tells -0 from
        // 0, which == would not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(storage[i]),
                  std::bit_cast<std::uint32_t>(interpreted[i]))
            << text << " on " << inputs.size() << " inputs, value " << i;
      }
    }
  }
}

// The lane form against the interpreter, point by point: the same outcome
// and the same bits for points of 0 to 3 inputs whose values run through
// zeros, signs, fractions, NaN and infinities (so integer divisions by 0
// fail some points and not others), in runs of every length up to a full
// one. Where no lane form is made, the program is not straight or every
// point of that input count fails.
TEST(PsLanes, RunsAsTheInterpreter) {
  const float values[] = {0.25f, 0, -3, 7, kNan, 2, -0.5f, kInf, 1, 1e30f, -kInf, 0.75f};
  // There are twelve values, and the step of 5 between inputs gives the inputs of one point
  // different entries: point 0 takes entries 0, 5 and 10, which are 0.25, 2 and minus infinity.
  constexpr std::size_t kValues = std::size(values);
  for (const std::string& text : compiled_programs()) {
    const PdfResult<PsFunc> f = parse_ps_function(text);
    ASSERT_TRUE(f.has_value()) << text;
    const std::optional<PsProgram> program = PsProgram::compile(f->ops);
    ASSERT_TRUE(program.has_value()) << text;
    for (std::size_t inputs = 0; inputs <= 3; ++inputs) {
      // Point k takes values[(k + 5 i) mod n] as its input i.
      const auto point = [&](std::size_t k) {
        std::vector<float> in;
        for (std::size_t i = 0; i < inputs; ++i) in.push_back(values[(k + 5 * i) % kValues]);
        return in;
      };
      const std::optional<PsLanes> lanes = PsLanes::compile(*program, inputs);
      if (!lanes) {
        if (!program->straight()) continue;
        // A straight program without a lane form must fail whatever the values, as { pop pop pop }
        // does on two inputs. Points repeat after kValues, so one round covers them all.
        for (std::size_t k = 0; k < kValues; ++k) {
          std::vector<float> stack = point(k);
          EXPECT_FALSE(ps_execute(f->ops, stack)) << text << ": no lane form, yet point " << k << " runs";
        }
        continue;
      }
      ASSERT_TRUE(program->straight()) << text;
      // The lane count caps the run. Otherwise 3 * 12 + 1 gives 37 points, which is three rounds
      // of the values and one more.
      const std::size_t count = std::min<std::size_t>(lanes->lanes(), 3 * kValues + 1);
      // Data is laid out by input, not by point: in[i][k] is input i of point k, and out[j][k]
      // below is stack value j of that point.
      std::vector<std::vector<float>> in(inputs, std::vector<float>(count));
      for (std::size_t k = 0; k < count; ++k) {
        const std::vector<float> p = point(k);
        for (std::size_t i = 0; i < inputs; ++i) in[i][k] = p[i];
      }
      // The columns have their final size before their addresses are taken and are not resized
      // afterwards, so the pointers stay valid for all the runs.
      std::vector<const float*> in_ptrs;
      for (const auto& column : in) in_ptrs.push_back(column.data());
      std::vector<std::vector<float>> out(lanes->outputs(), std::vector<float>(count));
      std::vector<float*> out_ptrs;
      for (auto& column : out) out_ptrs.push_back(column.data());
      std::vector<std::uint8_t> failed(count, 0);
      PsLanes::Scratch scratch;
      // Every run length from 1 up, on the same scratch.
      for (std::size_t n = 1; n <= count; n += n < 4 ? 1 : 7) {
        // The flags are cleared so that a failure marked during an earlier, shorter run cannot be
        // taken for one of this run.
        std::fill(failed.begin(), failed.end(), 0);
        lanes->run(in_ptrs, n, out_ptrs, failed.data(), scratch);
        // Only the first n points belong to this run; later entries of the output columns may
        // still be unwritten.
        for (std::size_t k = 0; k < n; ++k) {
          std::vector<float> stack = point(k);
          const bool ok = ps_execute(f->ops, stack);
          ASSERT_EQ(failed[k] == 0, ok) << text << ", " << inputs << " inputs, point " << k;
          if (!ok) continue;
          // Points that succeed must all end at the same depth, the one the lane form states as
          // its number of outputs.
          ASSERT_EQ(stack.size(), lanes->outputs()) << text;
          for (std::size_t j = 0; j < stack.size(); ++j) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[j][k]), std::bit_cast<std::uint32_t>(stack[j]))
                << text << ", " << inputs << " inputs, point " << k << ", output " << j;
          }
        }
      }
    }
  }
}

// Runaway programs stop at the stack and nesting bounds.
TEST(PsLimits, StackAndNesting) {
  // The text is left without its closing brace so that each check below can add its own ending.
  // Exactly kPsMaxStackDepth values fit; one more fails, whether a literal or dup pushes it.
  std::string pushes = "{";
  for (std::size_t i = 0; i < kPsMaxStackDepth; ++i) pushes += " 1";
  EXPECT_TRUE(run(pushes + " }").has_value());
  EXPECT_FALSE(run(pushes + " 1 }").has_value());
  EXPECT_FALSE(run(pushes + " dup }").has_value());
  // The ten values and their copy already take twenty places, so the full set of pushes overflows;
  // substr(1) drops the second opening brace.
  EXPECT_FALSE(run("{ 1 2 3 4 5 6 7 8 9 10 " + std::string(" 10 copy") + pushes.substr(1) + " }")
                   .has_value());

  // Builds depth procedures inside the outer braces: a depth of 2 gives { { { 1 } } }.
  auto nested = [](std::size_t depth) {
    std::string p = "{";
    for (std::size_t i = 0; i < depth; ++i) p += " {";
    p += " 1";
    for (std::size_t i = 0; i < depth; ++i) p += " }";
    return p + " }";
  };
  // One below the bound runs and one above it is a parse error, so the parser stops before
  // anything executes. The depth of exactly kPsMaxNesting is not tested.
  EXPECT_TRUE(run(nested(kPsMaxNesting - 1)).has_value());
  const PdfResult<std::vector<float>> deep = run(nested(kPsMaxNesting + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), PdfReadError(PdfReadError::PostScriptParse{}));
  // Hand-built operations nested past the bound fail in execution.
  PostScriptOp op;
  op.kind = PostScriptOp::Kind::Int;
  // Each turn wraps the operation so far in a new procedure, which puts the integer kPsMaxNesting
  // + 2 levels down. Building it by hand goes around the parser's bound, so that ps_execute and
  // compile must apply their own.
  for (std::size_t i = 0; i < kPsMaxNesting + 2; ++i) {
    PostScriptOp outer;
    outer.kind = PostScriptOp::Kind::Proc;
    outer.proc.push_back(std::move(op));
    op = std::move(outer);
  }
  std::vector<float> stack;
  EXPECT_FALSE(ps_execute(std::span<const PostScriptOp>(&op, 1), stack));
  EXPECT_FALSE(PsProgram::compile(std::span<const PostScriptOp>(&op, 1)).has_value());
}

}  // namespace
}  // namespace ofd::pdf::function_postscript_test
