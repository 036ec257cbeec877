// The native dialogs of a GTK session: GtkFileChooserNative for open, save
// and folder, a GtkMessageDialog for messages (dialogs.h gives the
// requests and answers).
//
// show() may be called from any thread; the dialog runs on the GTK main
// loop, and the reply is called there when the user has answered. GTK must
// have been initialised and its main loop must be running.
#pragma once

#include "app/shell/dialogs.h"

typedef struct _GtkWindow GtkWindow;

namespace ofd::app {

class GtkDialogs final : public DialogPort {
 public:
  // Dialogs are made modal to `parent` once one is set (the main window).
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void show(std::string kind, nlohmann::json options, Reply reply) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace ofd::app
