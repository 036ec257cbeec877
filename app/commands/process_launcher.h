// Starting helper programs (the file manager) without a shell.
//
// A program is named by an argument vector: the program, looked up on
// PATH, then its arguments, each passed as one argument whatever it holds.
// Nothing is ever handed to a shell, so no text of a caller is parsed as a
// command line. Tests replace the launcher to see what would be started.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace ofd::app {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Runs the program to its end: its exit status (128 + the signal number
  // when a signal ended it), or the system's reason when it cannot start.
  virtual std::expected<int, std::string> run(const std::vector<std::string>& argv) = 0;
  // Starts the program and returns without waiting for it.
  virtual std::expected<void, std::string> start(const std::vector<std::string>& argv) = 0;
  // A desktop session is there to show what the programs open: without
  // one (a machine reached only through the browser bridge) a file manager
  // would start, if at all, where nobody sees it.
  virtual bool has_desktop() const = 0;
};

// The launcher over posix_spawnp. Standard input and output of the program
// are /dev/null; its standard error is ours. A started program is reaped
// in the background when it ends. A desktop is there when DISPLAY or
// WAYLAND_DISPLAY is set and not empty.
std::shared_ptr<ProcessLauncher> system_launcher();

}  // namespace ofd::app
