/*
 * Registers the operations that need the live window with the shell's operation table: read-only
 * queries of its size, scale, title and state, the open and save dialogs, desktop notifications,
 * and restart. Queries are wrapped in `immediate` and answer at once from the captured
 * `WindowHandles`. The dialogs answer later, through the responder they are given. Restart records
 * its request, then quits the application, so `g_application_run` in `run_window` returns.
 */
#include "shell/window_operations.h"

#include <memory>

#include "platform/notifier.h"
#include "shell/file_dialogs.h"
#include "shell/notification_operations.h"

namespace kestrova::shell {

namespace {

// Notifications sent as the application, so the desktop shows its name and icon.
class ApplicationNotifier : public platform::Notifier {
 public:
  // Keeps the pointer without `g_object_ref`, so the application must outlive this notifier.
  explicit ApplicationNotifier(GApplication* application) : application_(application) {}

  void show(const std::string& title, const std::string& body) override {
    GNotification* notification = g_notification_new(title.c_str());
    // With an empty body, none is set and the notification shows the title alone.
    if (!body.empty()) g_notification_set_body(notification, body.c_str());
    // A null id makes each notification a new one, which cannot later be replaced or withdrawn by
    // id.
    g_application_send_notification(application_, nullptr, notification);
    g_object_unref(notification);
  }

 private:
  GApplication* application_;
};

// GTK reports sizes in logical pixels; multiplying by the widget's scale factor gives device
// pixels. For example, 800×600 at scale 2 answers 1600×1200.
OrderedJson physical_size(GtkWidget* widget, int width, int height) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return OrderedJson{{"width", width * scale}, {"height", height * scale}};
}

// False until the window is realized and has a GdkWindow to ask.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & flag) != 0;
}

void add_window_queries(ShellOperations& operations, WindowHandles h) {
  // Measures the web view's allocation rather than the window's, so the title bar and borders are
  // left out.
  operations.add("plugin:window|inner_size", immediate([h](const OperationCall&) {
                   GtkWidget* view = GTK_WIDGET(h.view);
                   return physical_size(view, gtk_widget_get_allocated_width(view),
                                        gtk_widget_get_allocated_height(view));
                 }));
  operations.add("plugin:window|outer_size", immediate([h](const OperationCall&) {
                   // Frame extents include the window manager's decorations; before the window is
                   // realized, the zeroed rectangle answers 0×0.
                   GdkRectangle frame{0, 0, 0, 0};
                   if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(h.window)))
                     gdk_window_get_frame_extents(surface, &frame);
                   return physical_size(GTK_WIDGET(h.window), frame.width, frame.height);
                 }));
  operations.add("plugin:window|scale_factor", immediate([h](const OperationCall&) -> OrderedJson {
                   return gtk_widget_get_scale_factor(GTK_WIDGET(h.window));
                 }));
  operations.add("plugin:window|title", immediate([h](const OperationCall&) -> OrderedJson {
                   const char* title = gtk_window_get_title(h.window);
                   // A window without a title answers an empty string rather than null.
                   return title ? title : "";
                 }));
  operations.add("plugin:window|is_maximized", immediate([h](const OperationCall&) -> OrderedJson {
                   return gtk_window_is_maximized(h.window) != FALSE;
                 }));
  operations.add("plugin:window|is_minimized", immediate([h](const OperationCall&) -> OrderedJson {
                   return has_state(h.window, GDK_WINDOW_STATE_ICONIFIED);
                 }));
  operations.add("plugin:window|is_fullscreen", immediate([h](const OperationCall&) -> OrderedJson {
                   return has_state(h.window, GDK_WINDOW_STATE_FULLSCREEN);
                 }));
  operations.add("plugin:window|is_focused", immediate([h](const OperationCall&) -> OrderedJson {
                   return gtk_window_is_active(h.window) != FALSE;
                 }));
  operations.add("plugin:window|is_visible", immediate([h](const OperationCall&) -> OrderedJson {
                   return gtk_widget_is_visible(GTK_WIDGET(h.window)) != FALSE;
                 }));
}

// The dialog answers once it closes; only bad options answer at once.
Operation dialog_operation(GtkWindow* window,
                           FileDialogRequest (*read_request)(const commands::Args&)) {
  // A parse error from `read_request` becomes an immediate failed response carrying its message,
  // and the dialog is not shown. Otherwise `respond` moves into the dialog, which answers when it
  // closes.
  return [window, read_request](OperationCall call, app::Responder respond) {
    FileDialogRequest request;
    try {
      request = read_request(call.args);
    } catch (const std::exception& e) {
      return respond({false, nullptr, e.what()});
    }
    show_file_dialog(window, std::move(request), std::move(respond));
  };
}

}  // namespace

void add_window_operations(ShellOperations& operations, WindowHandles handles,
                           RestartRequest& restart, std::vector<std::string> argv) {
  add_window_queries(operations, handles);
  operations.add("plugin:dialog|open", dialog_operation(handles.window, open_dialog_request));
  operations.add("plugin:dialog|save", dialog_operation(handles.window, save_dialog_request));
  add_notification_operations(
      operations, std::make_shared<ApplicationNotifier>(G_APPLICATION(handles.application)));
  operations.add("plugin:process|restart",
                 immediate([&restart, argv, app = handles.application](const OperationCall&) {
                   // Stores the argv copied when the operations were added, so the new run starts
                   // with the same arguments.
                   restart.request({argv, {}});
                   g_application_quit(G_APPLICATION(app));
                   // Quitting is asynchronous, so the page still receives this null answer.
                   return OrderedJson(nullptr);
                 }));
}

}  // namespace kestrova::shell
