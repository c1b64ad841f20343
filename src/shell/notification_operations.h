#pragma once
// The page's desktop notifications ("plugin:notification|..."): it may always
// notify, and "notify" hands {options: {title, body?}} to the desktop.
#include <memory>

#include "platform/notifier.h"
#include "shell/shell_operations.h"

namespace kestrova::shell {

// Registers notify, is_permission_granted (true), request_permission and
// permission_state (both "granted") over `notifier`.
void add_notification_operations(ShellOperations& operations,
                                 std::shared_ptr<platform::Notifier> notifier);

}  // namespace kestrova::shell
