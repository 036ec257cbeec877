// PostScript calculator functions (FunctionType 4): the restricted
// PostScript of PDF parsed into operations and run on a stack of floats.
//
// A program is "{ ... }" holding numbers, booleans, operators and nested
// procedures; a procedure may only stand before "if" or "ifelse" (or, as a
// bare procedure, is run in place). Tokens are separated by white space;
// a brace is a token of its own, with or without white space around it
// ("{dup 0 ge {pop 1} if}", as many producers write).
//
// Bounds (pdf/filters/limits.h): the operand stack holds at most
// kPsMaxStackDepth values and procedures nest at most kPsMaxNesting deep;
// beyond them parsing fails with `PostScriptParse` and execution with
// `PostScriptExec`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf/core/error.h"

namespace ofd::pdf {

// One operation. `kind` selects it; the payload fields are set for the
// kinds that carry one and left at their defaults otherwise.
struct PostScriptOp {
  enum class Kind : std::uint8_t {
    Int,    // `integer`
    Value,  // `number`
    Bool,   // `boolean`
    Proc,   // `proc`: a procedure run in place
    Dup,
    Exch,
    Copy,
    Roll,
    Add,
    Sub,
    Mul,
    Div,
    Idiv,
    Mod,
    Neg,
    Abs,
    Ceiling,
    Floor,
    Round,
    Truncate,
    Exp,
    Ln,
    Log,
    Sqrt,
    Sin,
    Cos,
    Atan,
    Bitshift,
    And,
    Or,
    Xor,
    Not,
    Eq,
    Ne,
    Gt,
    Ge,
    Lt,
    Le,
    If,      // `proc`: run when the condition is not 0
    IfElse,  // `proc` when the condition is not 0, else `else_proc`
    Index,
    Cvr,
    Cvi,
    Pop,
  };

  Kind kind = Kind::Pop;
  std::int32_t integer = 0;
  float number = 0;
  bool boolean = false;
  std::vector<PostScriptOp> proc;
  std::vector<PostScriptOp> else_proc;

  friend bool operator==(const PostScriptOp&, const PostScriptOp&) = default;
};

// A parsed program: the operations of its outermost procedure.
struct PsFunc {
  std::vector<PostScriptOp> ops;
  friend bool operator==(const PsFunc&, const PsFunc&) = default;
};

// Parses the program between the first "{" and the last "}" after it. Any
// fault (no braces, unbalanced braces, "if"/"ifelse" without their
// procedures, an unknown token, nesting beyond kPsMaxNesting) fails with
// `PostScriptParse`.
PdfResult<PsFunc> parse_ps_function(std::string_view text);

// One token: an integer that fits 32 bits (`Int`), a decimal real
// (`Value`), or a keyword; anything else fails with `Other`
// "unimplemented op {token}". "{", "}", "if" and "ifelse" are the parser's.
PdfResult<PostScriptOp> parse_ps_token(std::string_view token);

// Runs the operations on `stack` (booleans are 1.0 and 0.0). False when an
// operation lacks operands, a count operand reaches past the stack, a
// division by an integer 0 is asked, the stack would pass kPsMaxStackDepth,
// or procedures nest deeper than kPsMaxNesting. The stack is then in an
// unspecified state.
bool ps_execute(std::span<const PostScriptOp> ops, std::vector<float>& stack);

// A program compiled once for many runs (a shading samples its function at
// a million points): the operations laid out in one flat array with the
// procedures of "if" and "ifelse" as jumps, a constant operand fused into
// the operator that takes it ("0.5 sub", "3 1 roll", "2 copy"), operators
// on constants alone computed once ("2 sqrt"), "dup mul" a square, and the
// stack a plain array. A run gives the bits ps_execute gives, and fails
// where it fails: every instruction checks the operands and the room that
// the operations it stands for would have checked one by one.
class PsProgram {
 public:
  // None for operations nested deeper than kPsMaxNesting, which the
  // interpreter alone follows (a parsed program never is).
  static std::optional<PsProgram> compile(std::span<const PostScriptOp> ops);

  // ps_execute on the `depth` values at the start of `stack`, which must
  // hold kPsMaxStackDepth values; `depth` is then the new depth.
  bool run(std::span<float> stack, std::size_t& depth) const;

  // Instructions; a run executes each at most once (the language has no
  // loops), so this bounds the work of one run.
  std::size_t size() const { return code_.size(); }

  // What one run may cost, in units of one plain instruction: every
  // instruction once (a run takes at most one branch of each conditional,
  // so this bounds the run), a transcendental one (sin, cos, atan, exp,
  // ln, log) at kPsTranscendentalCost, a move of n values at n. Callers
  // that bound the work of many runs charge it per run.
  std::uint64_t cost() const { return cost_; }

  // No jump and no count taken from the stack: every instruction runs, in
  // order, on a stack whose depth at each step follows from the depth at
  // the start. PsLanes runs such a program on many points at once.
  bool straight() const { return straight_; }

  enum class Code : std::uint8_t;
  struct Instruction {
    Code code{};
    PostScriptOp::Kind op = PostScriptOp::Kind::Pop;  // of Unary and Binary ones
    std::uint16_t need = 0;  // values the operations ask for below the top
    std::uint16_t room = 0;  // the most values they add at any moment
    std::int32_t count = 0;  // a count, a roll's shift or a jump target
    float value = 0;         // a constant operand
  };

 private:
  template <bool kChecked>
  bool execute(float* stack, std::size_t& depth) const;

  friend class PsLanes;

  std::vector<Instruction> code_;
  // Straight code (no jumps, no count from the stack): the depth it needs
  // and the most it adds, checked once before a run instead of by each
  // instruction.
  bool straight_ = false;
  std::size_t need_ = 0;
  std::size_t room_ = 0;
  std::uint64_t cost_ = 0;
};

// The cost of one sin, cos, atan, exp, ln or log against a plain
// instruction (an add, a move): the library call takes a few times as long
// as dispatching and running an instruction does.
inline constexpr std::uint64_t kPsTranscendentalCost = 4;

// A straight program laid out to run on many points at once, for the
// shadings that sample one function at a million points. Each instruction
// goes over all points before the next one starts, on values held in
// registers of one value per point: the stack's moves (dup, exch, roll,
// copy, index, pop) are settled once, when the program is laid out, and
// the cost of dispatching an instruction is shared by the points. A point
// gets the very bits PsProgram::run gives for it and fails where that run
// fails (for the operand checks, which the input count alone decides,
// compile gives none instead).
class PsLanes {
 public:
  // None when the program is not straight, or when a run on `inputs`
  // values fails whatever the values are (too few operands, a stack past
  // its bound, an integer division by a constant 0).
  static std::optional<PsLanes> compile(const PsProgram& program, std::size_t inputs);

  std::size_t inputs() const { return inputs_; }
  // The values a run leaves, deepest first.
  std::size_t outputs() const { return outputs_.size(); }
  // The most points one run takes: registers x points stay within a few
  // tens of kilobytes, so a run works in the first-level cache.
  std::size_t lanes() const { return lanes_; }

  // Registers for runs on one thread (reused from run to run).
  using Scratch = std::vector<float>;

  // Runs `count` points (at most lanes()): `in[i][k]` is input i (the
  // i-th from the bottom of the stack) of point k; output j of point k goes
  // to `out[j][k]`; `failed[k]` becomes 1 for a point whose run fails and
  // is left as it is otherwise.
  void run(std::span<const float* const> in, std::size_t count, std::span<float* const> out,
           std::uint8_t* failed, Scratch& scratch) const;

  enum class Op : std::uint8_t;
  struct Step {
    Op op{};
    PostScriptOp::Kind kind = PostScriptOp::Kind::Pop;  // of Unary and Binary steps
    std::uint16_t dst = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    float value = 0;
  };
  // Where an output comes from: a register, or a constant.
  struct Result {
    bool constant = false;
    std::uint16_t reg = 0;
    float value = 0;
  };

 private:
  std::vector<Step> steps_;
  std::vector<Result> outputs_;
  std::size_t inputs_ = 0;
  std::size_t registers_ = 0;
  std::size_t lanes_ = 0;
};

// Runs the program on the inputs (first input deepest) and writes the
// resulting stack, deepest first, to `outputs`. Fails with
// `PostScriptExec` when execution fails and with `Other` "incorrect output
// length: expected {values left}, found {outputs.size()}." when the number
// of values left differs from the number of outputs.
PdfResult<void> ps_function_apply(const PsFunc& func, std::span<const float> inputs,
                                  std::span<float> outputs);

}  // namespace ofd::pdf
