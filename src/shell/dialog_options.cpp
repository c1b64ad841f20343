/*
 * Turns the page's dialog options into a FileDialogRequest, turns the chosen paths into the page's
 * answer, and builds case-blind glob patterns for filter extensions. Every option may be missing.
 * The fallbacks are a title set by the dialog kind, no filters, a single choice, and files rather
 * than folders.
 */
#include "shell/dialog_options.h"

#include "utils/ascii_case.h"

namespace kestrova::shell {

namespace {

// request_from copies only the title, filters and default path from here, and only
// open_dialog_request reads directory and multiple, so a save dialog ignores both.
struct DialogOptions {
  static constexpr std::string_view kRecordName = "DialogOptions";
  static DialogOptions from_json(const commands::FieldReader& r) {
    DialogOptions o;
    o.title = r.optional<std::string>("title");
    o.filters = r.optional<std::vector<DialogFilter>>("filters");
    o.default_path = r.optional<std::string>("defaultPath");
    o.directory = r.optional<bool>("directory");
    o.multiple = r.optional<bool>("multiple");
    return o;
  }

  std::optional<std::string> title;
  std::optional<std::vector<DialogFilter>> filters;
  std::optional<std::string> default_path;
  std::optional<bool> directory;
  std::optional<bool> multiple;
};

FileDialogRequest request_from(const DialogOptions& o, DialogKind kind, std::string_view title) {
  FileDialogRequest request;
  request.kind = kind;
  request.title = o.title.value_or(std::string(title));
  request.filters = o.filters.value_or(std::vector<DialogFilter>{});
  request.default_path = o.default_path;
  return request;
}

}  // namespace

DialogFilter DialogFilter::from_json(const commands::FieldReader& r) {
  DialogFilter f;
  f.name = r.required<std::string>("name");
  // Unlike the options, a filter needs both fields, and one without them fails the read.
  f.extensions = r.required<std::vector<std::string>>("extensions");
  return f;
}

FileDialogRequest open_dialog_request(const commands::Args& args) {
  // A missing "options" argument reads as an empty DialogOptions, which gives an open-file dialog
  // titled "Open File".
  const auto options = args.optional_or<DialogOptions>("options", {});
  const bool folder = options.directory.value_or(false);
  auto request = request_from(options, folder ? DialogKind::kOpenFolder : DialogKind::kOpenFile,
                              folder ? "Select Folder" : "Open File");
  request.multiple = options.multiple.value_or(false);
  return request;
}

FileDialogRequest save_dialog_request(const commands::Args& args) {
  return request_from(args.optional_or<DialogOptions>("options", {}), DialogKind::kSave,
                      "Save File");
}

std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    // Digits and other characters go in unchanged, e.g. "mp3" gives "*.[mM][pP]3".
    if (!is_ascii_alpha(c)) {
      pattern += c;
      continue;
    }
    pattern += '[';
    pattern += ascii_lower(c);
    pattern += ascii_upper(c);
    pattern += ']';
  }
  return pattern;
}

OrderedJson file_dialog_answer(const FileDialogRequest& request,
                               const std::vector<std::string>& chosen) {
  // No paths means the dialog was dismissed, and the answer is null even for a multiple dialog,
  // not an empty list.
  if (chosen.empty()) return nullptr;
  // A request with multiple set always gets a list, even for one path; any other request gets only
  // the first path.
  if (request.multiple) return chosen;
  return chosen.front();
}

}  // namespace kestrova::shell
