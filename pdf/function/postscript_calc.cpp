// The calculator: tokenizer, parser and stack machine.
//
// All values are 32-bit floats; integer operators convert their operands
// with saturation (`int_from_float`, `count_from_float`) so no cast from a
// float is ever undefined. Choices where the language leaves room:
//   - idiv and mod by an integer 0 fail the execution (PostScript's
//     undefinedresult); the smallest integer divided by -1 is computed in
//     64 bits, so it gives 2^31 and does not overflow;
//   - roll by j with |j| > n rolls by j modulo n, and any roll of 0 items
//     does nothing;
//   - the stack and the procedure nesting are bounded (see the header).
#include "pdf/function/postscript_calc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "pdf/limits.h"

namespace ofd::pdf {
namespace {

using Kind = PostScriptOp::Kind;

bool is_ps_white(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// A brace is a token on its own, so parse_ps_function splits "{dup" into "{" and "dup" without any
// space between them.
bool is_ps_brace(char c) {
  return c == '{' || c == '}';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// One operator name and the kind it parses to.
struct Keyword {
  std::string_view text;
  Kind kind;
};

// Searched from front to back by parse_ps_token, so the order has no meaning. "if" and "ifelse"
// are absent because parse_ps_function handles them itself: they take the procedures already
// parsed before them. "true" and "false" are matched before this table is read.
constexpr Keyword kKeywords[] = {
    {"dup", Kind::Dup},         {"exch", Kind::Exch},
    {"copy", Kind::Copy},       {"roll", Kind::Roll},
    {"add", Kind::Add},         {"sub", Kind::Sub},
    {"mul", Kind::Mul},         {"div", Kind::Div},
    {"idiv", Kind::Idiv},       {"mod", Kind::Mod},
    {"neg", Kind::Neg},         {"abs", Kind::Abs},
    {"ceiling", Kind::Ceiling}, {"floor", Kind::Floor},
    {"round", Kind::Round},     {"truncate", Kind::Truncate},
    {"exp", Kind::Exp},         {"ln", Kind::Ln},
    {"log", Kind::Log},         {"sqrt", Kind::Sqrt},
    {"sin", Kind::Sin},         {"cos", Kind::Cos},
    {"atan", Kind::Atan},       {"bitshift", Kind::Bitshift},
    {"and", Kind::And},         {"or", Kind::Or},
    {"xor", Kind::Xor},         {"not", Kind::Not},
    {"eq", Kind::Eq},           {"ne", Kind::Ne},
    {"gt", Kind::Gt},           {"ge", Kind::Ge},
    {"lt", Kind::Lt},           {"le", Kind::Le},
    {"index", Kind::Index},     {"cvr", Kind::Cvr},
    {"cvi", Kind::Cvi},         {"pop", Kind::Pop},
};

// The other fields keep their defaults; the caller fills in the operand that belongs to the kind.
PostScriptOp op_of(Kind kind) {
  PostScriptOp op;
  op.kind = kind;
  return op;
}

// Optional sign and one or more digits.
bool is_integer_text(std::string_view t) {
  // Skips one sign. An empty text or a lone "-" then leaves i at the end and is refused by the
  // next line.
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
  }
  return true;
}

// Optional sign, digits with an optional point (at least one digit in
// all), optional exponent with optional sign and at least one digit.
bool is_real_text(std::string_view t) {
  // Accepts "5.", ".5" and "-1.5e-3"; refuses "." (no digit) and "1e" (no exponent digit). An
  // integer passes too, which parse_ps_token relies on for integers too large for 32 bits.
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

// Saturating float -> int32: the fraction cut toward zero, NaN 0.
std::int32_t int_from_float(float v) {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^31 as a float, so this catches 2^31 itself. The next float below,
  // 2147483520, fits the cast.
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Saturating float -> int64 (the roll amount).
std::int64_t int64_from_float(float v) {
  if (std::isnan(v)) return 0;
  // As a float this literal is 2^63, the first value the cast could not hold.
  if (v >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Saturating float -> count: negatives and NaN give 0.
std::size_t count_from_float(float v) {
  // Written as a negated comparison so that NaN, which compares false, lands here as well. A
  // fraction such as 0.5 passes on and is cut to 0 by the cast.
  if (!(v > 0)) return 0;
  if (v >= 1.8446744e19f) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

// The stack keeps no types: a boolean is the float 1 or 0. The logic operators therefore go by the
// values to tell booleans from integers.
bool is_zero_or_one(float v) {
  return v == 0.0f || v == 1.0f;
}

// The operators that take values and give one, without failing: one
// definition each, for the interpreter, the compiled program and the
// folding of constants, so that the three give the same bits.
float unary_result(Kind kind, float x) {
  // Nothing here fails: values outside an operator's domain follow floating-point rules, so ln of
  // 0 gives minus infinity and sqrt of -1 gives NaN, and the program goes on with them.
  switch (kind) {
    case Kind::Neg: return -x;
    case Kind::Abs: return std::fabs(x);
    case Kind::Ceiling: return std::ceil(x);
    case Kind::Floor: return std::floor(x);
    case Kind::Round: return std::round(x);
    case Kind::Truncate:
    case Kind::Cvi: return std::trunc(x);
    case Kind::Ln: return std::log(x);
    case Kind::Log: return std::log10(x);
    case Kind::Sqrt: return std::sqrt(x);
    // sin and cos take degrees; the factor is pi / 180.
    case Kind::Sin: return std::sin(x * 0.017453292f);
    case Kind::Cos: return std::cos(x * 0.017453292f);
    // 0 and 1 are negated as booleans, any other value bit by bit after conversion to an integer:
    // 5 gives -6.
    case Kind::Not:
      if (x == 0.0f) return 1.0f;
      if (x == 1.0f) return 0.0f;
      return static_cast<float>(~int_from_float(x));
    default: return x;  // cvr
  }
}

// The kinds that Compiler::add may hand to add_unary. It has to agree with unary_result: a kind
// listed here without a case there would pass its operand through unchanged.
bool is_pure_unary(Kind kind) {
  switch (kind) {
    case Kind::Neg: case Kind::Abs: case Kind::Ceiling: case Kind::Floor: case Kind::Round:
    case Kind::Truncate: case Kind::Cvi: case Kind::Cvr: case Kind::Ln: case Kind::Log:
    case Kind::Sqrt: case Kind::Sin: case Kind::Cos: case Kind::Not:
      return true;
    default:
      return false;
  }
}

// For and, or and xor the two paths agree on 0 and 1, so the choice shows only with other values:
// 6 and 3 goes through the integers and gives 2.
template <class Logical, class Bitwise>
float logic_result(float a, float b, Logical logical, Bitwise bitwise) {
  if (is_zero_or_one(a) && is_zero_or_one(b)) return logical(a == 1.0f, b == 1.0f) ? 1.0f : 0.0f;
  return static_cast<float>(bitwise(int_from_float(a), int_from_float(b)));
}

// a is the lower operand and b the top of the stack, so "5 3 sub" arrives as a = 5, b = 3 and
// gives 2. Division by 0 gives an infinity or NaN here, unlike idiv and mod, which can fail and so
// are kept out of this function.
float binary_result(Kind kind, float a, float b) {
  switch (kind) {
    case Kind::Add: return a + b;
    case Kind::Sub: return a - b;
    case Kind::Mul: return a * b;
    case Kind::Div: return a / b;
    case Kind::Exp: return std::pow(a, b);
    case Kind::Atan: {
      // atan2 answers in -180 to 180 degrees once scaled; the negative half is moved up by a full
      // turn. "-1 0 atan" gives -90, then 270.
      float deg = std::atan2(a, b) * 57.29578f;
      if (deg < 0) deg += 360.0f;
      return deg;
    }
    case Kind::Bitshift: {
      // The left shift works on unsigned bits, so bits pushed out at the top are dropped without
      // signed overflow.
      const auto value = static_cast<std::uint32_t>(int_from_float(a));
      // Held in 64 bits so that -shift below cannot overflow when b saturates to the smallest
      // 32-bit integer. The remainder by 32 keeps the amount below the operand's width, past which
      // a C++ shift is undefined.
      const std::int64_t shift = int_from_float(b);
      if (shift > 0) return static_cast<float>(static_cast<std::int32_t>(value << (shift % 32)));
      if (shift < 0) return static_cast<float>(static_cast<std::int32_t>(value) >> ((-shift) % 32));
      return static_cast<float>(static_cast<std::int32_t>(value));
    }
    case Kind::And:
      return logic_result(a, b, [](bool x, bool y) { return x && y; },
                          [](std::int32_t x, std::int32_t y) { return x & y; });
    case Kind::Or:
      return logic_result(a, b, [](bool x, bool y) { return x || y; },
                          [](std::int32_t x, std::int32_t y) { return x | y; });
    case Kind::Xor:
      return logic_result(a, b, [](bool x, bool y) { return x != y; },
                          [](std::int32_t x, std::int32_t y) { return x ^ y; });
    // Comparisons push 1 or 0, the same form as a boolean literal. With a NaN operand ne gives 1
    // and the other five give 0.
    case Kind::Eq: return a == b ? 1.0f : 0.0f;
    case Kind::Ne: return a != b ? 1.0f : 0.0f;
    case Kind::Gt: return a > b ? 1.0f : 0.0f;
    case Kind::Ge: return a >= b ? 1.0f : 0.0f;
    case Kind::Lt: return a < b ? 1.0f : 0.0f;
    case Kind::Le: return a <= b ? 1.0f : 0.0f;
    default: return a;
  }
}

// The kinds that Compiler::add may hand to add_binary; like is_pure_unary, it must stay in step
// with the function that computes them.
bool is_pure_binary(Kind kind) {
  switch (kind) {
    case Kind::Add: case Kind::Sub: case Kind::Mul: case Kind::Div: case Kind::Exp:
    case Kind::Atan: case Kind::Bitshift: case Kind::And: case Kind::Or: case Kind::Xor:
    case Kind::Eq: case Kind::Ne: case Kind::Gt: case Kind::Ge: case Kind::Lt: case Kind::Le:
      return true;
    default:
      return false;
  }
}

// The direct interpreter. It works in the caller's vector, which must outlive it, and checks
// operands and room at each operation. After a failure the vector is left as it was when the
// failing operation gave up, operands it had popped already gone.
class Machine {
 public:
  explicit Machine(std::vector<float>& stack) : s_(stack) {}

  bool run(std::span<const PostScriptOp> ops, std::size_t depth) {
    // The depth counts nested procedures, 0 for the body. Since nested procedures are run by
    // recursion, this also bounds the use of the C++ call stack.
    if (depth > kPsMaxNesting) return false;
    for (const PostScriptOp& op : ops) {
      if (!step(op, depth)) return false;
    }
    return true;
  }

 private:
  // Has to be asked before pop or any access from the end, neither of which checks for an empty
  // stack.
  bool need(std::size_t n) const { return s_.size() >= n; }
  bool push(float v) {
    if (s_.size() >= kPsMaxStackDepth) return false;
    s_.push_back(v);
    return true;
  }
  float pop() {
    const float v = s_.back();
    s_.pop_back();
    return v;
  }
  bool unary(Kind kind) {
    if (!need(1)) return false;
    s_.back() = unary_result(kind, s_.back());
    return true;
  }
  // Pops b, replaces a with the result of a and b.
  bool binary(Kind kind) {
    if (!need(2)) return false;
    const float b = pop();
    s_.back() = binary_result(kind, s_.back(), b);
    return true;
  }

  bool step(const PostScriptOp& op, std::size_t depth) {
    switch (op.kind) {
      case Kind::Int:
        return push(static_cast<float>(op.integer));
      case Kind::Value:
        return push(op.number);
      case Kind::Bool:
        return push(op.boolean ? 1.0f : 0.0f);
      // A procedure that no if or ifelse took is run where it stands.
      case Kind::Proc:
        return run(op.proc, depth + 1);
      case Kind::Dup:
        return need(1) && push(s_.back());
      case Kind::Exch:
        if (!need(2)) return false;
        std::swap(s_[s_.size() - 1], s_[s_.size() - 2]);
        return true;
      case Kind::Pop:
        if (!need(1)) return false;
        s_.pop_back();
        return true;
      // The count itself is popped first, so it is compared with the values beneath it: "a b 2
      // copy" leaves a b a b.
      case Kind::Copy: {
        if (!need(1)) return false;
        const std::size_t n = count_from_float(pop());
        // Tested before the sum on the next line: a huge count saturates to the largest size_t,
        // and adding to it first could wrap round to a small number.
        if (n > s_.size()) return false;
        if (s_.size() + n > kPsMaxStackDepth) return false;
        const std::size_t from = s_.size() - n;
        for (std::size_t i = 0; i < n; ++i) s_.push_back(s_[from + i]);
        return true;
      }
      case Kind::Index: {
        if (!need(1)) return false;
        // Counts down from the value beneath the popped count, so "0 index" acts as dup.
        const std::size_t n = count_from_float(pop());
        if (n >= s_.size()) return false;
        return push(s_[s_.size() - 1 - n]);
      }
      case Kind::Roll: {
        if (!need(2)) return false;
        // The shift lies on top of the item count, so it is popped first.
        const std::int64_t j = int64_from_float(pop());
        const std::size_t n = count_from_float(pop());
        if (n > s_.size()) return false;
        // Leaves before the remainder below would divide by 0.
        if (n == 0) return true;
        const auto nn = static_cast<std::int64_t>(n);
        // Brings the shift into 0 .. n - 1 for either sign. "3 1 roll" has shift 1 and turns a b c
        // into c a b; "3 -1 roll" has shift 2 and gives b c a.
        const std::int64_t shift = ((j % nn) + nn) % nn;  // toward the top
        const auto first = s_.end() - static_cast<std::ptrdiff_t>(n);
        std::rotate(first, s_.end() - static_cast<std::ptrdiff_t>(shift), s_.end());
        return true;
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
        return binary(op.kind);
      case Kind::Idiv:
      // Operands are cut to integers first, so a divisor of 0.5 counts as 0 and fails. The
      // quotient is cut toward zero and the remainder takes the sign of a: -7 and 2 give -3 and
      // -1.
      case Kind::Mod: {
        if (!need(2)) return false;
        const std::int64_t b = int_from_float(pop());
        const std::int64_t a = int_from_float(s_.back());
        if (b == 0) return false;
        s_.back() = static_cast<float>(op.kind == Kind::Idiv ? a / b : a % b);
        return true;
      }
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
        return unary(op.kind);
      // Asks for no operand, so it succeeds even on an empty stack; the compiler matches this by
      // emitting nothing.
      case Kind::Cvr:
        return true;
      case Kind::If: {
        if (!need(1)) return false;
        const float cond = pop();
        // Any value other than 0 counts as true, NaN included, because NaN == 0 is false.
        // Code::JumpIfZero makes the same comparison.
        return cond == 0.0f || run(op.proc, depth + 1);
      }
      case Kind::IfElse: {
        if (!need(1)) return false;
        const float cond = pop();
        return run(cond != 0.0f ? op.proc : op.else_proc, depth + 1);
      }
    }
    return false;
  }

  std::vector<float>& s_;
};

}  // namespace

// The forms ending in N or Value carry an operand that was a literal in the program, which saves a
// push and a pop. The N forms also make the depth change known before the run; Copy, Index and
// Roll do not, and a program holding one of them is not straight.
enum class PsProgram::Code : std::uint8_t {
  Push,    // value
  Dup,
  Exch,
  Pop,
  Copy,    // the count from the stack
  CopyN,   // count
  Index,   // the count from the stack
  IndexN,  // count
  Roll,    // the count and the shift from the stack
  RollN,   // count items, shift toward the top
  Add,
  Sub,
  Mul,
  Div,
  AddValue,  // the top op value
  SubValue,
  MulValue,
  DivValue,
  Square,
  Sqrt,
  Sin,
  Cos,
  Neg,
  Abs,
  Unary,        // op
  Binary,       // op
  BinaryValue,  // op, the top and value
  Idiv,
  Mod,
  JumpIfZero,  // pops the condition; to count when it is 0
  Jump,        // to count
};

namespace {

using Code = PsProgram::Code;
using Instruction = PsProgram::Instruction;

// A count as the operand checks see it: past the stack's bound every
// count fails alike, so it is kept just past it.
std::uint16_t bounded_count(std::size_t n) {
  // A literal count of a million becomes the bound plus one. The operand check built from it then
  // asks for more values than the stack can hold, so the instruction fails as the interpreter
  // would.
  return static_cast<std::uint16_t>(std::min(n, kPsMaxStackDepth + 1));
}

// Flattens the tree of operations into one list of instructions with forward jumps, folding
// literals as it goes. Each instruction carries `need`, the operands that must be present, and
// `room`, how far the stack may rise above its depth at the start of the instruction. A fused
// instruction keeps the checks of all its parts, so it fails exactly where they would have.
class Compiler {
 public:
  // Appends to `code`, so a nested procedure lands in the middle of its parent's instructions. The
  // depth limit is the one Machine::run applies.
  bool compile(std::span<const PostScriptOp> ops, std::size_t depth) {
    if (depth > kPsMaxNesting) return false;
    for (const PostScriptOp& op : ops)
      if (!add(op, depth)) return false;
    return true;
  }
  std::vector<Instruction> code;

 private:
  // Instructions from `fold_from_` on may be folded together: none of them
  // is a jump's target but the first.
  std::size_t fold_from_ = 0;

  // The default for `op` is a filler for codes that do not read it; Unary, Binary and BinaryValue
  // must pass their kind.
  void emit(Code c, std::uint16_t need, std::uint16_t room, Kind op = Kind::Pop) {
    Instruction in;
    in.code = c;
    in.need = need;
    in.room = room;
    in.op = op;
    code.push_back(in);
  }
  void emit_push(float v) {
    emit(Code::Push, 0, 1);
    code.back().value = v;
  }
  // The n-th instruction from the end, when it is a Push that may fold.
  const Instruction* push_back_at(std::size_t n) const {
    // The first test keeps the subtraction from wrapping; the second keeps folding on this side of
    // the last jump target. An instruction exactly at the target may be folded, since the result
    // takes the same index and the jump still meets it.
    if (code.size() < n || code.size() - n < fold_from_) return nullptr;
    const Instruction& in = code[code.size() - n];
    return in.code == Code::Push ? &in : nullptr;
  }
  void drop(std::size_t n) { code.resize(code.size() - n); }
  // To be called wherever a jump lands. Without it, in "{2} {3} ifelse add" the add would be fused
  // into the Push of 3, and the branch that pushed 2 would jump past the addition.
  void mark_target() { fold_from_ = code.size(); }

  // The checks of instructions A then B as one (the depth changes by
  // `a_delta` over A): operands B asks for beyond what A leaves, and the
  // room B adds on top of A's change.
  static void compose(Instruction& a, std::int32_t a_delta, std::int32_t b_need,
                      std::int32_t b_room) {
    // For a Push (need 0, room 1) followed by an add (need 2, room 0): the push supplies one
    // operand, so need becomes max(0, 2 - 1) = 1.
    a.need = static_cast<std::uint16_t>(std::max<std::int32_t>(a.need, b_need - a_delta));
    // In the same example room stays max(1, 1 + 0) = 1. The fused AddValue never raises the stack,
    // yet it still fails on a full one, as the separate push would.
    a.room = static_cast<std::uint16_t>(std::max<std::int32_t>(a.room, a_delta + b_room));
  }

  void add_unary(Kind kind) {
    // With a literal on top, the operation is done now: "4 sqrt" becomes a Push of 2.
    if (const Instruction* p = push_back_at(1)) {
      code.back().value = unary_result(kind, p->value);  // the push's checks cover it
      return;
    }
    switch (kind) {
      case Kind::Sqrt: return emit(Code::Sqrt, 1, 0);
      case Kind::Sin: return emit(Code::Sin, 1, 0);
      case Kind::Cos: return emit(Code::Cos, 1, 0);
      case Kind::Neg: return emit(Code::Neg, 1, 0);
      case Kind::Abs: return emit(Code::Abs, 1, 0);
      default: return emit(Code::Unary, 1, 0, kind);
    }
  }

  // Tries the tightest form first: two literals become one Push, a literal on top becomes a Value
  // form, "dup mul" becomes Square, and the rest get a plain instruction.
  void add_binary(Kind kind) {
    // push_back_at(2) looks at the lower operand alone, whatever follows it. Both pointers must be
    // set before the pair may be folded.
    const Instruction* first = push_back_at(2);
    const Instruction* second = push_back_at(1);
    if (first != nullptr && second != nullptr) {
      Instruction folded = *first;
      // "2 3 add" becomes a Push of 5 with room 2, not 1: the interpreter holds both literals at
      // once, so with a single free slot the program has to fail.
      compose(folded, 1, second->need, second->room);
      compose(folded, 2, 2, 0);
      folded.value = binary_result(kind, first->value, second->value);
      // Both pointers look into `code`, so the value had to be computed before this shortens the
      // list.
      drop(2);
      code.push_back(folded);
      return;
    }
    if (second != nullptr) {
      Instruction fused = *second;
      compose(fused, 1, 2, 0);
      switch (kind) {
        case Kind::Add: fused.code = Code::AddValue; break;
        case Kind::Sub: fused.code = Code::SubValue; break;
        case Kind::Mul: fused.code = Code::MulValue; break;
        case Kind::Div: fused.code = Code::DivValue; break;
        default: fused.code = Code::BinaryValue; break;
      }
      // Read for BinaryValue; the four codes with their own arithmetic ignore it.
      fused.op = kind;
      drop(1);
      code.push_back(fused);
      return;
    }
    // The index test keeps out a dup that lies before a jump target, since code arriving by the
    // jump would not have run it.
    if (kind == Kind::Mul && code.size() > fold_from_ && code.back().code == Code::Dup) {
      code.back().code = Code::Square;  // dup's checks: one operand, room for one
      return;
    }
    switch (kind) {
      case Kind::Add: return emit(Code::Add, 2, 0);
      case Kind::Sub: return emit(Code::Sub, 2, 0);
      case Kind::Mul: return emit(Code::Mul, 2, 0);
      case Kind::Div: return emit(Code::Div, 2, 0);
      default: return emit(Code::Binary, 2, 0, kind);
    }
  }

  bool add(const PostScriptOp& op, std::size_t depth) {
    switch (op.kind) {
      case Kind::Int:
        emit_push(static_cast<float>(op.integer));
        return true;
      case Kind::Value:
        emit_push(op.number);
        return true;
      case Kind::Bool:
        emit_push(op.boolean ? 1.0f : 0.0f);
        return true;
      case Kind::Proc:
        // Inlined without a jump, so folding may run across the braces.
        return compile(op.proc, depth + 1);
      case Kind::Dup:
        emit(Code::Dup, 1, 1);
        return true;
      case Kind::Exch:
        emit(Code::Exch, 2, 0);
        return true;
      case Kind::Pop:
        emit(Code::Pop, 1, 0);
        return true;
      case Kind::Cvr:
        return true;  // changes nothing and asks for nothing
      case Kind::Copy:
        if (const Instruction* p = push_back_at(1)) {
          // Pops the count, then asks for k values and room for k - 1.
          const std::uint16_t k = bounded_count(count_from_float(p->value));
          // `in` is the same instruction as `p`, which is why the count was read first. For "2
          // copy" the joined checks are need 3 - 1 = 2 and room 1 + 1 = 2, and the net change is
          // two more values.
          Instruction& in = code.back();
          compose(in, 1, k + 1, std::max(0, k - 1));
          in.code = Code::CopyN;
          in.count = k;
          return true;
        }
        emit(Code::Copy, 1, 0);
        return true;
      case Kind::Index:
        if (const Instruction* p = push_back_at(1)) {
          const std::uint16_t k = bounded_count(count_from_float(p->value));
          Instruction& in = code.back();
          // The count on top plus k + 1 values beneath it make k + 2; less the one the push
          // supplied, "0 index" needs one operand.
          compose(in, 1, k + 2, 0);
          in.code = Code::IndexN;
          in.count = k;
          return true;
        }
        emit(Code::Index, 1, 0);
        return true;
      case Kind::Roll: {
        const Instruction* first = push_back_at(2);
        const Instruction* second = push_back_at(1);
        if (first != nullptr && second != nullptr) {
          const std::size_t n = count_from_float(first->value);
          const std::int64_t j = int64_from_float(second->value);
          const std::uint16_t k = bounded_count(n);
          Instruction folded = *first;
          compose(folded, 1, second->need, second->room);
          // The count and the shift come from the two folded pushes, so k + 2 - 2 = k operands
          // remain to be asked for.
          compose(folded, 2, k + 2, 0);
          folded.code = Code::RollN;
          folded.count = k;
          // The shift is brought into 0 .. n - 1 once, here, so that running it takes no division.
          // It is skipped for n = 0, where the instruction does nothing, and for an n past the
          // bound, where the operand check fails first.
          if (n != 0 && n <= kPsMaxStackDepth) {
            const auto nn = static_cast<std::int64_t>(n);
            folded.value = static_cast<float>(((j % nn) + nn) % nn);
          }
          drop(2);
          code.push_back(folded);
          return true;
        }
        emit(Code::Roll, 2, 0);
        return true;
      }
      case Kind::Idiv:
        emit(Code::Idiv, 2, 0);
        return true;
      case Kind::Mod:
        emit(Code::Mod, 2, 0);
        return true;
      case Kind::If: {
        emit(Code::JumpIfZero, 1, 0);
        // An index, not a pointer: compiling the body grows `code` and may move it.
        const std::size_t jump = code.size() - 1;
        mark_target();
        if (!compile(op.proc, depth + 1)) return false;
        // The target may equal the final size of the code, which ends the loop in
        // PsProgram::execute.
        code[jump].count = static_cast<std::int32_t>(code.size());
        mark_target();
        return true;
      }
      // The layout is JumpIfZero, first branch, Jump, second branch. With "{2} {3} ifelse" at
      // index 0: 0 JumpIfZero to 3, 1 Push 2, 2 Jump to 4, 3 Push 3.
      case Kind::IfElse: {
        emit(Code::JumpIfZero, 1, 0);
        const std::size_t to_else = code.size() - 1;
        mark_target();
        if (!compile(op.proc, depth + 1)) return false;
        emit(Code::Jump, 0, 0);
        const std::size_t to_end = code.size() - 1;
        // Taken after the Jump was emitted, so a false condition lands behind it, on the second
        // branch.
        code[to_else].count = static_cast<std::int32_t>(code.size());
        mark_target();
        if (!compile(op.else_proc, depth + 1)) return false;
        code[to_end].count = static_cast<std::int32_t>(code.size());
        mark_target();
        return true;
      }
      default:
        if (is_pure_unary(op.kind)) {
          add_unary(op.kind);
        } else if (is_pure_binary(op.kind)) {
          add_binary(op.kind);
        } else {
          // A kind with no compiled form makes the whole compilation fail; no part of a program is
          // skipped.
          return false;
        }
        return true;
    }
  }
};

// How an instruction changes the depth when it runs to its end; none for
// the ones whose change or whose next instruction the values decide.
std::optional<std::int32_t> depth_change(const Instruction& in) {
  // The default of 0 covers the instructions that work in place. A new code that moves the depth
  // must be listed above it, or the joined check of straight code would let it run past the ends
  // of the stack.
  switch (in.code) {
    case Code::Push:
    case Code::Dup:
    case Code::IndexN:
      return 1;
    case Code::CopyN:
      // The literal count was folded in and never reaches the stack, so the net change is the full
      // count.
      return in.count;
    case Code::Pop:
    case Code::Add:
    case Code::Sub:
    case Code::Mul:
    case Code::Div:
    case Code::Binary:
    case Code::Idiv:
    case Code::Mod:
      return -1;
    case Code::Copy:
    case Code::Index:
    case Code::Roll:
    case Code::JumpIfZero:
    case Code::Jump:
      return std::nullopt;
    default:
      return 0;
  }
}

bool is_transcendental(Kind kind) {
  switch (kind) {
    case Kind::Sin: case Kind::Cos: case Kind::Atan: case Kind::Exp: case Kind::Ln: case Kind::Log:
      return true;
    default:
      return false;
  }
}

// What one instruction may cost (PsProgram::cost): a plain one 1, a
// library call kPsTranscendentalCost, a move of values by their count (a
// count taken from the stack at most the stack's bound).
std::uint64_t instruction_cost(const Instruction& in) {
  // Codes that call a library function under a generic name are judged by their `op`; Sin and Cos
  // have their own codes and are named directly.
  switch (in.code) {
    case Code::Sin:
    case Code::Cos:
      return kPsTranscendentalCost;
    case Code::Unary:
    case Code::Binary:
    case Code::BinaryValue:
      return is_transcendental(in.op) ? kPsTranscendentalCost : 1;
    case Code::CopyN:
    case Code::RollN:
      return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(in.count));
    case Code::Copy:
    case Code::Roll:
      return kPsMaxStackDepth;
    default:
      return 1;
  }
}

}  // namespace

std::optional<PsProgram> PsProgram::compile(std::span<const PostScriptOp> ops) {
  Compiler compiler;
  // Fails for nesting past the limit or a kind without a compiled form.
  if (!compiler.compile(ops, 0)) return std::nullopt;
  PsProgram program;
  program.code_ = std::move(compiler.code);
  // Straight code: every instruction's depth follows from the first one's,
  // so its checks join into one, made before the run.
  std::int64_t depth = 0, need = 0, room = 0;
  program.straight_ = true;
  for (const Instruction& in : program.code_) {
    const std::optional<std::int32_t> change = depth_change(in);
    if (!change) {
      program.straight_ = false;
      break;
    }
    // `depth` is relative to the start and may be negative. For Add then Dup: Add sets need to 2
    // and depth to -1; Dup asks for 1 - (-1) = 2 operands and room -1 + 1 = 0, so the program
    // needs 2 values and no free slot. If the loop breaks off early these sums are incomplete, and
    // straight_ tells readers not to use them.
    need = std::max<std::int64_t>(need, in.need - depth);
    room = std::max<std::int64_t>(room, depth + in.room);
    depth += *change;
  }
  program.need_ = static_cast<std::size_t>(need);
  program.room_ = static_cast<std::size_t>(room);
  // Jumps lead forward, so an instruction runs at most once and the sum over the whole code bounds
  // the cost of any path.
  for (const Instruction& in : program.code_) program.cost_ += instruction_cost(in);
  return program;
}

// `depth` is the number of values on entry and, after success, on return. The span must offer the
// full kPsMaxStackDepth slots however few are in use, because the checks below compare with that
// bound and not with the span's size.
bool PsProgram::run(std::span<float> stack, std::size_t& depth) const {
  if (stack.size() < kPsMaxStackDepth || depth > kPsMaxStackDepth) return false;
  // The joined check replaces those of the single instructions. When it fails, the checked run is
  // taken and returns false itself.
  if (straight_ && depth >= need_ && depth + room_ <= kPsMaxStackDepth)
    return execute<false>(stack.data(), depth);
  return execute<true>(stack.data(), depth);
}

// With kChecked false no instruction tests the depth, so it may be called only after run has made
// the joined check on straight code.
template <bool kChecked>
bool PsProgram::execute(float* const s, std::size_t& depth) const {
  // The index of the first free slot; the top value is s[sp - 1].
  std::size_t sp = depth;
  const std::size_t end = code_.size();
  for (std::size_t pc = 0; pc < end;) {
    const Instruction& in = code_[pc];
    // Advanced before the switch so that a jump can simply overwrite it.
    ++pc;
    if constexpr (kChecked) {
      // Covers what is known at compile time. Copy, Index and Roll take counts from the stack and
      // test those themselves below.
      if (sp < in.need || sp + in.room > kPsMaxStackDepth) return false;
    }
    switch (in.code) {
      case Code::Push:
        s[sp++] = in.value;
        break;
      case Code::Dup:
        s[sp] = s[sp - 1];
        ++sp;
        break;
      case Code::Exch:
        std::swap(s[sp - 1], s[sp - 2]);
        break;
      case Code::Pop:
        --sp;
        break;
      case Code::Copy:
      case Code::CopyN: {
        std::size_t k = static_cast<std::size_t>(in.count);
        if (in.code == Code::Copy) {
          k = count_from_float(s[--sp]);
          // As in the interpreter, the first test keeps a saturated count away from the sum.
          if (k > sp || sp + k > kPsMaxStackDepth) return false;
        }
        // Source and destination touch but do not overlap: the k values end at sp, where the
        // copies begin.
        for (std::size_t i = 0; i < k; ++i) s[sp + i] = s[sp - k + i];
        sp += k;
        break;
      }
      case Code::Index: {
        const std::size_t k = count_from_float(s[--sp]);
        if (k >= sp) return false;
        s[sp] = s[sp - 1 - k];
        ++sp;
        break;
      }
      case Code::IndexN:
        // The literal count never occupied a slot, so the distance is measured from the present
        // top.
        s[sp] = s[sp - 1 - static_cast<std::size_t>(in.count)];
        ++sp;
        break;
      case Code::Roll: {
        const std::int64_t j = int64_from_float(s[--sp]);
        const std::size_t k = count_from_float(s[--sp]);
        if (k > sp) return false;
        if (k == 0) break;
        const auto nn = static_cast<std::int64_t>(k);
        const auto shift = static_cast<std::size_t>(((j % nn) + nn) % nn);
        std::rotate(s + sp - k, s + sp - shift, s + sp);
        break;
      }
      case Code::RollN: {
        const auto k = static_cast<std::size_t>(in.count);
        if (k == 0) break;
        const auto shift = static_cast<std::size_t>(in.value);
        float* const first = s + sp - k;
        // The limit must not exceed the size of `kept`. For "3 1 roll" on a b c: kept + 2 goes to
        // the front as c, then a b goes to first + 1, giving c a b.
        if (k <= 8) {
          // The usual "3 1 roll": a copy beats std::rotate's call.
          float kept[8];
          std::copy(first, first + k, kept);
          std::copy(kept + (k - shift), kept + k, first);
          std::copy(kept, kept + (k - shift), first + shift);
        } else {
          std::rotate(first, s + sp - shift, s + sp);
        }
        break;
      }
      case Code::Add:
        --sp;
        s[sp - 1] = s[sp - 1] + s[sp];
        break;
      case Code::Sub:
        --sp;
        s[sp - 1] = s[sp - 1] - s[sp];
        break;
      case Code::Mul:
        --sp;
        s[sp - 1] = s[sp - 1] * s[sp];
        break;
      case Code::Div:
        --sp;
        s[sp - 1] = s[sp - 1] / s[sp];
        break;
      // The Value forms overwrite the top in place, since their second operand was never pushed.
      case Code::AddValue:
        s[sp - 1] = s[sp - 1] + in.value;
        break;
      case Code::SubValue:
        s[sp - 1] = s[sp - 1] - in.value;
        break;
      case Code::MulValue:
        s[sp - 1] = s[sp - 1] * in.value;
        break;
      case Code::DivValue:
        s[sp - 1] = s[sp - 1] / in.value;
        break;
      case Code::Square:
        s[sp - 1] = s[sp - 1] * s[sp - 1];
        break;
      case Code::Sqrt:
        s[sp - 1] = unary_result(Kind::Sqrt, s[sp - 1]);
        break;
      case Code::Sin:
        s[sp - 1] = unary_result(Kind::Sin, s[sp - 1]);
        break;
      case Code::Cos:
        s[sp - 1] = unary_result(Kind::Cos, s[sp - 1]);
        break;
      case Code::Neg:
        s[sp - 1] = unary_result(Kind::Neg, s[sp - 1]);
        break;
      case Code::Abs:
        s[sp - 1] = unary_result(Kind::Abs, s[sp - 1]);
        break;
      case Code::Unary:
        s[sp - 1] = unary_result(in.op, s[sp - 1]);
        break;
      case Code::Binary:
        --sp;
        s[sp - 1] = binary_result(in.op, s[sp - 1], s[sp]);
        break;
      case Code::BinaryValue:
        s[sp - 1] = binary_result(in.op, s[sp - 1], in.value);
        break;
      case Code::Idiv:
      case Code::Mod: {
        --sp;
        // The 64-bit operands let the smallest 32-bit integer be divided by -1 without overflow.
        const std::int64_t b = int_from_float(s[sp]);
        const std::int64_t a = int_from_float(s[sp - 1]);
        if (b == 0) return false;
        s[sp - 1] = static_cast<float>(in.code == Code::Idiv ? a / b : a % b);
        break;
      }
      case Code::JumpIfZero:
        // The condition is popped whether or not the jump is taken.
        if (s[--sp] == 0.0f) pc = static_cast<std::size_t>(in.count);
        break;
      case Code::Jump:
        pc = static_cast<std::size_t>(in.count);
        break;
    }
  }
  // Written on success alone; after a failure the caller's depth is unchanged, though slots of the
  // stack may have been overwritten.
  depth = sp;
  return true;
}

// Steps of a register machine in which a register holds one float for each point of a batch. There
// are no steps for dup, exch, roll and the like, because LaneCompiler settles where values lie
// beforehand.
enum class PsLanes::Op : std::uint8_t {
  Fill,       // dst = value
  Add,        // dst = a + b
  Sub,
  Mul,
  Div,
  AddValue,   // dst = a + value
  SubValue,
  MulValue,
  DivValue,
  Square,     // dst = a * a
  Unary,      // dst = kind(a)
  Binary,     // dst = kind(a, b)
  BinaryValue,  // dst = kind(a, value)
  Idiv,       // a and b to integers; fails the point where b is 0
  Mod,
};

namespace {

using LaneOp = PsLanes::Op;
using Step = PsLanes::Step;

// Points one run takes at most, and the registers x points it may hold:
// the values a run works on stay in the first-level cache.
constexpr std::size_t kLanePoints = 256;
constexpr std::size_t kLaneFloats = 16384;

// What the layout knows of one stack value: a register, or a constant.
struct Slot {
  // Decides which of the other two fields counts: `value` when true, `reg` when false.
  bool constant = false;
  float value = 0;
  std::uint16_t reg = 0;
};

// Follows a straight program with a stack of Slots in place of numbers. Moving values rearranges
// slots and costs nothing at run time; arithmetic on registers emits steps. The stack is not
// tested for depth here: PsLanes::compile has to make that check before the first add.
class LaneCompiler {
 public:
  explicit LaneCompiler(std::size_t inputs) {
    // Nothing is free yet, so input i gets register i, which is where PsLanes::run copies it.
    for (std::size_t i = 0; i < inputs; ++i) stack.push_back(Slot{false, 0, take()});
  }

  // False when the program fails on every point.
  bool add(const Instruction& in) {
    switch (in.code) {
      case Code::Push: stack.push_back(Slot{true, in.value, 0}); return true;
      case Code::Dup: push_copy(stack.back()); return true;
      case Code::Exch: std::swap(stack[stack.size() - 1], stack[stack.size() - 2]); return true;
      case Code::Pop: release(pop()); return true;
      case Code::CopyN: {
        const auto k = static_cast<std::size_t>(in.count);
        const std::size_t from = stack.size() - k;
        for (std::size_t i = 0; i < k; ++i) push_copy(stack[from + i]);
        return true;
      }
      case Code::IndexN:
        push_copy(stack[stack.size() - 1 - static_cast<std::size_t>(in.count)]);
        return true;
      case Code::RollN: {
        const auto k = static_cast<std::size_t>(in.count);
        if (k == 0) return true;
        const auto shift = static_cast<std::ptrdiff_t>(in.value);
        // The same rotation as in the interpreter, on the slots, so no values move when the steps
        // run.
        std::rotate(stack.end() - static_cast<std::ptrdiff_t>(k), stack.end() - shift, stack.end());
        return true;
      }
      case Code::Add: return binary(LaneOp::Add, Kind::Add);
      case Code::Sub: return binary(LaneOp::Sub, Kind::Sub);
      case Code::Mul: return binary(LaneOp::Mul, Kind::Mul);
      case Code::Div: return binary(LaneOp::Div, Kind::Div);
      case Code::Binary: return binary(LaneOp::Binary, in.op);
      case Code::AddValue: return with_value(LaneOp::AddValue, Kind::Add, in.value);
      case Code::SubValue: return with_value(LaneOp::SubValue, Kind::Sub, in.value);
      case Code::MulValue: return with_value(LaneOp::MulValue, Kind::Mul, in.value);
      case Code::DivValue: return with_value(LaneOp::DivValue, Kind::Div, in.value);
      case Code::BinaryValue: return with_value(LaneOp::BinaryValue, in.op, in.value);
      case Code::Square: {
        const Slot a = pop();
        // Constants can still meet here after the first compiler's folding: "2 dup mul" reaches
        // this point as Push 2 and Square.
        if (a.constant) {
          stack.push_back(Slot{true, a.value * a.value, 0});
          return true;
        }
        return emit_unary(LaneOp::Square, Kind::Mul, a);
      }
      case Code::Sqrt: return unary(Kind::Sqrt);
      case Code::Sin: return unary(Kind::Sin);
      case Code::Cos: return unary(Kind::Cos);
      case Code::Neg: return unary(Kind::Neg);
      case Code::Abs: return unary(Kind::Abs);
      case Code::Unary: return unary(in.op);
      case Code::Idiv:
      case Code::Mod: {
        const Slot b = pop();
        const Slot a = pop();
        // A constant divisor that converts to 0 fails at every point, so there is no point in
        // making steps.
        if (b.constant && int_from_float(b.value) == 0) return false;
        const bool idiv = in.code == Code::Idiv;
        if (a.constant && b.constant) {
          const std::int64_t x = int_from_float(a.value), y = int_from_float(b.value);
          stack.push_back(Slot{true, static_cast<float>(idiv ? x / y : x % y), 0});
          return true;
        }
        // The kind is a filler: the run tells idiv from mod by the step's op.
        return emit_binary(idiv ? LaneOp::Idiv : LaneOp::Mod, Kind::Pop, a, b);
      }
      default:
        return false;  // not straight
    }
  }

  std::vector<Slot> stack;
  std::vector<Step> steps;
  // The number of registers ever created; reusing a freed one does not raise it.
  std::size_t registers = 0;

 private:
  std::vector<std::uint16_t> refs_;  // stack values naming each register
  std::vector<std::uint16_t> free_;

  std::uint16_t take() {
    std::uint16_t r = 0;
    // Reusing freed registers keeps their number low, which lets PsLanes::compile fit more points
    // into a batch.
    if (!free_.empty()) {
      r = free_.back();
      free_.pop_back();
    } else {
      r = static_cast<std::uint16_t>(refs_.size());
      refs_.push_back(0);
      registers = refs_.size();
    }
    refs_[r] = 1;
    return r;
  }
  void release(const Slot& s) {
    // A register is free again when the last stack value naming it is gone.
    if (!s.constant && --refs_[s.reg] == 0) free_.push_back(s.reg);
  }
  void push_copy(const Slot& s) {
    // A copy shares the register. This is sound because a register is not written again while a
    // stack value still names it.
    if (!s.constant) ++refs_[s.reg];
    stack.push_back(s);
  }
  // The reference count is left alone, so the caller takes over the slot's claim and must release
  // it once its step is emitted.
  Slot pop() {
    const Slot s = stack.back();
    stack.pop_back();
    return s;
  }
  // A register holding the value: its own, or one filled with the constant.
  Slot in_register(const Slot& s) {
    // Needed when a constant ends up below a register, as in "1 exch sub" with x in register 0:
    // register 1 is filled with 1, and register 2 becomes register 1 minus register 0.
    if (!s.constant) return s;
    Step fill;
    fill.op = LaneOp::Fill;
    fill.dst = take();
    fill.value = s.value;
    steps.push_back(fill);
    return Slot{false, 0, fill.dst};
  }
  // The result's register is taken before the operands' are given back, so
  // a step never writes over what it reads.
  bool emit_unary(LaneOp op, Kind kind, const Slot& a) {
    Step step;
    step.op = op;
    step.kind = kind;
    step.a = a.reg;
    step.dst = take();
    steps.push_back(step);
    release(a);
    stack.push_back(Slot{false, 0, step.dst});
    return true;
  }
  bool emit_binary(LaneOp op, Kind kind, Slot a, Slot b) {
    a = in_register(a);
    b = in_register(b);
    Step step;
    step.op = op;
    step.kind = kind;
    step.a = a.reg;
    step.b = b.reg;
    step.dst = take();
    steps.push_back(step);
    // With the same register on both sides, as after dup, its count was 2, so the two releases
    // free it once.
    release(a);
    release(b);
    stack.push_back(Slot{false, 0, step.dst});
    return true;
  }
  bool unary(Kind kind) {
    const Slot a = pop();
    if (a.constant) {
      stack.push_back(Slot{true, unary_result(kind, a.value), 0});
      return true;
    }
    return emit_unary(LaneOp::Unary, kind, a);
  }
  bool binary(LaneOp op, Kind kind) {
    const Slot b = pop();
    const Slot a = pop();
    if (a.constant && b.constant) {
      stack.push_back(Slot{true, binary_result(kind, a.value, b.value), 0});
      return true;
    }
    return emit_binary(op, kind, a, b);
  }
  bool with_value(LaneOp op, Kind kind, float value) {
    const Slot a = pop();
    // Folded with binary_result, the function the steps' arithmetic matches, so constants do not
    // change the bits.
    if (a.constant) {
      stack.push_back(Slot{true, binary_result(kind, a.value, value), 0});
      return true;
    }
    Step step;
    step.op = op;
    step.kind = kind;
    step.a = a.reg;
    step.value = value;
    step.dst = take();
    steps.push_back(step);
    release(a);
    stack.push_back(Slot{false, 0, step.dst});
    return true;
  }
};

}  // namespace

// The number of inputs is fixed here, as it decides both the depth checks and the register layout.
// Gives none as well for a program that is not straight or that divides by a constant 0.
std::optional<PsLanes> PsLanes::compile(const PsProgram& program, std::size_t inputs) {
  // The checks a straight run makes once; failing them fails every point.
  if (!program.straight_ || inputs < program.need_ || inputs + program.room_ > kPsMaxStackDepth)
    return std::nullopt;
  LaneCompiler compiler(inputs);
  for (const Instruction& in : program.code_)
    if (!compiler.add(in)) return std::nullopt;
  PsLanes lanes;
  lanes.steps_ = std::move(compiler.steps);
  lanes.inputs_ = inputs;
  // A program of constants without inputs uses no register; the minimum of 1 keeps the division on
  // the next line defined.
  lanes.registers_ = std::max<std::size_t>(compiler.registers, 1);
  // Up to 64 registers allow the full 256 points (16384 / 64); 100 registers allow 163. Past 2048
  // registers the floor of 8 points holds, even though the total then exceeds kLaneFloats.
  lanes.lanes_ = std::clamp<std::size_t>(kLaneFloats / lanes.registers_, 8, kLanePoints);
  // Bottom of the stack first, the order in which ps_function_apply writes its outputs.
  for (const Slot& s : compiler.stack) lanes.outputs_.push_back(Result{s.constant, s.reg, s.value});
  return lanes;
}

// Handles at most lanes_ points and silently leaves the rest, so a longer input has to be passed
// in batches. `failed` is set to 1 at failing points and is not cleared here; the caller has to
// zero it beforehand.
void PsLanes::run(std::span<const float* const> in, std::size_t count, std::span<float* const> out,
                  std::uint8_t* failed, Scratch& scratch) const {
  count = std::min(count, lanes_);
  scratch.resize(registers_ * lanes_);
  float* const base = scratch.data();
  // Registers lie lanes_ floats apart whatever the count of this batch: with 256 lanes, register 2
  // starts at float 512.
  const auto reg = [&](std::uint16_t r) { return base + std::size_t{r} * lanes_; };
  for (std::size_t i = 0; i < inputs_ && i < in.size(); ++i) std::copy_n(in[i], count, reg(static_cast<std::uint16_t>(i)));
  for (const Step& step : steps_) {
    // The __restrict__ promise holds because LaneCompiler takes a result's register before
    // releasing its operands. a and b may be the same register, which is harmless as both are only
    // read.
    float* __restrict__ d = reg(step.dst);
    const float* __restrict__ a = reg(step.a);
    const float* __restrict__ b = reg(step.b);
    const float v = step.value;
    switch (step.op) {
      case Op::Fill: std::fill_n(d, count, v); break;
      case Op::Add: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] + b[k]; break;
      case Op::Sub: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] - b[k]; break;
      case Op::Mul: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] * b[k]; break;
      case Op::Div: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] / b[k]; break;
      case Op::AddValue: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] + v; break;
      case Op::SubValue: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] - v; break;
      case Op::MulValue: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] * v; break;
      case Op::DivValue: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] / v; break;
      case Op::Square: for (std::size_t k = 0; k < count; ++k) d[k] = a[k] * a[k]; break;
      case Op::Unary:
        for (std::size_t k = 0; k < count; ++k) d[k] = unary_result(step.kind, a[k]);
        break;
      case Op::Binary:
        for (std::size_t k = 0; k < count; ++k) d[k] = binary_result(step.kind, a[k], b[k]);
        break;
      case Op::BinaryValue:
        for (std::size_t k = 0; k < count; ++k) d[k] = binary_result(step.kind, a[k], v);
        break;
      case Op::Idiv:
      case Op::Mod:
        for (std::size_t k = 0; k < count; ++k) {
          const std::int64_t x = int_from_float(a[k]);
          const std::int64_t y = int_from_float(b[k]);
          if (y == 0) {
            // One failing point does not stop the others. The 0 gives later steps a defined value
            // to work on; the outputs of this point mean nothing.
            failed[k] = 1;
            d[k] = 0;
            continue;
          }
          d[k] = static_cast<float>(step.op == Op::Idiv ? x / y : x % y);
        }
        break;
    }
  }
  for (std::size_t j = 0; j < outputs_.size() && j < out.size(); ++j) {
    const Result& r = outputs_[j];
    if (r.constant) {
      // A constant output has no register, so it is written straight to the caller's array.
      std::fill_n(out[j], count, r.value);
    } else {
      std::copy_n(reg(r.reg), count, out[j]);
    }
  }
}

PdfResult<PostScriptOp> parse_ps_token(std::string_view token) {
  if (is_integer_text(token)) {
    // std::from_chars accepts a leading minus but not a plus.
    std::string_view digits = token[0] == '+' ? token.substr(1) : token;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An integer beyond 32 bits fails here and falls through to the real number case: "3000000000"
    // becomes the Value 3e9.
    if (ec == std::errc{} && ptr == digits.data() + digits.size()) {
      PostScriptOp op = op_of(Kind::Int);
      op.integer = value;
      return op;
    }
  }
  if (is_real_text(token)) {
    std::string_view text = token[0] == '+' ? token.substr(1) : token;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc{} && ptr == text.data() + text.size()) {
      PostScriptOp op = op_of(Kind::Value);
      op.number = static_cast<float>(value);
      return op;
    }
  }
  if (token == "true" || token == "false") {
    PostScriptOp op = op_of(Kind::Bool);
    op.boolean = token == "true";
    return op;
  }
  // "if" and "ifelse" are not found here and end in the error below when passed on their own.
  for (const Keyword& k : kKeywords) {
    if (k.text == token) return op_of(k.kind);
  }
  return pdf_fail(PdfReadError::Other{fmt::format("unimplemented op {}", token)});
}

PdfResult<PsFunc> parse_ps_function(std::string_view text) {
  // The body runs from the first "{" to the last "}"; text outside the pair is ignored.
  const std::size_t open = text.find('{');
  if (open == std::string_view::npos) return pdf_fail(PdfReadError::PostScriptParse{});
  const std::size_t close = text.rfind('}');
  // Refuses a text such as "} {", where the length computed for the body would wrap.
  if (close == std::string_view::npos || close < open) {
    return pdf_fail(PdfReadError::PostScriptParse{});
  }
  const std::string_view body = text.substr(open + 1, close - open - 1);

  // The open procedures, outermost (the body) first.
  std::vector<std::vector<PostScriptOp>> open_procs(1);
  std::size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && is_ps_white(body[i])) ++i;
    const std::size_t start = i;
    if (i < body.size() && is_ps_brace(body[i])) {
      ++i;
    } else {
      while (i < body.size() && !is_ps_white(body[i]) && !is_ps_brace(body[i])) ++i;
    }
    // Nothing was read, which happens when white space reaches the end of the body.
    if (start == i) break;
    const std::string_view token = body.substr(start, i - start);
    // Refers into open_procs, so it must not be used after the emplace_back or pop_back below.
    std::vector<PostScriptOp>& current = open_procs.back();

    if (token == "{") {
      // The size counts the body too, so the innermost procedure allowed has depth kPsMaxNesting,
      // just what Machine::run and Compiler::compile still accept.
      if (open_procs.size() > kPsMaxNesting) return pdf_fail(PdfReadError::PostScriptParse{});
      open_procs.emplace_back();
    } else if (token == "}") {
      // The body's own brace was cut off above, so a "}" with nothing else open is surplus, as in
      // "{ a } b }".
      if (open_procs.size() == 1) return pdf_fail(PdfReadError::PostScriptParse{});
      PostScriptOp proc = op_of(Kind::Proc);
      proc.proc = std::move(current);
      open_procs.pop_back();
      open_procs.back().push_back(std::move(proc));
    } else if (token == "if") {
      if (current.empty() || current.back().kind != Kind::Proc) {
        return pdf_fail(PdfReadError::PostScriptParse{});
      }
      // The operation already holds the procedure in `proc`, so changing its kind is enough.
      current.back().kind = Kind::If;
    } else if (token == "ifelse") {
      const std::size_t n = current.size();
      // The size is tested first, as n - 2 would wrap for fewer than two operations.
      if (n < 2 || current[n - 2].kind != Kind::Proc || current[n - 1].kind != Kind::Proc) {
        return pdf_fail(PdfReadError::PostScriptParse{});
      }
      PostScriptOp op = op_of(Kind::IfElse);
      op.proc = std::move(current[n - 2].proc);
      op.else_proc = std::move(current[n - 1].proc);
      // Two operations become one: the second procedure is removed and the first one's place is
      // overwritten.
      current.pop_back();
      current.back() = std::move(op);
    } else {
      PdfResult<PostScriptOp> op = parse_ps_token(token);
      // The token's own message is dropped; callers of this function see a plain parse error.
      if (!op) return pdf_fail(PdfReadError::PostScriptParse{});
      current.push_back(std::move(*op));
    }
  }
  // A procedure was left open, as in "{ { a }".
  if (open_procs.size() != 1) return pdf_fail(PdfReadError::PostScriptParse{});
  return PsFunc{std::move(open_procs.front())};
}

// `stack` holds the inputs on entry and the results afterwards, bottom first. On failure it keeps
// whatever the failing operation left.
bool ps_execute(std::span<const PostScriptOp> ops, std::vector<float>& stack) {
  Machine machine(stack);
  return machine.run(ops, 0);
}

// Runs the interpreter on a stack of its own. Domain and Range play no part here: inputs are used
// and results returned unclipped. `outputs` is written on success alone.
PdfResult<void> ps_function_apply(const PsFunc& func, std::span<const float> inputs,
                                  std::span<float> outputs) {
  // Machine limits growth but does not look at the depth it starts with, so an oversized input is
  // refused here.
  if (inputs.size() > kPsMaxStackDepth) return pdf_fail(PdfReadError::PostScriptExec{});
  std::vector<float> stack;
  stack.reserve(std::max<std::size_t>(10, inputs.size()));
  stack.assign(inputs.begin(), inputs.end());
  if (!ps_execute(func.ops, stack)) return pdf_fail(PdfReadError::PostScriptExec{});
  // The program must leave exactly as many values as there are outputs; surplus values on the
  // stack are a failure, not ignored.
  if (stack.size() != outputs.size()) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "incorrect output length: expected {}, found {}.", stack.size(), outputs.size())});
  }
  std::copy(stack.begin(), stack.end(), outputs.begin());
  return {};
}

}  // namespace ofd::pdf
