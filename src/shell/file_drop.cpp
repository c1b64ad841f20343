/*
 * Turns GTK drag signals on a web view into the page events listed in the header, through one
 * DropState per view that all four handlers share. Paths arrive with the dragged data, not with
 * motion, so drag-enter is emitted from the data handler the first time data comes in, and
 * drag-over is held back until then. A leave clears only the entered flag, and the drop hands the
 * kept paths to drag-drop and empties them.
 */
#include "shell/file_drop.h"

#include <utility>

namespace kestrova::shell {

namespace {

// The view owns this through its object data and deletes it along with the view. `entered` says
// whether drag-enter has gone out for the current drag, so enter and leave pair up.
struct DropState {
  std::shared_ptr<PageLink> link;
  std::vector<std::string> paths;
  bool entered = false;
};

OrderedJson position(gint x, gint y) { return OrderedJson{{"x", x}, {"y", y}}; }

void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
             gpointer state) {
  auto* drop = static_cast<DropState*>(state);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> list(uris, uris + g_strv_length(uris));
  g_strfreev(uris);
  drop->paths = local_paths_of_uris(list);
  // Paths are refreshed on every data arrival, but enter is sent only once per drag.
  if (drop->entered) return;
  drop->entered = true;
  drop->link->emit("kestrova://drag-enter",
                   OrderedJson{{"paths", drop->paths}, {"position", position(x, y)}});
}

gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer state) {
  auto* drop = static_cast<DropState*>(state);
  if (drop->entered)
    drop->link->emit("kestrova://drag-over", OrderedJson{{"position", position(x, y)}});
  return FALSE;  // the web view answers the drag itself
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer state) {
  auto* drop = static_cast<DropState*>(state);
  if (!drop->entered) return;
  // The paths stay: a drop follows its leave, and still needs them.
  drop->entered = false;
  drop->link->emit("kestrova://drag-leave", nullptr);
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer state) {
  auto* drop = static_cast<DropState*>(state);
  // std::exchange hands over the paths and leaves the vector empty for the next drag.
  drop->link->emit("kestrova://drag-drop", OrderedJson{{"paths", std::exchange(drop->paths, {})},
                                                       {"position", position(x, y)}});
  drop->entered = false;
  return FALSE;
}

}  // namespace

std::vector<std::string> local_paths_of_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    const bool local = path && (!host || g_str_equal(host, "localhost"));
    if (local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

void watch_file_drops(WebKitWebView* view, std::shared_ptr<PageLink> link) {
  auto* state = new DropState{std::move(link), {}, false};
  g_object_set_data_full(G_OBJECT(view), "kestrova-file-drop", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}  // namespace kestrova::shell
