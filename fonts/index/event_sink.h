// Where the font index announces its events.
//
// The application implements this interface over its desktop shell (one
// event name, a JSON payload, delivered to the front end); tests record what
// arrives. The index emits "fonts-ready" from a scan thread each time it
// publishes a new index.
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ofd::fonts {

class FontEventSink {
 public:
  virtual ~FontEventSink() = default;
  // Called on a scan thread. An exception thrown here is caught and
  // ignored, as a failure to deliver. The sink may call any function of the
  // font index except publish_font_index.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

// The application handle of the scan functions: the sink to emit to, or
// null when nobody listens.
using FontEventHandle = std::shared_ptr<FontEventSink>;

// The name of the event emitted on every publication.
inline constexpr std::string_view kFontsReadyEvent = "fonts-ready";

}  // namespace ofd::fonts
