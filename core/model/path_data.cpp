// The path data reader: a small state machine over the tokens of the text.
//
// State: the pending command (or none), the operands collected for it, and
// the output. A full operand group is emitted as soon as it is complete; a
// command letter first finishes the pending command (an incomplete group is
// an error, a command without operands is dropped). A start command (S)
// with no operand means Close, both before the next letter and at the end,
// which is how a written Close ("S") reads back.
#include "core/model/path_data.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <variant>

#include "core/model/detail/value_tokens.h"

namespace ofd {

namespace {

enum class Pending { None, Move, Line, Quad, Cubic, Arc, Start };

struct CommandInfo {
  Pending command;
  std::size_t group;  // operands per emitted command
  char letter;        // as named in messages
};

constexpr std::size_t kMaxGroup = 7;

std::optional<CommandInfo> command_from_letter(char c) {
  switch (c) {
    case 'M':
    case 'm':
      return CommandInfo{Pending::Move, 2, 'M'};
    case 'L':
    case 'l':
      return CommandInfo{Pending::Line, 2, 'L'};
    case 'Q':
    case 'q':
      return CommandInfo{Pending::Quad, 4, 'Q'};
    case 'B':
    case 'b':
      return CommandInfo{Pending::Cubic, 6, 'B'};
    case 'A':
    case 'a':
      return CommandInfo{Pending::Arc, 7, 'A'};
    case 'S':
    case 's':
      return CommandInfo{Pending::Start, 2, 'S'};
    case 'C':
    case 'c':
    case 'Z':
    case 'z':
      return CommandInfo{Pending::None, 0, 'C'};
    default:
      return std::nullopt;
  }
}

// Arc flags: truncation toward zero, clamped to the 32-bit range, NaN as 0.
std::int32_t flag_from_number(double v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(v);
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(t);
}

class PathReader {
 public:
  OfdResult<std::vector<PathCmd>> run(std::string_view text) {
    detail::TokenCursor tokens(text);
    while (auto token = tokens.next()) {
      if (token->size() == 1) {
        if (auto info = command_from_letter(token->front())) {
          if (auto err = on_letter(*info)) return ofd_fail(std::move(*err));
          continue;
        }
      }
      if (auto err = on_number(*token)) return ofd_fail(std::move(*err));
    }
    if (auto err = finish_pending()) return ofd_fail(std::move(*err));
    if (pending_.command == Pending::Start && count_ == 0) out_.push_back(path_cmd::Close{});
    return std::move(out_);
  }

 private:
  std::optional<OfdError> on_letter(const CommandInfo& info) {
    if (pending_.command == Pending::Start && count_ == 0) out_.push_back(path_cmd::Close{});
    if (auto err = finish_pending()) return err;
    if (info.group == 0) {
      out_.push_back(path_cmd::Close{});
      pending_ = CommandInfo{Pending::None, 0, 'C'};
    } else {
      pending_ = info;
    }
    return std::nullopt;
  }

  std::optional<OfdError> on_number(std::string_view token) {
    auto number = detail::number_from_token(token);
    if (!number) return ofd_error(OfdErrorKind::Parse, "路径数据含非法数字: '{}'", token);
    if (pending_.command == Pending::None) {
      return ofd_error(OfdErrorKind::Parse, "路径数据以数字开头，缺少指令字母");
    }
    operands_[count_++] = *number;
    if (count_ == pending_.group) {
      emit();
      count_ = 0;
      if (pending_.command == Pending::Start) pending_ = CommandInfo{Pending::None, 0, 'C'};
    }
    return std::nullopt;
  }

  // An incomplete group is an error; a command without operands is dropped.
  std::optional<OfdError> finish_pending() {
    if (count_ == 0) return std::nullopt;
    if (pending_.command == Pending::Start) {
      return ofd_error(OfdErrorKind::Parse, "路径指令 S 需要 0 或 2 个参数，得到 {}", count_);
    }
    return ofd_error(OfdErrorKind::Parse, "路径指令 {} 需要 {} 个参数，得到 {} 个", pending_.letter,
                     pending_.group, count_);
  }

  void emit() {
    const auto& o = operands_;
    switch (pending_.command) {
      case Pending::Move:
      case Pending::Start:
        out_.push_back(path_cmd::MoveTo{o[0], o[1]});
        break;
      case Pending::Line:
        out_.push_back(path_cmd::LineTo{o[0], o[1]});
        break;
      case Pending::Quad:
        out_.push_back(path_cmd::QuadTo{o[0], o[1], o[2], o[3]});
        break;
      case Pending::Cubic:
        out_.push_back(path_cmd::CubicTo{o[0], o[1], o[2], o[3], o[4], o[5]});
        break;
      case Pending::Arc:
        out_.push_back(path_cmd::ArcTo{o[0], o[1], o[2], flag_from_number(o[3]),
                                       flag_from_number(o[4]), o[5], o[6]});
        break;
      case Pending::None:
        break;  // unreachable: numbers need a pending command
    }
  }

  CommandInfo pending_{Pending::None, 0, 'C'};
  std::array<double, kMaxGroup> operands_{};
  std::size_t count_ = 0;
  std::vector<PathCmd> out_;
};

}  // namespace

void shift_path(std::vector<PathCmd>& cmds, double dx, double dy) {
  for (PathCmd& cmd : cmds) {
    for_each_path_point(cmd, true, [&](double& x, double& y) {
      x -= dx;
      y -= dy;
    });
  }
}

OfdResult<std::vector<PathCmd>> parse_path_data(std::string_view text) {
  return PathReader{}.run(text);
}

}  // namespace ofd
