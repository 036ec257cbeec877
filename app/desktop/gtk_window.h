// The desktop window: one GTK window "main" with a WebKitGTK web view
// showing the embedded front end.
//
// The page is served from the scheme "ofd://app/" with the content security
// policy of embedded_files.h; the view navigates nowhere else. The page's
// bridge script (ui/bridge.js) posts {kind, name, args} to the script
// message handler "ofd": kind "invoke" runs the command through the
// CommandPort, kind "dialog" opens a dialog; each message is answered with
// {ok: true, value} or {ok: false, error}. Events, and files dragged onto
// the window (event "drag-drop" with {type, paths}), are delivered by
// evaluating script on the GTK main loop.
#pragma once

#include <memory>

#include "app/desktop/gtk_dialogs.h"
#include "app/shell/shell.h"

namespace ofd::app {

inline constexpr std::string_view kWindowTitle = "OrvaneOFD 批量转换工具";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 860;
inline constexpr int kWindowMinHeight = 600;
inline constexpr std::string_view kDragDropEvent = "drag-drop";

class DesktopWindow final : public EventSink {
 public:
  // GTK must be initialised. Closing the window ends gtk_main().
  DesktopWindow(CommandPort& commands, std::shared_ptr<GtkDialogs> dialogs);
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Any thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ofd::app
