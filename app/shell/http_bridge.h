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
//   POST /t/{token}/browse            {"path"}: the names of a folder's
//                                    folders and files for the page's own
//                                    chooser (folder_listing.h), never
//                                    their contents; 422 with the reason
// Every request must name the bridge itself in Host ("127.0.0.1:{port}" or
// "localhost:{port}") and, when it carries an Origin, come from
// "http://127.0.0.1:{port}" or "http://localhost:{port}": a page of another
// site cannot reach the bridge through the browser (no CORS headers are
// ever sent, and a rebound DNS name fails the Host check). A request that
// fails a check is refused with 403 as soon as its head has arrived: before
// its body is read and before anything else about it is looked at
// (http_request.h reads the bytes).
//
// Connections whose head is still arriving wait on the accepting thread
// and hold no thread of their own: each must send its head within the head
// timeout, and when `pending` of them wait, a new one pushes the oldest
// out, so that slow or half-sent requests cannot hold the bridge's places.
// A checked request gets a thread of its own (at most
// limits::kBridgeConnections, else 503), which reads its body within the
// read timeout.
//
// Commands go to the CommandPort in the order their requests were read;
// events may be emitted from any thread and reach every open stream.
// Each response closes its connection, except the event stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/limits.h"
#include "app/shell/dialogs.h"
#include "app/shell/shell.h"

namespace ofd::app {

// How long the bridge waits, and for how many; tests shorten them.
struct BridgeLimits {
  std::chrono::milliseconds head_timeout = limits::kBridgeHeadTimeout;
  std::chrono::milliseconds read_timeout = limits::kBridgeReadTimeout;
  std::size_t pending = limits::kBridgePendingConnections;
  std::chrono::milliseconds stop_wait = limits::kBridgeStopWait;
};

class HttpBridge final : public EventSink {
 public:
  // Binds 127.0.0.1 on a free port and starts serving. `commands` and
  // `dialogs` must outlive the bridge. An empty token is replaced by a new
  // random one.
  static std::expected<std::shared_ptr<HttpBridge>, std::string> start(
      CommandPort& commands, std::shared_ptr<DialogPort> dialogs, std::string token = {},
      BridgeLimits limits = {});

  ~HttpBridge() override;
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // The address of the start page, to open in a browser.
  std::string page_url() const;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;

  // Stops accepting and ends every connection. It waits for their threads
  // at most `stop_wait`: a thread that waits for an answer the back end
  // may never give (a dialog whose main loop has ended, a command still
  // working) is left to end on its own, and no later command is started.
  // Nothing of the bridge is freed under such a thread.
  void stop();

  struct Impl;

 private:
  explicit HttpBridge(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// 32 random bytes as 64 lowercase hex digits, from the system's generator.
std::expected<std::string, std::string> new_bridge_token();

inline constexpr std::string_view kBridgeBindFailed = "无法在本机回环地址上监听：{}";

}  // namespace ofd::app
