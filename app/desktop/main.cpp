// orvaneofd: the program. Installs the PDF reader's image decoders, opens
// the shared state, starts the command thread, then shows the desktop
// window, or, with --bridge, serves the same page on the loopback bridge
// and prints its address. The first font scan starts once the shell is
// there to hear its "fonts-ready".
//
// Closing the window, Ctrl-C or SIGTERM ends the process at once, without
// waiting for a batch, a font scan, a command or a dialog still running:
// the two signals are blocked in every thread from the first line on and
// taken by one thread of ours that only ends the process, so nothing the
// main loop or a dialog is busy with can hold them up.
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/commands/command_table.h"
#include "app/commands/command_thread.h"
#include "app/commands/meta_backend.h"
#include "app/desktop/gtk_dialogs.h"
#include "app/desktop/gtk_window.h"
#include "app/shell/http_bridge.h"
#include "app/state/startup_store.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "fonts/index/font_scan.h"

namespace {

using namespace ofd::app;

constexpr int kFatal = 101;

// The commands' event handle, pointed at the shell once it exists.
class ShellEvents final : public EventSink {
 public:
  void attach(std::shared_ptr<EventSink> shell) {
    std::lock_guard lock(mutex_);
    shell_ = std::move(shell);
  }
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::shared_ptr<EventSink> shell;
    {
      std::lock_guard lock(mutex_);
      shell = shell_;
    }
    if (shell) shell->emit(event, payload);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<EventSink> shell_;
};

constexpr std::string_view kUsage =
    "用法：orvaneofd [--bridge]\n"
    "  --bridge  不打开窗口，在本机回环地址上提供页面，并打印带令牌的地址供浏览器打开\n";

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

// SIGINT and SIGTERM, the signals that end the program.
sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

[[noreturn]] void end_on_interrupt() {
  const sigset_t set = interrupt_signals();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  end_process(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that every later one inherits the block.
  const sigset_t interrupts = interrupt_signals();
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  std::thread(end_on_interrupt).detach();

  bool bridge = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--bridge") {
      bridge = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "未知的参数：" << arg << "\n" << kUsage;
      return 2;
    }
  }

  // The PDF reader's JBIG2 and JPEG 2000 decoders, for every conversion of
  // the process; the first install is the one that stays.
  ofd::pdf2ofd::install_pdf_image_decoders();

  auto state = open_app_state(process_environment(), std::cerr);
  if (!state) {
    std::cerr << state.error() << "\n";
    return kFatal;
  }
  // Dialogs need a display; the bridge serves without one.
  const bool display = gtk_init_check(&argc, &argv);
  if (!bridge && !display) {
    std::cerr << "无法连接显示器，窗口无法打开；无显示器时请用 --bridge 启动\n";
    return kFatal;
  }
  auto events = std::make_shared<ShellEvents>();
  std::shared_ptr<GtkDialogs> dialogs = display ? std::make_shared<GtkDialogs>() : nullptr;
  CommandContext context{*state, events, nullptr, new_meta_services()};
  CommandThread commands(std::make_shared<const Dispatcher>(default_command_table(), std::move(context)));

  if (!bridge) {
    auto window = std::make_shared<DesktopWindow>(commands, dialogs);
    events->attach(window);
    (void)ofd::fonts::spawn_font_scan((*state)->fonts, events);
    gtk_main();
    end_process(0);
  }

  auto started = HttpBridge::start(commands, dialogs);
  if (!started) {
    std::cerr << started.error() << "\n";
    return kFatal;
  }
  events->attach(*started);
  std::cout << "在浏览器中打开：" << (*started)->page_url() << "\n" << std::flush;
  (void)ofd::fonts::spawn_font_scan((*state)->fonts, events);
  // The native dialogs need the main loop; without a display there is
  // nothing to run but the bridge's own threads until the interrupt.
  if (display) {
    gtk_main();
  } else {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  end_process(0);
}
