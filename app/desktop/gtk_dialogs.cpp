/*
 * Shows native dialogs on the GTK main loop and turns the user's choice into JSON for the reply.
 * show() packs a request into a heap-allocated Pending and queues show_on_main, which builds the
 * dialog and passes the same pointer to a response handler. Both handlers end in finish(), the one
 * place that replies and frees the Pending. No step waits for the user, so the main loop keeps
 * running while a dialog is open.
 */
#include "app/desktop/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

namespace ofd::app {
namespace {

// One request on its way from show() to finish(). The parent is copied when show() runs, so a
// later set_parent() does not change a request already queued.
struct Pending {
  std::string kind;
  nlohmann::json options;
  Reply reply;
  GtkWindow* parent = nullptr;
};

// A missing key, a value that is not a string and options that are not an object all give the
// empty string, so callers need no checks of their own.
std::string text_option(const nlohmann::json& options, const char* key) {
  if (!options.is_object()) return {};
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An entry {"name": "OFD", "extensions": ["ofd"]} becomes one filter with the patterns "*.ofd" and
// "*.OFD". Entries of the wrong type are skipped without failing the request.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return;
  for (const auto& entry : options["filters"]) {
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(entry, "name").c_str());
    if (entry.contains("extensions") && entry["extensions"].is_array())
      for (const auto& extension : entry["extensions"])
        if (extension.is_string()) {
          // Both cases: "*.OFD" is as much an OFD file as "*.ofd".
          const std::string lower = extension.get<std::string>();
          gtk_file_filter_add_pattern(filter, fmt::format("*.{}", lower).c_str());
          std::string upper = lower;
          // Only ASCII letters change, so the bytes of a multi-byte UTF-8 character stay intact.
          for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          gtk_file_filter_add_pattern(filter, fmt::format("*.{}", upper).c_str());
        }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Called from GTK signal handlers, where an exception must not unwind through C frames. What the
// reply throws is therefore dropped, and the delete runs either way; `pending` is dead afterwards.
void finish(Pending* pending, Answer answer) {
  try {
    pending->reply(std::move(answer));
  } catch (...) {
  }
  delete pending;
}

void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Stays null when the user cancels, which is how the caller tells a cancel from a choice.
  nlohmann::json chosen = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const bool multiple = pending->options.is_object() && pending->options.value("multiple", false);
    // With "multiple" the answer is an array even for one file; without it, a plain string.
    if (multiple) {
      chosen = nlohmann::json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) chosen.push_back(static_cast<const char*>(n->data));
      g_slist_free_full(names, g_free);
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  // Drops the reference from gtk_file_chooser_native_new. It must come after the names are read,
  // since `chooser` is the same object.
  g_object_unref(dialog);
  // File names are bytes and need not be UTF-8; the replace handler substitutes invalid ones where
  // a strict dump would throw.
  finish(pending, {true, chosen.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

// The response code is ignored: a message has only one outcome, so closing it counts the same as
// OK.
void on_message_response(GtkDialog* dialog, int, gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  finish(static_cast<Pending*>(data), {true, "null"});
}

gboolean show_on_main(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  const std::string& kind = pending->kind;
  if (kind == "message") {
    // This "kind" sits in the options and picks the icon; it is not the request's kind, which is
    // "message" here. An unknown or missing level shows as information.
    const std::string level = text_option(pending->options, "kind");
    const GtkMessageType type = level == "error"     ? GTK_MESSAGE_ERROR
                                : level == "warning" ? GTK_MESSAGE_WARNING
                                                     : GTK_MESSAGE_INFO;
    // The text goes through "%s", so a percent sign in the message is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(pending->parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                               text_option(pending->options, "message").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text_option(pending->options, "title").c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
    return G_SOURCE_REMOVE;
  }
  const GtkFileChooserAction action = kind == "save"     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : kind == "folder" ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, pending->parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, kind == "open" && pending->options.is_object() &&
                                                    pending->options.value("multiple", false));
  if (kind == "save") gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const std::string start = text_option(pending->options, "defaultPath"); !start.empty()) {
    // For saving, "a.ofd" only fills in the name, while "/home/u/a.ofd" is passed as a full path.
    // An existing folder, and any start path for the other kinds, sets the folder to open in.
    if (kind == "save" && !g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      if (start.find('/') == std::string::npos) {
        gtk_file_chooser_set_current_name(chooser, start.c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, start.c_str());
      }
    } else {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    }
  }
  add_filters(chooser, pending->options);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkDialogs::show(std::string kind, nlohmann::json options, Reply reply) {
  if (!is_dialog_kind(kind)) {
    // Answer carries JSON text, so the message is dumped to a quoted string. This reply runs in
    // the caller's thread, before show() returns.
    reply({false, nlohmann::json(fmt::format(fmt::runtime(kDialogUnknown), kind)).dump()});
    return;
  }
  g_idle_add(show_on_main, new Pending{std::move(kind), std::move(options), std::move(reply), parent_});
}

}  // namespace ofd::app
