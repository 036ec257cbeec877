// The loopback HTTP bridge: the shell for a real browser and for machines
// without a display.
//
// It listens on 127.0.0.1 only, on a port the system picks, and serves one
// page session under a random token that is part of every path:
//   GET  /t/{token}/{file}           an embedded front-end file
//   GET  /t/{token}/events           the event stream (Server-Sent Events;
//                                    each event is one "data:" line holding
//                                    {"event": name, "payload": value})
//   POST /t/{token}/invoke/{command}  a command; the body is its JSON object
//                                    of arguments (application/octet-stream:
//                                    a raw byte body); 200 answers the
//                                    result's JSON, 422 the error text as a
//                                    JSON string
//   POST /t/{token}/dialog/{kind}     a dialog (dialogs.h), answered alike
// Every request must name the bridge itself in Host ("127.0.0.1:{port}" or
// "localhost:{port}") and, when it carries an Origin, come from
// "http://127.0.0.1:{port}" or "http://localhost:{port}": a page of another
// site cannot reach the bridge through the browser (no CORS headers are
// ever sent, and a rebound DNS name fails the Host check). A request that
// fails a check is refused with 403 before anything else is looked at.
//
// Commands go to the CommandPort in the order their requests were read;
// events may be emitted from any thread and reach every open stream.
// Each response closes its connection, except the event stream.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/shell/dialogs.h"
#include "app/shell/shell.h"

namespace ofd::app {

class HttpBridge final : public EventSink {
 public:
  // Binds 127.0.0.1 on a free port and starts serving. `commands` and
  // `dialogs` must outlive the bridge. An empty token is replaced by a new
  // random one.
  static std::expected<std::shared_ptr<HttpBridge>, std::string> start(
      CommandPort& commands, std::shared_ptr<DialogPort> dialogs, std::string token = {});

  ~HttpBridge() override;
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // The address of the start page, to open in a browser.
  std::string page_url() const;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;

  // Stops accepting, ends every connection and waits for their threads.
  void stop();

  struct Impl;

 private:
  explicit HttpBridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 32 random bytes as 64 lowercase hex digits, from the system's generator.
std::expected<std::string, std::string> new_bridge_token();

inline constexpr std::string_view kBridgeBindFailed = "无法在本机回环地址上监听：{}";

}  // namespace ofd::app
