#include "shell/file_dialogs.h"

#include <filesystem>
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

// A folder opens there; a file is preselected, or for saving proposes its name.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (!request.default_path || request.default_path->empty()) return;
  const fs::path path(*request.default_path);
  std::error_code error;
  if (fs::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && fs::is_directory(path.parent_path(), error))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (request.kind == DialogKind::kSave)
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  else if (fs::is_regular_file(path, error))
    gtk_file_chooser_set_filename(chooser, path.c_str());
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
  g_object_unref(dialog);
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
  auto* open = new OpenDialog{std::move(request), std::move(respond)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace kestrova::shell
