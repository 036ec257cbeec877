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
bool is_ps_brace(char c) {
  return c == '{' || c == '}';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

struct Keyword {
  std::string_view text;
  Kind kind;
};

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

PostScriptOp op_of(Kind kind) {
  PostScriptOp op;
  op.kind = kind;
  return op;
}

// Optional sign and one or more digits.
bool is_integer_text(std::string_view t) {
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
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Saturating float -> int64 (the roll amount).
std::int64_t int64_from_float(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Saturating float -> count: negatives and NaN give 0.
std::size_t count_from_float(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8446744e19f) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

bool is_zero_or_one(float v) {
  return v == 0.0f || v == 1.0f;
}

class Machine {
 public:
  explicit Machine(std::vector<float>& stack) : s_(stack) {}

  bool run(std::span<const PostScriptOp> ops, std::size_t depth) {
    if (depth > kPsMaxNesting) return false;
    for (const PostScriptOp& op : ops) {
      if (!step(op, depth)) return false;
    }
    return true;
  }

 private:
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
  // Replaces the top with f(top).
  template <class F>
  bool unary(F f) {
    if (!need(1)) return false;
    s_.back() = f(s_.back());
    return true;
  }
  // Pops b, replaces a with f(a, b).
  template <class F>
  bool binary(F f) {
    if (!need(2)) return false;
    const float b = pop();
    s_.back() = f(s_.back(), b);
    return true;
  }
  template <class F>
  bool compare(F f) {
    return binary([&](float a, float b) { return f(a, b) ? 1.0f : 0.0f; });
  }
  template <class Logical, class Bitwise>
  bool logic(Logical logical, Bitwise bitwise) {
    return binary([&](float a, float b) {
      if (is_zero_or_one(a) && is_zero_or_one(b)) {
        return logical(a == 1.0f, b == 1.0f) ? 1.0f : 0.0f;
      }
      return static_cast<float>(bitwise(int_from_float(a), int_from_float(b)));
    });
  }

  bool step(const PostScriptOp& op, std::size_t depth) {
    switch (op.kind) {
      case Kind::Int:
        return push(static_cast<float>(op.integer));
      case Kind::Value:
        return push(op.number);
      case Kind::Bool:
        return push(op.boolean ? 1.0f : 0.0f);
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
      case Kind::Copy: {
        if (!need(1)) return false;
        const std::size_t n = count_from_float(pop());
        if (n > s_.size()) return false;
        if (s_.size() + n > kPsMaxStackDepth) return false;
        const std::size_t from = s_.size() - n;
        for (std::size_t i = 0; i < n; ++i) s_.push_back(s_[from + i]);
        return true;
      }
      case Kind::Index: {
        if (!need(1)) return false;
        const std::size_t n = count_from_float(pop());
        if (n >= s_.size()) return false;
        return push(s_[s_.size() - 1 - n]);
      }
      case Kind::Roll: {
        if (!need(2)) return false;
        const std::int64_t j = int64_from_float(pop());
        const std::size_t n = count_from_float(pop());
        if (n > s_.size()) return false;
        if (n == 0) return true;
        const auto nn = static_cast<std::int64_t>(n);
        const std::int64_t shift = ((j % nn) + nn) % nn;  // toward the top
        const auto first = s_.end() - static_cast<std::ptrdiff_t>(n);
        std::rotate(first, s_.end() - static_cast<std::ptrdiff_t>(shift), s_.end());
        return true;
      }
      case Kind::Add:
        return binary([](float a, float b) { return a + b; });
      case Kind::Sub:
        return binary([](float a, float b) { return a - b; });
      case Kind::Mul:
        return binary([](float a, float b) { return a * b; });
      case Kind::Div:
        return binary([](float a, float b) { return a / b; });
      case Kind::Idiv:
      case Kind::Mod: {
        if (!need(2)) return false;
        const std::int64_t b = int_from_float(pop());
        const std::int64_t a = int_from_float(s_.back());
        if (b == 0) return false;
        s_.back() = static_cast<float>(op.kind == Kind::Idiv ? a / b : a % b);
        return true;
      }
      case Kind::Neg:
        return unary([](float x) { return -x; });
      case Kind::Abs:
        return unary([](float x) { return std::fabs(x); });
      case Kind::Ceiling:
        return unary([](float x) { return std::ceil(x); });
      case Kind::Floor:
        return unary([](float x) { return std::floor(x); });
      case Kind::Round:
        return unary([](float x) { return std::round(x); });
      case Kind::Truncate:
      case Kind::Cvi:
        return unary([](float x) { return std::trunc(x); });
      case Kind::Cvr:
        return true;
      case Kind::Exp:
        return binary([](float a, float b) { return std::pow(a, b); });
      case Kind::Ln:
        return unary([](float x) { return std::log(x); });
      case Kind::Log:
        return unary([](float x) { return std::log10(x); });
      case Kind::Sqrt:
        return unary([](float x) { return std::sqrt(x); });
      case Kind::Sin:
        return unary([](float x) { return std::sin(x * 0.017453292f); });
      case Kind::Cos:
        return unary([](float x) { return std::cos(x * 0.017453292f); });
      case Kind::Atan:
        return binary([](float a, float b) {
          float deg = std::atan2(a, b) * 57.29578f;
          if (deg < 0) deg += 360.0f;
          return deg;
        });
      case Kind::Bitshift:
        return binary([](float a, float b) {
          const auto value = static_cast<std::uint32_t>(int_from_float(a));
          const std::int64_t shift = int_from_float(b);
          if (shift > 0)
            return static_cast<float>(static_cast<std::int32_t>(value << (shift % 32)));
          if (shift < 0) {
            return static_cast<float>(static_cast<std::int32_t>(value) >> ((-shift) % 32));
          }
          return static_cast<float>(static_cast<std::int32_t>(value));
        });
      case Kind::And:
        return logic([](bool a, bool b) { return a && b; },
                     [](std::int32_t a, std::int32_t b) { return a & b; });
      case Kind::Or:
        return logic([](bool a, bool b) { return a || b; },
                     [](std::int32_t a, std::int32_t b) { return a | b; });
      case Kind::Xor:
        return logic([](bool a, bool b) { return a != b; },
                     [](std::int32_t a, std::int32_t b) { return a ^ b; });
      case Kind::Not:
        return unary([](float x) {
          if (x == 0.0f) return 1.0f;
          if (x == 1.0f) return 0.0f;
          return static_cast<float>(~int_from_float(x));
        });
      case Kind::Eq:
        return compare([](float a, float b) { return a == b; });
      case Kind::Ne:
        return compare([](float a, float b) { return a != b; });
      case Kind::Gt:
        return compare([](float a, float b) { return a > b; });
      case Kind::Ge:
        return compare([](float a, float b) { return a >= b; });
      case Kind::Lt:
        return compare([](float a, float b) { return a < b; });
      case Kind::Le:
        return compare([](float a, float b) { return a <= b; });
      case Kind::If: {
        if (!need(1)) return false;
        const float cond = pop();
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

PdfResult<PostScriptOp> parse_ps_token(std::string_view token) {
  if (is_integer_text(token)) {
    std::string_view digits = token[0] == '+' ? token.substr(1) : token;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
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
  for (const Keyword& k : kKeywords) {
    if (k.text == token) return op_of(k.kind);
  }
  return pdf_fail(PdfReadError::Other{fmt::format("unimplemented op {}", token)});
}

PdfResult<PsFunc> parse_ps_function(std::string_view text) {
  const std::size_t open = text.find('{');
  if (open == std::string_view::npos) return pdf_fail(PdfReadError::PostScriptParse{});
  const std::size_t close = text.rfind('}');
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
    if (start == i) break;
    const std::string_view token = body.substr(start, i - start);
    std::vector<PostScriptOp>& current = open_procs.back();

    if (token == "{") {
      if (open_procs.size() > kPsMaxNesting) return pdf_fail(PdfReadError::PostScriptParse{});
      open_procs.emplace_back();
    } else if (token == "}") {
      if (open_procs.size() == 1) return pdf_fail(PdfReadError::PostScriptParse{});
      PostScriptOp proc = op_of(Kind::Proc);
      proc.proc = std::move(current);
      open_procs.pop_back();
      open_procs.back().push_back(std::move(proc));
    } else if (token == "if") {
      if (current.empty() || current.back().kind != Kind::Proc) {
        return pdf_fail(PdfReadError::PostScriptParse{});
      }
      current.back().kind = Kind::If;
    } else if (token == "ifelse") {
      const std::size_t n = current.size();
      if (n < 2 || current[n - 2].kind != Kind::Proc || current[n - 1].kind != Kind::Proc) {
        return pdf_fail(PdfReadError::PostScriptParse{});
      }
      PostScriptOp op = op_of(Kind::IfElse);
      op.proc = std::move(current[n - 2].proc);
      op.else_proc = std::move(current[n - 1].proc);
      current.pop_back();
      current.back() = std::move(op);
    } else {
      PdfResult<PostScriptOp> op = parse_ps_token(token);
      if (!op) return pdf_fail(PdfReadError::PostScriptParse{});
      current.push_back(std::move(*op));
    }
  }
  if (open_procs.size() != 1) return pdf_fail(PdfReadError::PostScriptParse{});
  return PsFunc{std::move(open_procs.front())};
}

bool ps_execute(std::span<const PostScriptOp> ops, std::vector<float>& stack) {
  Machine machine(stack);
  return machine.run(ops, 0);
}

PdfResult<void> ps_function_apply(const PsFunc& func, std::span<const float> inputs,
                                  std::span<float> outputs) {
  if (inputs.size() > kPsMaxStackDepth) return pdf_fail(PdfReadError::PostScriptExec{});
  std::vector<float> stack;
  stack.reserve(std::max<std::size_t>(10, inputs.size()));
  stack.assign(inputs.begin(), inputs.end());
  if (!ps_execute(func.ops, stack)) return pdf_fail(PdfReadError::PostScriptExec{});
  if (stack.size() != outputs.size()) {
    return pdf_fail(PdfReadError::Other{fmt::format(
        "incorrect output length: expected {}, found {}.", stack.size(), outputs.size())});
  }
  std::copy(stack.begin(), stack.end(), outputs.begin());
  return {};
}

}  // namespace ofd::pdf
