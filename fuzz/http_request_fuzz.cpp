// The loopback bridge's request reader over bytes. The input's first byte
// chooses how the rest is cut into the pieces a socket would deliver; the
// reader must come to the same end whether it gets the bytes whole or in
// those pieces (the bridge feeds it whatever each read returns), and what
// it reads must keep its own bounds: a body of exactly its declared length
// within the limit, header names in lower case, refusals only with the
// statuses it documents.
#include <string>
#include <vector>

#include "app/shell/http_request.h"
#include "fuzz/fuzz_target.h"

namespace {

using ofd::app::HttpRequestReader;
using Stage = HttpRequestReader::Stage;

// Small limits, so that the refusals for size are within reach.
constexpr HttpRequestReader::Limits kLimits{.head_bytes = 2048, .body_bytes = 2048};

// Feeds the pieces in order, accepting the head as the bridge does as soon
// as it is in (its checks of Host, Origin and the token pass here).
HttpRequestReader read_pieces(const std::vector<std::string_view>& pieces) {
  HttpRequestReader reader(kLimits);
  for (std::string_view piece : pieces) {
    reader.feed(piece);
    if (reader.stage() == Stage::HeadReady) reader.accept_head();
  }
  return reader;
}

bool same_end(const HttpRequestReader& a, const HttpRequestReader& b) {
  if (a.stage() != b.stage()) return false;
  if (a.stage() == Stage::Refused) return a.refusal().status == b.refusal().status;
  const auto& x = a.request();
  const auto& y = b.request();
  if (a.stage() == Stage::Head) return true;
  return x.method == y.method && x.target == y.target && x.headers == y.headers && x.body == y.body;
}

void check_bounds(const HttpRequestReader& reader) {
  const auto& request = reader.request();
  switch (reader.stage()) {
    case Stage::Refused: {
      const int status = reader.refusal().status;
      FUZZ_CHECK(status == 400 || status == 411 || status == 413 || status == 431);
      return;
    }
    case Stage::Head:
      FUZZ_CHECK(request.body.empty());
      return;
    case Stage::HeadReady:
      FUZZ_CHECK(false);
      return;  // always accepted above
    case Stage::Body:
      FUZZ_CHECK(reader.body_missing() > 0);
      break;
    case Stage::Done:
      FUZZ_CHECK(reader.body_missing() == 0);
      break;
  }
  FUZZ_CHECK(request.body.size() <= kLimits.body_bytes);
  FUZZ_CHECK(!request.method.empty() && !request.target.empty());
  for (const auto& [name, value] : request.headers) {
    FUZZ_CHECK(!name.empty());
    for (char c : name) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
  }
}

}  // namespace

OFD_FUZZ_TARGET(http_request) {
  ofd::fuzz::InputSplit split(input);
  const std::uint8_t cut = split.u8();
  const std::string_view bytes = ofd::fuzz::as_text(split.rest());

  const HttpRequestReader whole = read_pieces({bytes});
  check_bounds(whole);

  // Pieces of 1 to 16 bytes, their lengths cycling through the cut byte's
  // bits, as reads of a socket might return them.
  std::vector<std::string_view> pieces;
  unsigned turn = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = 1 + ((cut >> (turn++ % 5)) & 0x0F);
    pieces.push_back(bytes.substr(at, length));
    at += pieces.back().size();
  }
  const HttpRequestReader cut_up = read_pieces(pieces);
  check_bounds(cut_up);
  FUZZ_CHECK(same_end(whole, cut_up));
}
