/*
 * Turns bytes that arrive in pieces of any size into one parsed request. feed() gathers the head
 * up to its blank line and has parse_head() split it; the reader then rests at HeadReady until the
 * caller runs accept_head(), which fixes the body length and passes the bytes kept in data_ to
 * take_body(). stage_ decides what the next bytes mean, and refuse() is the one way into Refused,
 * which no later call leaves.
 */
#include "app/shell/http_request.h"

#include <charconv>

#include "base/ascii.h"

namespace ofd::app {
namespace {

std::string_view trim_field_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

HttpRequestReader::Stage HttpRequestReader::refuse(int status, std::string text) {
  refusal_ = {status, std::move(text)};
  data_.clear();
  return stage_ = Stage::Refused;
}

HttpRequestReader::Stage HttpRequestReader::feed(std::string_view bytes) {
  switch (stage_) {
    case Stage::Head:
      break;
    case Stage::HeadReady:
      data_.append(bytes);
      return stage_;
    case Stage::Body:
      return take_body(bytes);
    case Stage::Done:
      if (!bytes.empty()) return refuse(400, "body longer than its length");
      return stage_;
    case Stage::Refused:
      return stage_;
  }
  data_.append(bytes);
  const std::size_t end = data_.find("\r\n\r\n", searched_);
  if (end == std::string::npos) {
    if (data_.size() > limits_.head_bytes) return refuse(431, "headers too large");
    // The blank line may be split between two calls, so the last three bytes are searched again:
    // with 10 bytes held, the next search starts at 7. Below three bytes the subtraction would
    // wrap around.
    searched_ = data_.size() < 3 ? 0 : data_.size() - 3;
    return stage_;
  }
  // One large feed can bring an overlong head together with its blank line, which skips the test
  // above.
  if (end > limits_.head_bytes) return refuse(431, "headers too large");
  const std::string head = data_.substr(0, end);
  data_.erase(0, end + 4);
  return parse_head(head);
}

HttpRequestReader::Stage HttpRequestReader::parse_head(std::string_view head) {
  const std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.rfind(' ');
  // "GET /a HTTP/1.1" gives sp1 = 3 and sp2 = 6. Equal positions mean a single space, adjacent
  // ones an empty target.
  if (sp1 == std::string_view::npos || sp1 == 0 || sp2 == sp1 || sp2 == sp1 + 1 ||
      !line.substr(sp2 + 1).starts_with("HTTP/1."))
    return refuse(400, "bad request line");
  request_.method = std::string(line.substr(0, sp1));
  request_.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));

  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return refuse(400, "bad header");
    std::string name = base::ascii_lower(field.substr(0, colon));
    // A second Host or Origin could make two readers of the request see
    // different values; such a request is not ours.
    if (request_.headers.contains(name) &&
        (name == "host" || name == "origin" || name == "content-length"))
      return refuse(400, "repeated header");
    request_.headers[name] = std::string(trim_field_space(field.substr(colon + 1)));
  }
  return stage_ = Stage::HeadReady;
}

HttpRequestReader::Stage HttpRequestReader::accept_head() {
  if (stage_ != Stage::HeadReady) return stage_;
  if (request_.headers.contains("transfer-encoding")) return refuse(411, "length required");
  if (auto it = request_.headers.find("content-length"); it != request_.headers.end()) {
    const std::string& text = it->second;
    std::size_t length = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    // "12a" stops at the letter and is malformed. A number too big for size_t is consumed to its
    // end, so it passes here and gets 413 below.
    if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size())
      return refuse(400, "bad content length");
    if (ec == std::errc::result_out_of_range || length > limits_.body_bytes)
      return refuse(413, "body too large");
    length_ = length;
  }
  // Without Content-Length, length_ stays 0, so take_body() reaches Done at once, or refuses if
  // bytes already followed the head.
  stage_ = Stage::Body;
  std::string early = std::move(data_);
  data_.clear();
  return take_body(early);
}

HttpRequestReader::Stage HttpRequestReader::take_body(std::string_view bytes) {
  // Testing before the append keeps the body no longer than length_, so body_missing() cannot wrap
  // below zero.
  if (bytes.size() > body_missing()) return refuse(400, "body longer than its length");
  request_.body.append(bytes);
  if (request_.body.size() == length_) stage_ = Stage::Done;
  return stage_;
}

}  // namespace ofd::app
