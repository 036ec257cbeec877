/*
 * Decides which dialog kinds may go on to a shell.
 */
#include "app/shell/dialogs.h"

namespace ofd::app {

bool is_dialog_kind(std::string_view kind) {
  return kind == "open" || kind == "save" || kind == "folder" || kind == "message";
}

}  // namespace ofd::app
