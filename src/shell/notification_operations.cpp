/*
 * Registers the page's notification operations on the operations table. notify reads its options
 * record and hands the title and body to the shared notifier. The three permission queries answer
 * at once, without asking the desktop or the user.
 */
#include "shell/notification_operations.h"

namespace kestrova::shell {

namespace {

struct NotificationOptions {
  static constexpr std::string_view kRecordName = "NotificationOptions";
  // title is required, and a missing body becomes the empty string, so show always gets two
  // strings.
  static NotificationOptions from_json(const commands::FieldReader& r) {
    NotificationOptions o;
    o.title = r.required<std::string>("title");
    o.body = r.optional<std::string>("body").value_or("");
    return o;
  }

  std::string title;
  std::string body;
};

OrderedJson granted(const OperationCall&) { return "granted"; }

}  // namespace

void add_notification_operations(ShellOperations& operations,
                                 std::shared_ptr<platform::Notifier> notifier) {
  operations.add("plugin:notification|notify",
                 immediate([notifier](const OperationCall& call) -> OrderedJson {
                   const auto options = call.args.required<NotificationOptions>("options");
                   notifier->show(options.title, options.body);
                   // notify settles with null once the notifier has been handed the text.
                   return nullptr;
                 }));
  operations.add("plugin:notification|is_permission_granted",
                 immediate([](const OperationCall&) -> OrderedJson { return true; }));
  operations.add("plugin:notification|request_permission", immediate(granted));
  operations.add("plugin:notification|permission_state", immediate(granted));
}

}  // namespace kestrova::shell
