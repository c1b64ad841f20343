#include "shell/refusal_dialog.h"

#include <gtk/gtk.h>

#include "shell/main_loop_signals.h"

namespace kestrova::shell {

void show_refusal_dialog(const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Kestrova");
  {
    // A logout, `kill` or Ctrl+C closes it as its button does; nothing else would.
    const MainLoopShutdownSignals signals(
        [dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE); });
    gtk_dialog_run(GTK_DIALOG(dialog));
  }
  gtk_widget_destroy(dialog);
}

}  // namespace kestrova::shell
