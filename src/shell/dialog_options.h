#pragma once
// What the page asks of the native open and save dialogs, read from the
// operations' {"options": {...}} argument, and the answer it gets back: null
// when the dialog was dismissed, a path, or a list of paths for an open
// dialog that allows several.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"

namespace kestrova::shell {

struct DialogFilter {
  static constexpr std::string_view kRecordName = "DialogFilter";
  static DialogFilter from_json(const commands::FieldReader& r);

  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

enum class DialogKind { kOpenFile, kOpenFolder, kSave };

struct FileDialogRequest {
  DialogKind kind = DialogKind::kOpenFile;
  bool multiple = false;
  std::string title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;  // a folder to start in, or a file (name)
};

// Options: title, filters, defaultPath, and for open: directory, multiple.
FileDialogRequest open_dialog_request(const commands::Args& args);
FileDialogRequest save_dialog_request(const commands::Args& args);

// The shell pattern that matches `extension` in any letter case: "pdf" ->
// "*.[pP][dD][fF]"; "*" matches every name. Only ASCII letters are
// doubled, whatever the locale.
std::string extension_pattern(std::string_view extension);

// What the page receives for the paths the user chose (none: dismissed).
OrderedJson file_dialog_answer(const FileDialogRequest& request,
                               const std::vector<std::string>& chosen);

}  // namespace kestrova::shell
