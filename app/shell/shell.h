// What the back end and a desktop shell say to each other.
//
// A shell (the window with its web view, a loopback bridge, or a test)
// hands each call from the page to a CommandPort and later receives its
// Answer through the reply callback; the back end pushes events to the page
// through an EventSink. Nothing here knows how the page is shown.
//
// A call names a command and carries either a JSON object of arguments
// (keys in camelCase) or a raw byte body, which no argument accepts. The
// answer is the compact JSON text of the command's result, or a rejection
// whose JSON text is a string holding the error text, which the page shows
// unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fonts/index/event_sink.h"

namespace ofd::app {

using RawBody = std::vector<std::uint8_t>;
using CallPayload = std::variant<nlohmann::json, RawBody>;

struct Call {
  std::string command;  // snake_case, compared byte for byte
  CallPayload payload = nlohmann::json::object();
};

struct Answer {
  bool ok = false;
  std::string json;  // the result (ok) or the error text as a JSON string
  friend bool operator==(const Answer&, const Answer&) = default;
};

using Reply = std::function<void(Answer)>;

// The back end's front door. invoke returns at once; `reply` is called once
// per call, from the back end's command thread, in the order the calls
// arrived.
class CommandPort {
 public:
  virtual ~CommandPort() = default;
  virtual void invoke(Call call, Reply reply) = 0;
};

// Events to the page ("batch-file", "batch-done", "fonts-ready"), emitted
// from worker threads at any time. The font index emits through the same
// interface; its handle is the application handle the command bodies pass
// on to the threads they start.
using EventSink = fonts::FontEventSink;
using EventHandle = fonts::FontEventHandle;

}  // namespace ofd::app
