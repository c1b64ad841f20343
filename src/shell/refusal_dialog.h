#pragma once
// A native message for a start that cannot go on, shown before any window
// of ours exists (the page is not there to say it).
#include <string>

namespace kestrova::shell {

// Shows `text` in a modal message box and returns when the user closes it,
// or when SIGINT or SIGTERM arrives (or arrived before). Requires a successful
// `open_display`.
void show_refusal_dialog(const std::string& text);

}  // namespace kestrova::shell
