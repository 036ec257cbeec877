// Replies and events cross from the command and scan threads to the GTK
// main loop through g_idle_add; everything that touches a widget or a
// JavaScript value runs there. The window lives until the process ends, so
// a late idle callback finds it; once the view is gone, it drops what it
// carries.
#include "app/desktop/gtk_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>

#include <fmt/format.h>

#include "app/shell/embedded_files.h"

namespace ofd::app {

namespace {
constexpr const char* kScheme = "ofd";
constexpr std::string_view kPageOrigin = "ofd://app/";

// Queues work for the GTK main loop from any thread. The function is moved to the heap because it
// must outlive this call; the idle callback runs it once, frees it and removes its source.
void on_main(std::function<void()> work) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<std::function<void()>*>(data);
        (*w)();
        delete w;
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)));
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = kStartPage;
  const EmbeddedFile* file = lookup_embedded_file(path);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!file || !std::string_view(uri).starts_with(kPageOrigin)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // With a null free function the stream neither copies nor frees the bytes, so they must stay
  // valid for as long as WebKit reads from it.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(),
                                                             static_cast<gssize>(file->bytes.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  const std::string type(media_type_of(file->name));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request keeps its own references to what it still needs; these two drop ours.
  g_object_unref(response);
  g_object_unref(stream);
}

// Invalid UTF-8 is replaced instead of throwing, which matters for dragged file names and for
// calls made inside GTK callbacks.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Built from (commands, dialogs) in member order, so those two fields must stay first. `view` and
// `dragging` have no lock: they are used on the main loop only, and other threads get there
// through on_main.
struct DesktopWindow::Impl {
  CommandPort& commands;
  std::shared_ptr<GtkDialogs> dialogs;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // null once the window is gone
  bool dragging = false;

  // Delivers an event to the page; main loop only.
  void deliver(const std::string& name_json, const std::string& payload_json) {
    if (!view) return;
    // Both arguments are JSON text and are pasted in as JavaScript literals, so raw text must
    // never be passed. The guard drops an event that arrives before the page has defined its
    // receiver.
    const std::string script =
        fmt::format("window.__ofdDeliver && window.__ofdDeliver({}, {});", name_json, payload_json);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // A drop of one file reaches the page as {"type": "drop", "paths": ["/home/u/a.pdf"]}; the other
  // types send an empty list.
  void deliver_drag(const char* type, const nlohmann::json& paths) {
    deliver(json_text(kDragDropEvent), json_text({{"type", type}, {"paths", paths}}));
  }

  // One message from the page: answered through `reply` on the main loop.
  void receive(JSCValue* value, WebKitScriptMessageReply* reply) {
    char* text = jsc_value_to_json(value, 0);
    // Parsing without exceptions gives a discarded value on bad input. That is not an object, so
    // it ends in the malformed answer below.
    nlohmann::json message = nlohmann::json::parse(text ? text : "", nullptr, false);
    g_free(text);
    // The answer may come long after this handler has returned, so the context and the reply are
    // each held by an extra reference until it is sent.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    // Must be called exactly once for each message. Copies of this lambda share the two references
    // without counting them, so a second call would release them again and a missing call would
    // leak them. It may run in any thread, as the JavaScript values are touched only inside
    // on_main.
    auto answer = [context, reply](Answer a) {
      on_main([context, reply, a = std::move(a)] {
        // a.json is inserted as it stands, so it has to be valid JSON already: "null" gives
        // {"ok":true,"value":null}.
        const std::string json = a.ok ? fmt::format("{{\"ok\":true,\"value\":{}}}", a.json)
                                      : fmt::format("{{\"ok\":false,\"error\":{}}}", a.json);
        JSCValue* result = jsc_value_new_from_json(context, json.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    const bool well_formed = message.is_object() && message.value("kind", "") != "" &&
                             message.contains("name") && message["name"].is_string();
    if (!well_formed) return answer({false, json_text("malformed message")});
    std::string name = message["name"].get<std::string>();
    // A message without "args" counts as one with no arguments, so the receiver gets an empty
    // object.
    nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();
    const std::string kind = message["kind"].get<std::string>();
    if (kind == "invoke") return commands.invoke({std::move(name), std::move(args)}, answer);
    if (kind == "dialog") {
      // No dialog object exists when there is no display; the page gets an error instead of
      // waiting for an answer.
      if (!dialogs) return answer({false, json_text(std::string(kDialogUnavailable))});
      return dialogs->show(std::move(name), std::move(args), answer);
    }
    answer({false, json_text("malformed message")});
  }
};

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<DesktopWindow::Impl*>(data)->receive(value, reply);
  // TRUE tells WebKit that the reply is taken care of, even though it is sent later.
  return TRUE;
}

// The page stays the embedded front end: links elsewhere are not followed.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Must come before the cast below: a response decision is not a navigation decision. FALSE
  // leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new window is refused even for the page's own addresses; a navigation in place passes only
  // within the page's origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri ||
      !std::string_view(uri).starts_with(kPageOrigin)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Drags are taken from the web view before its own handling, so the page
// hears native paths rather than browser File objects.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  // GTK has no signal for a drag entering, so the first motion stands for it. The page hears
  // "enter" and "over" for that one, then "over" for each further motion.
  if (!impl->dragging) {
    impl->dragging = true;
    impl->deliver_drag("enter", nlohmann::json::array());
  }
  impl->deliver_drag("over", nlohmann::json::array());
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// Stopping the emission keeps the web view's own handler from running. GTK also emits this signal
// just before a drop, so the page hears "leave" and then "drop"; the flag prevents a "leave" with
// no "enter" before it.
void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (!impl->dragging) return;
  impl->dragging = false;
  impl->deliver_drag("leave", nlohmann::json::array());
}

// The drop carries no data yet. This asks for the URI list, which arrives in on_drag_data, and
// TRUE takes on the duty of calling gtk_drag_finish there.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, gpointer) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection, guint,
                  guint time, gpointer data) {
  auto* impl = static_cast<DesktopWindow::Impl*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  nlohmann::json paths = nlohmann::json::array();
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = uris; *uri; ++uri)
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {  // local files only
        paths.push_back(path);
        g_free(path);
      }
    g_strfreev(uris);
  }
  // A drop with no usable path is still delivered, with an empty list, and is then reported to the
  // drag source as failed.
  impl->dragging = false;
  impl->deliver_drag("drop", paths);
  // The FALSE is the delete flag: the source is not asked to remove the dropped files.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
}

void on_destroy(GtkWidget*, gpointer data) {
  // Deliveries already queued on the main loop find the null view and do nothing, instead of using
  // a destroyed widget.
  static_cast<DesktopWindow::Impl*>(data)->view = nullptr;
  gtk_main_quit();
}

}  // namespace

// The order matters: the scheme and the message handler have to be in place before the page loads,
// as its first request and first message depend on them. The callbacks hold a bare pointer to
// Impl, so it must outlive the window and any queued work.
DesktopWindow::DesktopWindow(CommandPort& commands, std::shared_ptr<GtkDialogs> dialogs)
    : impl_(std::make_unique<Impl>(commands, std::move(dialogs))) {
  Impl* impl = impl_.get();
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, serve_page_file, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The "ofd" after
  // "::" must match the name registered on the next line.
  g_signal_connect(content, "script-message-with-reply-received::ofd", G_CALLBACK(on_message), impl);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ofd", nullptr);
  // Created through g_object_new because the context and the content manager can only be set at
  // construction. The view takes its own reference to the manager, so ours is dropped right after.
  impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* view = GTK_WIDGET(impl->view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), impl);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), impl);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), impl);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), impl);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), impl);

  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(impl->window, "main");
  gtk_window_set_title(GTK_WINDOW(impl->window), std::string(kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(impl->window), kWindowWidth, kWindowHeight);
  gtk_widget_set_size_request(view, kWindowMinWidth, kWindowMinHeight);  // the minimum inner size
  gtk_container_add(GTK_CONTAINER(impl->window), view);
  g_signal_connect(impl->window, "destroy", G_CALLBACK(on_destroy), impl);
  // Set before the page loads, so a dialog the page asks for already has its parent.
  if (impl->dialogs) impl->dialogs->set_parent(GTK_WINDOW(impl->window));

  webkit_web_view_load_uri(impl->view, fmt::format("{}{}", kPageOrigin, kStartPage).c_str());
  gtk_widget_show_all(impl->window);
}

DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  Impl* impl = impl_.get();
  // Both texts are made here, in the caller's thread, so the payload need not outlive the call and
  // only strings cross to the main loop.
  on_main([impl, name = json_text(std::string(event)),
           body = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)] {
    impl->deliver(name, body);
  });
}

}  // namespace ofd::app
