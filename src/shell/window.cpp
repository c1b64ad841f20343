#include "shell/window.h"

#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>
#include <memory>

#include "commands/settings_commands.h"
#include "shell/app_config.h"
#include "shell/assets.h"
#include "shell/command_channel.h"
#include "shell/common_operations.h"
#include "shell/file_drop.h"
#include "shell/main_loop_signals.h"
#include "shell/page_link.h"
#include "shell/page_schemes.h"
#include "shell/page_script.h"
#include "shell/window_operations.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

// Everything the running window holds, alive for the whole of `run_window`.
struct Window {
  Window(app::AppState& state, app::Dispatcher& dispatcher, const WindowOptions& options,
         RestartRequest& restart)
      : state(state),
        options(options),
        restart(restart),
        operations(kMainWindow.label),
        channel(dispatcher, operations) {}

  app::AppState& state;
  const WindowOptions& options;
  RestartRequest& restart;
  ShellOperations operations;
  CommandChannel channel;
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<PageLink> link;
  uint64_t events_subscription = 0;
  bool page_loaded = false;
};

WebKitWebContext* new_web_context(const fs::path& data_dir) {
  // The page's local storage lives with the library's other application data.
  const fs::path base = data_dir / "webview";
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", (base / "data").c_str(),
                                      "base-cache-directory", (base / "cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

FileAccessRoots file_access_roots(app::AppState& state) {
  return [&state] {
    return std::vector<fs::path>{commands::get_storage_root(state.db), state.data_dir};
  };
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && may_navigate_to(uri))
    return FALSE;
  std::fprintf(stderr, "[shell] refused to open %s\n", uri ? uri : "an unnamed address");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void close_window(Window& w) { g_application_quit(G_APPLICATION(w.application)); }

// What the title bar's close button and Alt+F4 do: the window manager's
// request goes through the window's delete event, and GTK destroys the window.
void close_as_the_user_does(Window& w) { gtk_window_close(w.window); }

void print_probe_result(WebKitWebView* view, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  if (!value) {
    std::printf("[probe] error: %s\n", error->message);
    g_error_free(error);
  } else {
    char* json = jsc_value_to_json(value, 0);
    std::printf("[probe] %s\n", json ? json : "undefined");
    g_free(json);
    g_object_unref(value);
  }
  std::fflush(stdout);
}

void take_screenshot(Window& w) {
  if (!w.options.screenshot_path) return close_as_the_user_does(w);
  webkit_web_view_get_snapshot(
      w.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto& w = *static_cast<Window*>(data);
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (surface) {
          cairo_surface_write_to_png(surface, w.options.screenshot_path->c_str());
          cairo_surface_destroy(surface);
        } else {
          std::fprintf(stderr, "[shell] snapshot failed: %s\n", error->message);
          g_error_free(error);
        }
        close_as_the_user_does(w);
      },
      &w);
}

// The test hooks, once the page has loaded for the first time.
void run_test_hooks(Window& w) {
  if (!w.options.probe_script) return take_screenshot(w);
  const std::string& body = *w.options.probe_script;
  webkit_web_view_call_async_javascript_function(
      w.view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        print_probe_result(WEBKIT_WEB_VIEW(view), result);
        take_screenshot(*static_cast<Window*>(data));
      },
      &w);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  if (event != WEBKIT_LOAD_FINISHED || w.page_loaded) return;
  w.page_loaded = true;
  if (w.options.probe_script || w.options.screenshot_path) run_test_hooks(w);
}

WebKitWebView* new_web_view(Window& w) {
  WebKitWebContext* context = new_web_context(w.state.data_dir);
  register_page_schemes(context, page_asset, file_access_roots(w.state));
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
  return view;
}

void set_window_size(GtkWindow* window) {
  gtk_window_set_default_size(window, kMainWindow.width, kMainWindow.height);
  GdkGeometry limits{};
  limits.min_width = kMainWindow.min_width;
  limits.min_height = kMainWindow.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
}

// GTK destroys the window itself when the window manager closes it, and
// run_window destroys it when the application quits first: either way this
// runs once, while the view still lives, and nothing touches either after it.
void on_window_destroyed(GtkWidget*, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  w.state.events.unsubscribe(w.events_subscription);
  w.link->detach();
  w.window = nullptr;
  w.view = nullptr;
}

void build_window(Window& w) {
  w.window = GTK_WINDOW(gtk_application_window_new(w.application));
  gtk_window_set_title(w.window, std::string(kMainWindow.title).c_str());
  set_window_size(w.window);
  w.view = new_web_view(w);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  w.link = std::make_shared<PageLink>(w.view, w.channel);
  w.link->attach();
  w.events_subscription = w.state.events.subscribe(
      [link = w.link](const std::string& name, const OrderedJson& payload) {
        link->emit(name, payload);
      });
  g_signal_connect(w.window, "destroy", G_CALLBACK(on_window_destroyed), &w);
  watch_file_drops(w.view, w.link);
  add_common_operations(w.operations, w.state, /*native_dialogs=*/true);
  add_window_operations(w.operations, {w.application, w.window, w.view}, w.restart, w.options.argv);

  // The page's home is the origin's root, where the entry document answers; the
  // entry document's own path is no address of the page's router.
  const std::string address = std::string(kAppOrigin) + "/";
  webkit_web_view_load_uri(w.view, address.c_str());
  gtk_widget_show_all(GTK_WIDGET(w.window));
}

void on_activate(GtkApplication*, gpointer data) {
  auto& w = *static_cast<Window*>(data);
  if (w.window) return gtk_window_present(w.window);
  build_window(w);
}

}  // namespace

bool open_display() {
  g_set_prgname(std::string(kPackageShortName).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  const bool opened = gtk_init_check(nullptr, nullptr);
  // GTK took the desktop's locale for its own texts and input; numbers the
  // program writes keep a decimal point, whatever formats them. The window
  // shows none itself: the page formats them in its own language.
  std::setlocale(LC_NUMERIC, "C");
  return opened;
}

int run_window(app::AppState& state, app::Dispatcher& dispatcher, const WindowOptions& options,
               RestartRequest& restart) {
  Window w(state, dispatcher, options, restart);
  // Not unique: a second start is a second process of its own, never a message to the first.
  w.application = gtk_application_new(std::string(kIdentifier).c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(w.application, "activate", G_CALLBACK(on_activate), &w);
  // SIGINT and SIGTERM close the window; one that came during start-up, at once.
  const MainLoopShutdownSignals signals([&w] { close_window(w); });
  const int status = g_application_run(G_APPLICATION(w.application), 0, nullptr);
  if (w.window) gtk_widget_destroy(GTK_WIDGET(w.window));
  if (options.on_close) options.on_close();
  g_object_unref(w.application);
  return status;
}

}  // namespace kestrova::shell
