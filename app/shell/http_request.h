// Reading one HTTP/1.1 request from its bytes as they arrive, apart from
// any socket, so that the loopback bridge and a fuzzer feed it alike.
//
// The reader takes what the page sends and nothing more: a request line
// ("METHOD TARGET HTTP/1.x"), header fields, a blank line, and a body of
// exactly Content-Length bytes. Stages:
//   Head       the line and the headers are still arriving (at most
//              `head_bytes`, else 431);
//   HeadReady  they are complete and parsed; the caller checks them
//              (token, Host, Origin) before any body is looked at, then
//              calls accept_head();
//   Body       the body is still arriving;
//   Done       the request is complete;
//   Refused    the request is not one we read: `refusal()` is the answer.
// Refusals: 400 for a malformed line or header field, a repeated Host,
// Origin or Content-Length, a bad Content-Length and bytes past the body;
// 411 for Transfer-Encoding (no chunked bodies); 413 for a body over
// `body_bytes`; 431 for a head over `head_bytes`.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "app/limits.h"

namespace ofd::app {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case, values trimmed
  std::string body;
};

struct HttpRefusal {
  int status = 0;
  std::string text;
};

class HttpRequestReader {
 public:
  enum class Stage { Head, HeadReady, Body, Done, Refused };
  struct Limits {
    std::size_t head_bytes = limits::kBridgeHeaderBytes;
    std::size_t body_bytes = limits::kBridgeBodyBytes;
  };

  HttpRequestReader() = default;
  explicit HttpRequestReader(Limits limits) : limits_(limits) {}

  // Takes the next bytes the client sent; answers the stage reached. Bytes
  // fed at HeadReady wait for accept_head(); bytes fed once Done or
  // Refused refuse or are ignored alike.
  Stage feed(std::string_view bytes);
  // From HeadReady: reads the body's framing and what of it has come.
  Stage accept_head();

  Stage stage() const { return stage_; }
  // The line and headers from HeadReady on; the body once Done.
  const HttpRequest& request() const { return request_; }
  const HttpRefusal& refusal() const { return refusal_; }
  // Body bytes still to come (Body).
  std::size_t body_missing() const { return length_ - request_.body.size(); }

 private:
  Stage refuse(int status, std::string text);
  Stage parse_head(std::string_view head);
  Stage take_body(std::string_view bytes);

  Limits limits_;
  Stage stage_ = Stage::Head;
  std::string data_;          // the head so far; past HeadReady what came after it
  std::size_t searched_ = 0;  // no "\r\n\r\n" starts before this offset of data_
  std::size_t length_ = 0;    // the declared body length
  HttpRequest request_;
  HttpRefusal refusal_;
};

}  // namespace ofd::app
