// The native dialogs the page asks the shell for.
//
// A request names its kind and carries the page's options:
//   "open"    {multiple?, filters?: [{name, extensions: ["ofd", ...]}], defaultPath?}
//             → the chosen path, a list of paths when `multiple`, or null
//   "save"    {defaultPath?, filters?} → the chosen path or null
//   "folder"  {defaultPath?} → the chosen folder or null
//   "message" {title?, message, kind?: "info"|"warning"|"error"} → null
// null means the user cancelled. A kind the shell does not know, or a shell
// without dialogs, is answered with a rejection in the Answer's form.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"

namespace ofd::app {

class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // Returns at once; `reply` is called once, from any thread.
  virtual void show(std::string kind, nlohmann::json options, Reply reply) = 0;
};

// The kinds above, for checking a request before it reaches a shell.
bool is_dialog_kind(std::string_view kind);

inline constexpr std::string_view kDialogUnknown = "未知的对话框类型：{}";
inline constexpr std::string_view kDialogUnavailable = "没有可用的显示器，无法打开对话框";

}  // namespace ofd::app
