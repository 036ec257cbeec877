/*
 * Starts a program from an argument vector and collects its exit status. Both run and start go
 * through spawn and then wait_for; run waits on the calling thread, while start hands the wait to
 * a detached thread. A child must be waited for just once, since its pid may be reused afterwards.
 */
#include "app/commands/process_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// Must be declared at global scope: inside the namespace it would name a different variable, which
// nothing defines.
extern char** environ;

namespace ofd::app {
namespace {

class SpawnLauncher final : public ProcessLauncher {
 public:
  std::expected<int, std::string> run(const std::vector<std::string>& argv) override {
    auto pid = spawn(argv);
    if (!pid) return std::unexpected(pid.error());
    return wait_for(*pid);
  }

  std::expected<void, std::string> start(const std::vector<std::string>& argv) override {
    auto pid = spawn(argv);
    if (!pid) return std::unexpected(pid.error());
    // Reap it whenever it ends, so no zombie stays behind.
    std::thread([p = *pid] { (void)wait_for(p); }).detach();
    return {};
  }

  bool has_desktop() const override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }

 private:
  static std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string(std::strerror(EINVAL)));
    std::vector<char*> args;
    for (const std::string& a : argv) {
      // The system reads an argument up to its first NUL, so such a text would arrive shortened;
      // it is refused instead.
      if (a.find('\0') != std::string::npos)
        return std::unexpected(std::string(std::strerror(EINVAL)));
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error code directly, so errno is not consulted.
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    return pid;
  }

  static std::expected<int, std::string> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      // A signal handled in this process can interrupt the wait, which is then repeated.
      if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> system_launcher() { return std::make_shared<SpawnLauncher>(); }

}  // namespace ofd::app
