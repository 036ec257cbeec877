// orvaneofd: the program. Installs the PDF reader's image decoders, opens
// the shared state, starts the command thread, then shows the desktop
// window, or, with --bridge, serves the same page on the loopback bridge
// and prints its address. The first font scan starts once the shell is
// there to hear its "fonts-ready".
//
// Closing the window (or, in bridge mode, an interrupt) ends the process at
// once, without waiting for a batch or a font scan still running.
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string_view>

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

// SIGINT and SIGTERM, the signals that end bridge mode.
sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void wait_for_interrupt() {
  const sigset_t set = interrupt_signals();
  int signal = 0;
  sigwait(&set, &signal);
}

}  // namespace

int main(int argc, char** argv) {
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
  // Without a display the bridge waits for an interrupt with sigwait; the
  // threads started from here on inherit the block, so none of them takes
  // the signal instead. (A thread GTK started may still take it, which
  // ends the process as well.)
  if (!display) {
    const sigset_t interrupts = interrupt_signals();
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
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
  if (display) {
    g_unix_signal_add(SIGINT, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    gtk_main();
  } else {
    wait_for_interrupt();
  }
  (*started)->stop();
  end_process(0);
}
