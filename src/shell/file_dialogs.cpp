#include "shell/file_dialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

struct OpenDialog {
  FileDialogRequest request;
  app::Responder respond;
};

GtkFileChooserAction action_for(DialogKind kind) {
  switch (kind) {
    case DialogKind::kOpenFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::kSave:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::kOpenFile:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The folder the chooser opens in: the default path's folder (or the folder
// of the file it names) where it exists, else the home folder. Left to
// itself GTK opens in "Recent", where a typed path and "Open" do nothing.
fs::path start_folder(const std::optional<std::string>& default_path) {
  std::error_code error;
  if (default_path && !default_path->empty()) {
    const fs::path path(*default_path);
    if (fs::is_directory(path, error)) return path;
    if (path.has_parent_path() && fs::is_directory(path.parent_path(), error))
      return path.parent_path();
  }
  return g_get_home_dir();
}

// A folder opens there; a file is preselected, or for saving proposes its name.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
  gtk_file_chooser_set_current_folder(chooser, start_folder(request.default_path).c_str());
  if (!request.default_path || request.default_path->empty()) return;
  const fs::path path(*request.default_path);
  std::error_code error;
  if (request.kind == DialogKind::kSave && !fs::is_directory(path, error))
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  else if (fs::is_regular_file(path, error))
    gtk_file_chooser_set_filename(chooser, path.c_str());
}

// GTK's location entry fills in, selected, the only name that fits what was
// typed, and as soon as a typed folder has loaded, its only subfolder: Enter
// then chooses `<typed>/files` instead of the backup folder typed. In a
// folder chooser only what the user typed, or completed with Tab, is taken.
gboolean keep_typed_text(GtkEntryCompletion*, const char*, gpointer) { return TRUE; }

// The location entry comes into being when the user starts typing a path
// (Ctrl+L, "/" or "~") and takes the focus then.
void on_chooser_focus(GtkWindow*, GtkWidget* focus, gpointer) {
  if (!GTK_IS_ENTRY(focus)) return;
  GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(focus));
  if (!completion || g_object_get_data(G_OBJECT(completion), "kestrova-typed-only")) return;
  g_object_set_data(G_OBJECT(completion), "kestrova-typed-only", GINT_TO_POINTER(1));
  g_signal_connect(completion, "insert-prefix", G_CALLBACK(keep_typed_text), nullptr);
}

// Without a desktop portal GtkFileChooserNative shows a GtkFileChooserDialog
// of its own over `parent`: the one shown just now.
void take_only_typed_folders(GtkWindow* parent) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_window_get_transient_for(GTK_WINDOW(w->data)) == parent)
      g_signal_connect(w->data, "set-focus", G_CALLBACK(on_chooser_focus), nullptr);
  g_list_free(windows);
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) paths.emplace_back(static_cast<const char*>(f->data));
  g_slist_free_full(files, g_free);
  return paths;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  open->respond({true, file_dialog_answer(open->request, paths), {}});
  delete open;
  // The key that closed the dialog is still on its way through the dialog's
  // widgets: destroyed now, each of them would log a CRITICAL for it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer dialog) {
        g_object_unref(dialog);
        return G_SOURCE_REMOVE;
      },
      dialog, nullptr);
}

}  // namespace

void show_file_dialog(GtkWindow* parent, FileDialogRequest request, app::Responder respond) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent, action_for(request.kind), nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.kind == DialogKind::kSave);
  add_filters(chooser, request.filters);
  apply_default_path(chooser, request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  const bool folder = request.kind == DialogKind::kOpenFolder;
  auto* open = new OpenDialog{std::move(request), std::move(respond)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  if (folder) take_only_typed_folders(parent);
}

}  // namespace kestrova::shell
