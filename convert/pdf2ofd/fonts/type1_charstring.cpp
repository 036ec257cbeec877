/*
 * Rewrites one Type 1 glyph program as a Type 2 charstring. convert_charstring decrypts the
 * program, keeps its operands on a stack and calls itself for subroutines; outlines go straight to
 * w.out, while stem hints are collected apart in w.stems and w.hint_sets. finish_charstring then
 * puts the stems in front and weaves in the hint masks, so it runs once, after the conversion. One
 * writer carries the stack, current point, pen, flex points and work count through the nested
 * calls of a glyph. The advance width is neither kept nor written here.
 */
#include "convert/pdf2ofd/fonts/type1_charstring.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ofd::pdf2ofd {
namespace {

// Type 1 operators (one byte, or 12 and a second byte).
namespace t1op {
constexpr int kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7,
              kRrcurveto = 8, kClosepath = 9, kCallsubr = 10, kReturn = 11, kEscape = 12,
              kHsbw = 13, kEndchar = 14, kRmoveto = 21, kHmoveto = 22, kVhcurveto = 30,
              kHvcurveto = 31;
constexpr int kDotsection = 0, kVstem3 = 1, kHstem3 = 2, kSeac = 6, kSbw = 7, kDiv = 12,
              kCallothersubr = 16, kPop = 17, kSetcurrentpoint = 33;
}  // namespace t1op

// Type 2 operators written here.
namespace t2op {
// The line and curve operators have the same numbers in both formats (5 to 8, 30 and 31), so the
// code passes those as plain numbers.
constexpr std::uint8_t kHstem = 1, kVstem = 3, kRmoveto = 21, kEndchar = 14, kHstemhm = 18,
                       kHintmask = 19, kVstemhm = 23;
}  // namespace t2op

Type1Error cs_error(std::string message) {
  return Type1Error{Type1Refusal::CharstringFailed, std::move(message)};
}

CharstringResult cs_fail(std::string message) {
  return std::unexpected(cs_error(std::move(message)));
}

void cs_write_op(Type2CharStringWriter& w, std::uint8_t op) { w.out.push_back(op); }

// The last `n` operands, or none when fewer are on the stack.
std::optional<std::span<const double>> cs_last(const Type2CharStringWriter& w, std::size_t n) {
  // The span points into w.stack and is invalid after a push or clear. Operands below the last `n`
  // are ignored.
  if (w.stack.size() < n) return std::nullopt;
  return std::span<const double>(w.stack).subspan(w.stack.size() - n);
}

// A drawing operator with its operands; the current point and the output
// pen both move by (dx, dy).
void cs_draw(Type2CharStringWriter& w, std::span<const double> operands, std::uint8_t op, double dx,
             double dy) {
  for (double v : operands) write_number(w.out, v);
  cs_write_op(w, op);
  w.x += dx;
  w.y += dy;
  w.pen_x = w.x;
  w.pen_y = w.y;
  w.drawing = true;
}

// w.x and w.y hold the Type 1 point, pen_x and pen_y the point the written Type 2 path has
// reached. Measuring from the pen brings in the sidebearing: with the pen at (0, 0) and x set to
// 50 by hsbw, a move by (10, 20) writes 60 20 rmoveto.
void cs_rmoveto_to(Type2CharStringWriter& w, double x, double y) {
  write_number(w.out, x - w.pen_x);
  write_number(w.out, y - w.pen_y);
  cs_write_op(w, t2op::kRmoveto);
  w.x = w.pen_x = x;
  w.y = w.pen_y = y;
  w.drawing = true;
}

void cs_move(Type2CharStringWriter& w, double dx, double dy) {
  // Inside a flex the moves are control points, so they are stored unwritten and the current point
  // stays until flush_flex adds them up.
  if (w.flex) {
    w.flex->emplace_back(dx, dy);
    return;
  }
  cs_rmoveto_to(w, w.x + dx, w.y + dy);
}

// Seven collected displacements: the reference point and the six points of
// the two curves. Fewer draw nothing.
void flush_flex(Type2CharStringWriter& w) {
  if (!w.flex) return;
  const std::vector<std::pair<double, double>> p = std::move(*w.flex);
  w.flex.reset();
  if (p.size() < 7) return;
  // The curves must start at the current point, and the pen may lag behind it, since hsbw, sbw and
  // setcurrentpoint do not move the pen.
  if (std::abs(w.pen_x - w.x) > 1e-9 || std::abs(w.pen_y - w.y) > 1e-9) cs_rmoveto_to(w, w.x, w.y);
  double dx = 0, dy = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    dx += p[i].first;
    dy += p[i].second;
  }
  // The reference point is not on the curve, so its displacement is folded into the first control
  // point: (50, 0) and then (-40, 5) give (10, 5).
  const double first[6] = {p[0].first + p[1].first, p[0].second + p[1].second, p[2].first,
                           p[2].second, p[3].first, p[3].second};
  const double second[6] = {p[4].first, p[4].second, p[5].first, p[5].second, p[6].first, p[6].second};
  for (double v : first) write_number(w.out, v);
  cs_write_op(w, 8);
  for (double v : second) write_number(w.out, v);
  cs_write_op(w, 8);
  w.x += dx;
  w.y += dy;
  w.pen_x = w.x;
  w.pen_y = w.y;
  w.drawing = true;
}

void write_stem(Type2CharStringWriter& w, bool vertical, double edge, double width) {
  // Type 1 counts stem edges from the sidebearing point, Type 2 from the origin: with sbx 50, a
  // vertical stem at 30 is stored with edge 80.
  const Type2Stem stem{vertical, edge + (vertical ? w.sbx : w.sby), width};
  std::size_t index = 0;
  while (index < w.stems.size() && !(w.stems[index] == stem)) ++index;
  if (index == w.stems.size()) w.stems.push_back(stem);
  if (w.drawing && !w.in_stem_run) {
    // A new set replaces the hints in force from here on.
    w.hint_sets.push_back({w.out.size(), {}});
  }
  // w.hint_sets must hold a set before the first stem, because stems declared ahead of any drawing
  // open none and go into the one already there.
  auto& set = w.hint_sets.back().stems;
  if (std::find(set.begin(), set.end(), index) == set.end()) set.push_back(index);
  w.in_stem_run = true;
}

void write_stem3(Type2CharStringWriter& w, bool vertical) {
  const auto v = cs_last(w, 6);
  if (!v) return;
  for (std::size_t i = 0; i < 6; i += 2) write_stem(w, vertical, (*v)[i], (*v)[i + 1]);
}

bool cs_char_code(double v) { return v >= 0 && v <= 255 && v == std::trunc(v); }

// The accented character: Type 2 endchar with adx ady bchar achar, which
// moves the accent's outline by (adx, ady). Type 1 seac moves it by
// (sbx + adx - asb, ady), sbx the accented glyph's own sidebearing: its
// adx counts from that sidebearing point and asb is the accent's own.
CharstringResult write_seac(Type2CharStringWriter& w, double asb, double adx, double ady,
                            double bchar, double achar) {
  if (!cs_char_code(bchar) || !cs_char_code(achar)) {
    return cs_fail(fmt::format("重音字符的字符码 {} {} 无效", bchar, achar));
  }
  flush_flex(w);
  // With sbx 50, adx 120 and asb 30 the accent moves by 140.
  write_number(w.out, w.sbx + adx - asb);
  write_number(w.out, ady);
  write_number(w.out, bchar);
  write_number(w.out, achar);
  cs_write_op(w, t2op::kEndchar);
  w.stack.clear();
  w.ended = true;
  return {};
}

// The number is on top of the stack, the argument count below it and the arguments under that.
// Number 2 marks a flex point and needs no work here, because cs_move has already stored the
// displacement.
void cs_callothersubr(Type2CharStringWriter& w) {
  if (w.stack.empty()) return;
  const double number = w.stack.back();
  w.stack.pop_back();
  if (!w.stack.empty()) w.stack.pop_back();  // the argument count
  if (number == 1) {
    w.flex.emplace();
  } else if (number == 2) {
  } else if (number == 3) {
    // Hint replacement: the subroutine number stays for the following pop
    // and callsubr; the stems that subroutine declares form a new set.
    w.in_stem_run = false;
  } else if (number == 0) {
    double values[3] = {0, 0, 0};  // y, x, flex height
    for (double& v : values) {
      if (w.stack.empty()) break;
      v = w.stack.back();
      w.stack.pop_back();
    }
    flush_flex(w);
    // For "50 300 400 3 0 callothersubr" this puts 300 and 400 back, y on top. The two pops that
    // follow change nothing, and setcurrentpoint then reads x and y in that order.
    w.stack.push_back(values[1]);
    w.stack.push_back(values[0]);
  } else {
    w.stack.clear();
  }
}

// The number a charstring byte `b` (32 or above) begins, the bytes after
// it read from `i` on.
Type1Result<double> read_operand(const std::vector<std::uint8_t>& bytes, std::size_t& i, int b) {
  // One byte covers -107 to 107, two bytes reach -1131 to 1131: 247 0 gives 108, 250 255 gives 3 *
  // 256 + 255 + 108 = 1131, and 251 0 gives -108.
  if (b <= 246) return b - 139;
  if (b <= 254) {
    if (i >= bytes.size()) return std::unexpected(cs_error("数字被截断"));
    const int next = bytes[i++];
    return b <= 250 ? (b - 247) * 256 + next + 108 : -(b - 251) * 256 - next - 108;
  }
  if (bytes.size() - i < 4) return std::unexpected(cs_error("数字被截断"));
  // After byte 255 Type 1 has a 32-bit integer, but Type 2 a 16.16 fixed number, so operands are
  // decoded and written anew instead of copied.
  const std::uint32_t u = static_cast<std::uint32_t>(bytes[i]) << 24 |
                          static_cast<std::uint32_t>(bytes[i + 1]) << 16 |
                          static_cast<std::uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
  i += 4;
  return static_cast<std::int32_t>(u);
}

// One escaped (two-byte) operator: true when the stack is cleared after
// it, false when it leaves the stack for what follows.
Type1Result<bool> run_escape(Type2CharStringWriter& w, int escape) {
  switch (escape) {
    // pop has nothing to do because cs_callothersubr leaves its results on the operand stack.
    case t1op::kDotsection:
    case t1op::kPop:
      return false;
    case t1op::kVstem3: write_stem3(w, true); break;
    case t1op::kHstem3: write_stem3(w, false); break;
    case t1op::kSeac: {
      const auto v = cs_last(w, 5);
      if (!v) return std::unexpected(cs_error("seac 的操作数不足 5 个"));
      const double a[5] = {(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4]};
      if (auto r = write_seac(w, a[0], a[1], a[2], a[3], a[4]); !r)
        return std::unexpected(std::move(r.error()));
      break;
    }
    case t1op::kSbw:
      if (const auto v = cs_last(w, 4)) {
        w.x = w.sbx = (*v)[0];
        w.y = w.sby = (*v)[1];
        w.width_seen = true;
      }
      break;
    case t1op::kDiv: {
      if (w.stack.size() < 2 || w.stack.back() == 0)
        return std::unexpected(cs_error("div 的操作数不足或除数为 0"));
      const double divisor = w.stack.back();
      w.stack.pop_back();
      // The quotient stays as an operand for the next operator: 3001 10 div leaves 300.1.
      w.stack.back() /= divisor;
      return false;
    }
    case t1op::kCallothersubr: cs_callothersubr(w); return false;
    case t1op::kSetcurrentpoint:
      if (const auto v = cs_last(w, 2)) {
        w.x = (*v)[0];
        w.y = (*v)[1];
      }
      break;
    default: break;
  }
  return true;
}

}  // namespace

void write_number(std::vector<std::uint8_t>& out, double v) {
  // Whole numbers up to 1131 in size take one or two bytes: 700 becomes 249 80, as 592 is 2 * 256
  // + 80. Others, 2000 as well as 0.5, take five bytes in 16.16 form.
  if (v == std::trunc(v) && std::abs(v) <= 1131) {
    const int i = static_cast<int>(v);
    if (i >= -107 && i <= 107) {
      out.push_back(static_cast<std::uint8_t>(i + 139));
    } else if (i >= 108) {
      out.push_back(static_cast<std::uint8_t>(247 + (i - 108) / 256));
      out.push_back(static_cast<std::uint8_t>((i - 108) % 256));
    } else {
      out.push_back(static_cast<std::uint8_t>(251 + (-i - 108) / 256));
      out.push_back(static_cast<std::uint8_t>((-i - 108) % 256));
    }
    return;
  }
  const double scaled = std::round(v * 65536.0);
  std::int32_t fixed = 0;
  // Values outside the 16.16 range are clamped to its ends, and NaN is written as 0.
  if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    fixed = std::numeric_limits<std::int32_t>::max();
  } else if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    fixed = std::numeric_limits<std::int32_t>::min();
  } else if (!std::isnan(scaled)) {
    fixed = static_cast<std::int32_t>(scaled);
  }
  const auto u = static_cast<std::uint32_t>(fixed);
  out.push_back(255);
  out.push_back(static_cast<std::uint8_t>(u >> 24));
  out.push_back(static_cast<std::uint8_t>(u >> 16));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
  out.push_back(static_cast<std::uint8_t>(u));
}

CharstringResult convert_charstring(Type2CharStringWriter& w, std::span<const std::uint8_t> charstring) {
  if (++w.depth > kMaxType1CallDepth) {
    return cs_fail(fmt::format("子程序嵌套超过 {} 层", kMaxType1CallDepth));
  }
  // The depth limit alone does not bound the run time: if each subroutine calls the next one
  // twice, the tenth runs 1024 times. The bytes of repeated calls therefore add up over the whole
  // glyph.
  w.work += charstring.size();
  if (w.work > kType1GlyphWorkBudget) {
    return cs_fail(fmt::format("子程序调用执行超过 {} 字节", kType1GlyphWorkBudget));
  }
  // A negative len_iv means that the program is not encrypted and is read as it stands.
  const std::vector<std::uint8_t> bytes =
      w.len_iv < 0 ? std::vector<std::uint8_t>(charstring.begin(), charstring.end())
                   : type1_decrypt(charstring, kCharstringKey, static_cast<std::size_t>(w.len_iv));

  std::size_t i = 0;
  while (i < bytes.size() && !w.ended) {
    const int b = bytes[i++];
    if (b >= 32) {
      const auto value = read_operand(bytes, i, b);
      if (!value) return std::unexpected(std::move(value.error()));
      w.stack.push_back(*value);
      continue;
    }

    int op = b;
    // Second bytes reuse the one-byte numbers (1 is hstem, 12 1 is vstem3), so they are kept
    // apart, with -1 for no escape.
    int escape = -1;
    if (op == t1op::kEscape) {
      if (i >= bytes.size()) return cs_fail("转义操作符被截断");
      escape = bytes[i++];
    }
    // Operators that may come before the width: the rest need hsbw or sbw
    // first, as every Type 1 glyph begins with one. Anything else there is
    // what a wrong lenIV or damaged data decrypts to.
    const bool before_width_ok =
        op == t1op::kHsbw || op == t1op::kCallsubr || op == t1op::kReturn ||
        (escape >= 0 && (escape == t1op::kSbw || escape == t1op::kCallothersubr ||
                         escape == t1op::kPop || escape == t1op::kDiv ||
                         escape == t1op::kDotsection));
    if (!w.width_seen && !before_width_ok) {
      return std::unexpected(Type1Error{
          Type1Refusal::BadLenIV, "字形程序不以 hsbw 或 sbw 开始（lenIV 有误或数据损坏）"});
    }
    const bool stem = op == t1op::kHstem || op == t1op::kVstem ||
                      (escape == t1op::kVstem3 || escape == t1op::kHstem3);
    // Stems count as one run across subroutine calls and number handling, so a subroutine's stems
    // can join the caller's set. Any other operator ends the run, and the next stem after drawing
    // opens a new set.
    if (!stem && op != t1op::kCallsubr && op != t1op::kReturn &&
        !(escape == t1op::kCallothersubr || escape == t1op::kPop || escape == t1op::kDiv ||
          escape == t1op::kDotsection)) {
      w.in_stem_run = false;
    }

    if (escape >= 0) {
      const auto clears = run_escape(w, escape);
      if (!clears) return std::unexpected(std::move(clears.error()));
      if (*clears) w.stack.clear();
      continue;
    }

    switch (op) {
      case t1op::kHstem:
      case t1op::kVstem:
        if (const auto v = cs_last(w, 2)) write_stem(w, op == t1op::kVstem, (*v)[0], (*v)[1]);
        break;
      case t1op::kRlineto:
        if (const auto v = cs_last(w, 2)) cs_draw(w, *v, 5, (*v)[0], (*v)[1]);
        break;
      case t1op::kHlineto:
        if (const auto v = cs_last(w, 1)) cs_draw(w, *v, 6, (*v)[0], 0);
        break;
      case t1op::kVlineto:
        if (const auto v = cs_last(w, 1)) cs_draw(w, *v, 7, 0, (*v)[0]);
        break;
      case t1op::kRrcurveto:
        if (const auto v = cs_last(w, 6)) {
          cs_draw(w, *v, 8, (*v)[0] + (*v)[2] + (*v)[4], (*v)[1] + (*v)[3] + (*v)[5]);
        }
        break;
      case t1op::kVhcurveto:  // dy1 dx2 dy2 dx3
        // The operands alternate between the axes: 10 20 30 40 moves by dx 20 + 40 = 60 and dy 10
        // + 30 = 40.
        if (const auto v = cs_last(w, 4)) cs_draw(w, *v, 30, (*v)[1] + (*v)[3], (*v)[0] + (*v)[2]);
        break;
      case t1op::kHvcurveto:  // dx1 dx2 dy2 dy3
        if (const auto v = cs_last(w, 4)) cs_draw(w, *v, 31, (*v)[0] + (*v)[1], (*v)[2] + (*v)[3]);
        break;
      case t1op::kRmoveto:
        if (const auto v = cs_last(w, 2)) {
          cs_move(w, (*v)[0], (*v)[1]);
        } else {
          // A move short of operands still counts as a move by zero: it begins a new contour or,
          // inside a flex, fills one of the seven places.
          cs_move(w, 0, 0);
        }
        break;
      case t1op::kHmoveto: cs_move(w, w.stack.empty() ? 0 : w.stack.back(), 0); break;
      case t1op::kVmoveto: cs_move(w, 0, w.stack.empty() ? 0 : w.stack.back()); break;
      // Nothing is written, because Type 2 closes a contour by itself at the next moveto or
      // endchar.
      case t1op::kClosepath: break;
      case t1op::kCallsubr: {
        // The callsubr paths use continue to get past the clearing of the stack below, so operands
        // pushed before the call reach the subroutine and those it leaves reach the caller.
        if (w.stack.empty()) continue;
        const double number = w.stack.back();
        w.stack.pop_back();
        if (!(number >= 0) || number >= static_cast<double>(w.subrs.size())) continue;
        const auto& subr = w.subrs[static_cast<std::size_t>(number)];
        if (!subr) continue;
        if (auto r = convert_charstring(w, *subr); !r) return r;
        continue;
      }
      case t1op::kReturn: --w.depth; return {};
      case t1op::kHsbw:
        if (const auto v = cs_last(w, 2)) {
          w.x = w.sbx = (*v)[0];
          w.width_seen = true;
        }
        break;
      case t1op::kEndchar: {
        flush_flex(w);
        if (w.stack.size() >= 5) {
          const auto v = *cs_last(w, 5);
          if (auto r = write_seac(w, v[0], v[1], v[2], v[3], v[4]); !r) return r;
        } else if (w.stack.size() == 4) {
          // Already the Type 2 form: the accent moved by (adx, ady).
          const auto v = *cs_last(w, 4);
          // Passing w.sbx as asb cancels the sidebearing in write_seac, so adx comes out
          // unchanged.
          if (auto r = write_seac(w, w.sbx, v[0], v[1], v[2], v[3]); !r) return r;
        } else {
          cs_write_op(w, t2op::kEndchar);
          w.ended = true;
        }
        break;
      }
      default: break;
    }
    w.stack.clear();
  }
  --w.depth;
  return {};
}

Type1Result<std::vector<std::uint8_t>> finish_charstring(Type2CharStringWriter& w) {
  flush_flex(w);
  if (!w.ended) cs_write_op(w, t2op::kEndchar);

  // Hint sets that start where the next one starts never take effect.
  std::vector<Type2CharStringWriter::HintSet> sets;
  for (auto& set : w.hint_sets) {
    // Two sets share a position when nothing was drawn between them, and the later one replaces
    // the earlier. The size test keeps the first set from being dropped, since sets.front() is
    // used below.
    if (sets.size() > 1 && sets.back().position == set.position) sets.pop_back();
    sets.push_back(std::move(set));
  }
  bool masks = sets.size() > 1;
  std::vector<std::size_t> kept;  // stems declared, in declaration order
  // With more stems than the limit the masks are given up, and only the stems of the first set are
  // declared.
  if (masks && w.stems.size() > kMaxType2Stems) masks = false;
  if (masks) {
    for (std::size_t i = 0; i < w.stems.size(); ++i) kept.push_back(i);
  } else {
    kept = sets.front().stems;
    std::sort(kept.begin(), kept.end());
    if (kept.size() > kMaxType2Stems) kept.resize(kMaxType2Stems);
  }
  // Type 2 wants the horizontal stems before the vertical ones.
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
    return !w.stems[a].vertical && w.stems[b].vertical;
  });

  std::vector<std::uint8_t> result;
  for (std::size_t index : kept) {
    const Type2Stem& stem = w.stems[index];
    // Each stem gets an operator of its own, so its edge is written as an absolute value; within
    // one operator, Type 2 counts later edges from the end of the stem before.
    write_number(result, stem.edge);
    write_number(result, stem.width);
    // Type 2 requires the "hm" forms when hint masks follow.
    result.push_back(stem.vertical ? (masks ? t2op::kVstemhm : t2op::kVstem)
                                   : (masks ? t2op::kHstemhm : t2op::kHstem));
  }
  if (!masks) {
    result.insert(result.end(), w.out.begin(), w.out.end());
  } else {
    // Bit k of a mask (most significant first) stands for the k-th stem
    // declared.
    std::vector<std::size_t> bit_of(w.stems.size());
    // Sorting moves stems away from their index in w.stems. If a vertical stem 0 and a horizontal
    // stem 1 were declared, kept is 1, 0; stem 0 then has bit 1, and a set holding only it gives
    // the mask 0x40.
    for (std::size_t k = 0; k < kept.size(); ++k) bit_of[kept[k]] = k;
    const std::size_t mask_bytes = (kept.size() + 7) / 8;
    std::size_t copied = 0;
    for (const auto& set : sets) {
      // Set positions never decrease and fall between whole operators, as w.out only grows by
      // operands together with their operator, so a mask can be inserted there.
      result.insert(result.end(), w.out.begin() + static_cast<std::ptrdiff_t>(copied),
                    w.out.begin() + static_cast<std::ptrdiff_t>(set.position));
      copied = set.position;
      result.push_back(t2op::kHintmask);
      std::vector<std::uint8_t> mask(mask_bytes, 0);
      for (std::size_t index : set.stems) {
        const std::size_t bit = bit_of[index];
        mask[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
      }
      result.insert(result.end(), mask.begin(), mask.end());
    }
    result.insert(result.end(), w.out.begin() + static_cast<std::ptrdiff_t>(copied), w.out.end());
  }
  // The limit applies to the finished program, with the stems and masks added; a longer one is
  // refused, not cut.
  if (result.size() > kMaxType2CharstringLength) {
    return std::unexpected(Type1Error{
        Type1Refusal::CharstringFailed,
        fmt::format("转换后的字形程序长度 {} 超过 {} 字节", result.size(), kMaxType2CharstringLength)});
  }
  return result;
}

}  // namespace ofd::pdf2ofd
