#pragma once
// The native open and save dialogs (GtkFileChooserNative, through the desktop
// portal where there is one). They run on the main loop without blocking it.
#include <gtk/gtk.h>

#include "app/dispatcher.h"
#include "shell/dialog_options.h"

namespace kestrova::shell {

// Shows the dialog for `request` over `parent`, open in the folder of its
// default path (else the home folder), and answers through `respond` once it
// closes, with `file_dialog_answer`. A folder chooser answers the folder
// typed, never one GTK filled in. Main thread.
void show_file_dialog(GtkWindow* parent, FileDialogRequest request, app::Responder respond);

}  // namespace kestrova::shell
