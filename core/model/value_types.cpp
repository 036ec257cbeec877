// Readers of the token based value forms.
//
// Each reader walks the tokens of the caller's text once, without copying
// it, and returns nothing partial: on the first failure the values read so
// far are dropped and the message quotes the whole text, which is what a
// user can find in the part.
#include "core/model/value_types.h"

#include "core/model/detail/value_tokens.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::number_from_token;
using detail::TokenCursor;
using detail::unsigned_from_token;

OfdResult<std::vector<double>> parse_number_list(std::string_view text) {
  std::vector<double> numbers;
  TokenCursor tokens(text);
  while (auto token = tokens.next()) {
    auto number = number_from_token(*token);
    if (!number) return ofd_fail(ofd_error(OfdErrorKind::Parse, "数字串含非法数字: '{}'", text));
    numbers.push_back(*number);
  }
  return numbers;
}

std::string format_number_list(std::span<const double> numbers) {
  return format_number_array(numbers);
}

OfdResult<StBox> parse_box(std::string_view text) {
  auto numbers = parse_number_list(text);
  if (!numbers) return ofd_fail(std::move(numbers.error()));
  // Blank text is no error for parse_number_list, so it arrives here as an empty list and fails on
  // the count. The check must come before the unchecked indexing below.
  if (numbers->size() != 4) {
    return ofd_fail(ofd_error(OfdErrorKind::Parse, "矩形区域应为 4 个数字: '{}'", text));
  }
  const auto& n = *numbers;
  return StBox{n[0], n[1], n[2], n[3]};
}

OfdResult<CtMatrix> parse_matrix(std::string_view text) {
  auto numbers = parse_number_list(text);
  if (!numbers) return ofd_fail(std::move(numbers.error()));
  // Guards n[0] to n[5] below: "1 0 0 1" reads as four good numbers and is refused here.
  if (numbers->size() != 6) {
    return ofd_fail(ofd_error(OfdErrorKind::Parse, "变换矩阵应为 6 个数字: '{}'", text));
  }
  const auto& n = *numbers;
  return CtMatrix{n[0], n[1], n[2], n[3], n[4], n[5]};
}

// Pulls its two tokens directly instead of using parse_number_list, so text after the second is
// never examined: "1 2 x" gives (1, 2), where the list reader would fail on "x".
OfdResult<StPos> parse_pos(std::string_view text) {
  TokenCursor tokens(text);
  auto first = tokens.next();
  if (!first) return ofd_fail(ofd_error(OfdErrorKind::Parse, "坐标缺少 X 分量: '{}'", text));
  auto x = number_from_token(*first);
  // X is judged before Y is looked for, so a lone "abc" is reported as an invalid coordinate, not
  // as a missing Y.
  if (!x) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法坐标: '{}'", text));
  auto second = tokens.next();
  if (!second) return ofd_fail(ofd_error(OfdErrorKind::Parse, "坐标缺少 Y 分量: '{}'", text));
  auto y = number_from_token(*second);
  if (!y) return ofd_fail(ofd_error(OfdErrorKind::Parse, "非法坐标: '{}'", text));
  return StPos{*x, *y};
}

// Only the local view shrinks; the caller's text stays as it is. No TokenCursor is involved, hence
// white space is not skipped.
std::optional<std::uint64_t> parse_refid(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return unsigned_from_token(text);
}

std::optional<std::vector<std::uint64_t>> parse_unsigned_list(std::string_view text) {
  std::vector<std::uint64_t> values;
  TokenCursor tokens(text);
  while (auto token = tokens.next()) {
    auto value = unsigned_from_token(*token);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  // Blank text ends up here with an empty but present list, so callers must test the optional
  // itself, not the size.
  return values;
}

std::optional<std::vector<double>> parse_delta_list(std::string_view text) {
  std::vector<double> deltas;
  TokenCursor tokens(text);
  while (auto token = tokens.next()) {
    // The whole token must match; "g3" falls through to the plain number branch.
    if (*token == "g" || *token == "G") {
      auto count_token = tokens.next();
      if (!count_token) return std::nullopt;
      auto count = unsigned_from_token(*count_token);
      if (!count) return std::nullopt;
      // Count and value come from the same cursor, so the outer loop resumes after V.
      auto value_token = tokens.next();
      if (!value_token) return std::nullopt;
      auto value = number_from_token(*value_token);
      if (!value) return std::nullopt;
      // Compared as "count > room" so that a count near 2^64 cannot wrap.
      if (*count > kMaxDeltaEntries - deltas.size()) return std::nullopt;
      // The check above bounds the count, so the cast loses nothing. A count of 0 appends nothing,
      // yet its value must still read.
      deltas.insert(deltas.end(), static_cast<std::size_t>(*count), *value);
      continue;
    }
    // Tested before the append, so exactly kMaxDeltaEntries entries are accepted. It also keeps
    // the size within the limit, without which the subtraction in the repeat branch could wrap.
    if (deltas.size() >= kMaxDeltaEntries) return std::nullopt;
    auto value = number_from_token(*token);
    if (!value) return std::nullopt;
    deltas.push_back(*value);
  }
  return deltas;
}

}  // namespace ofd
