// The bridge's request reader over bytes: what it reads and what it
// refuses, the same whether the bytes come whole or a few at a time, and
// the body only once the head was accepted.
#include "app/shell/http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ofd::app::http_request_test {
namespace {

using Stage = HttpRequestReader::Stage;

// Holds all that a case compares, so that one equality check covers the stage, the refusal and
// what was read.
struct Result {
  Stage stage;
  int status;  // the refusal's, 0 when none
  std::string method;
  std::string target;
  std::string body;
  friend bool operator==(const Result&, const Result&) = default;
};

// Feeds `bytes` in pieces of `piece` bytes (0: whole), accepting the head
// once it is in.
Result read_all(std::string_view bytes, std::size_t piece, HttpRequestReader::Limits limits = {}) {
  HttpRequestReader reader(limits);
  // Whole input means one step of its full size, and the minimum of 1 keeps the step from being
  // zero when the input is empty. For 300 bytes in pieces of 7 there are 43 feeds, the last one of
  // 6 bytes.
  const std::size_t step = piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    reader.feed(bytes.substr(at, step));
    // Accepted at once, in the middle of the input, so the remaining pieces arrive as body. The
    // loop does not stop at a refusal either: later bytes must leave the first refusal and its
    // status as they are.
    if (reader.stage() == Stage::HeadReady) reader.accept_head();
  }
  if (reader.stage() == Stage::HeadReady) reader.accept_head();
  const HttpRequest& r = reader.request();
  // How much was read before a refusal depends on where it struck, so those fields are blanked and
  // only the stage and the status are compared.
  const bool refused = reader.stage() == Stage::Refused;
  return {reader.stage(), reader.refusal().status, refused ? "" : r.method, refused ? "" : r.target,
          refused ? "" : r.body};
}

TEST(HttpRequestReader, ReadsAndRefusesAlikeInAnyPieces) {
  struct Case {
    const char* what;
    std::string bytes;
    Result expected;
  };
  // 16 bytes of request line, 3 of field name, 200 of value and 4 to finish make 223, over the
  // limit of 128 used below. This head is complete, unlike the endless one in the last case, and
  // both must give 431.
  const std::string big_head = "GET / HTTP/1.1\r\nX: " + std::string(200, 'x') + "\r\n\r\n";
  // Unfinished input is not an error: it stays in Head or Body and waits for more. A length too
  // large for any integer counts as too large (413), while one that is not plain digits is
  // malformed (400).
  const Case cases[] = {
      {"a command with its body",
       "POST /t/k/invoke/a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}",
       {Stage::Done, 0, "POST", "/t/k/invoke/a", "{}"}},
      {"no length: no body",
       "GET /t/k/index.html HTTP/1.1\r\nHost: h\r\n\r\n",
       {Stage::Done, 0, "GET", "/t/k/index.html", ""}},
      {"a body still coming",
       "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nab",
       {Stage::Body, 0, "POST", "/a", "ab"}},
      {"a head still coming", "GET /a HTTP/1.1\r\nHost: h\r\n", {Stage::Head, 0, "", "", ""}},
      {"bytes past the body",
       "POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nab",
       {Stage::Refused, 400, "", "", ""}},
      {"no version", "GET /a\r\n\r\n", {Stage::Refused, 400, "", "", ""}},
      {"no target", "GET  HTTP/1.1\r\n\r\n", {Stage::Refused, 400, "", "", ""}},
      {"a field without a colon",
       "GET /a HTTP/1.1\r\nHost h\r\n\r\n",
       {Stage::Refused, 400, "", "", ""}},
      {"a field without a name",
       "GET /a HTTP/1.1\r\n: h\r\n\r\n",
       {Stage::Refused, 400, "", "", ""}},
      {"two Hosts, any case",
       "GET /a HTTP/1.1\r\nHost: a\r\nHOST: b\r\n\r\n",
       {Stage::Refused, 400, "", "", ""}},
      {"two lengths",
       "POST /a HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nx",
       {Stage::Refused, 400, "", "", ""}},
      {"a length with a sign",
       "POST /a HTTP/1.1\r\nContent-Length: +1\r\n\r\nx",
       {Stage::Refused, 400, "", "", ""}},
      {"an empty length",
       "POST /a HTTP/1.1\r\nContent-Length:\r\n\r\n",
       {Stage::Refused, 400, "", "", ""}},
      {"a length past any integer",
       "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       {Stage::Refused, 413, "", "", ""}},
      {"a length over the limit",
       "POST /a HTTP/1.1\r\nContent-Length: 65\r\n\r\n",
       {Stage::Refused, 413, "", "", ""}},
      {"chunked",
       "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       {Stage::Refused, 411, "", "", ""}},
      {"a head over the limit", big_head, {Stage::Refused, 431, "", "", ""}},
      {"an endless head", std::string(300, 'a'), {Stage::Refused, 431, "", "", ""}},
  };
  // Small limits keep the cases short. With 64 allowed for the body, the announced 65 is the first
  // length that must be refused.
  const HttpRequestReader::Limits limits{.head_bytes = 128, .body_bytes = 64};
  for (const Case& c : cases) {
    // Pieces of 1 split every line end and the blank line; 3 and 7 put the cuts in other places.
    // Each case must give the same result in all four runs.
    for (const std::size_t piece :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
      EXPECT_EQ(read_all(c.bytes, piece, limits), c.expected) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(HttpRequestReader, HoldsTheBodyUntilTheHeadIsAccepted) {
  HttpRequestReader reader;
  // The first two body bytes come in the same call as the head, so the reader has to keep them
  // aside.
  EXPECT_EQ(reader.feed("POST /a HTTP/1.1\r\nHost:  h \t\r\nContent-Length: 4\r\n\r\nab"),
            Stage::HeadReady);
  // Names are stored in lower case, so lookups must use "host" whatever the client wrote.
  EXPECT_EQ(reader.request().headers.at("host"), "h") << "values are trimmed";
  EXPECT_EQ(reader.request().body, "") << "nothing of the body before the head is accepted";
  // A byte that arrives between the head and its acceptance is kept as well and does not change
  // the stage.
  EXPECT_EQ(reader.feed("c"), Stage::HeadReady);
  EXPECT_EQ(reader.accept_head(), Stage::Body);
  // Accepting the head releases the three held bytes "abc" into the body, which leaves 1 of the
  // announced 4.
  EXPECT_EQ(reader.body_missing(), 1u);
  EXPECT_EQ(reader.feed("d"), Stage::Done);
  EXPECT_EQ(reader.request().body, "abcd");
  EXPECT_EQ(reader.feed("e"), Stage::Refused) << "a second request on the connection is not read";
}

}  // namespace
}  // namespace ofd::app::http_request_test
