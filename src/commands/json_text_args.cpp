/*
 * Reads string arguments that hold JSON and refuses any whose value count exceeds
 * kMaxArgumentValues, naming the command and the key in the error.
 */
#include "commands/json_text_args.h"

#include "commands/arg_faults.h"
#include "utils/errors.h"

namespace kestrova::commands {

namespace {

void refuse_past_bound(const Args& args, std::string_view key, const std::string& text) {
  if (!json_holds_at_most(text, kMaxArgumentValues))
    throw CommandError(argument_error(args.command(), std::string(key), too_many_values_text()));
}

}  // namespace

std::string required_json_text(const Args& args, std::string_view key) {
  std::string text = args.required<std::string>(key);
  refuse_past_bound(args, key, text);
  return text;
}

std::optional<std::string> optional_json_text(const Args& args, std::string_view key) {
  auto text = args.optional<std::string>(key);
  // An absent optional argument is passed through without any check.
  if (text) refuse_past_bound(args, key, *text);
  return text;
}

}  // namespace kestrova::commands
