#pragma once
// Showing a message in the desktop's notification area. Whether and how the
// desktop shows it (permissions, grouping, sound) is its own affair.
#include <string>

namespace kestrova::platform {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Hands the message over and returns without waiting for it to show.
  // Throws IoError when the desktop's service cannot be reached.
  virtual void show(const std::string& title, const std::string& body) = 0;
};

// Starts `notify-send` (on macOS `osascript`) with the title and body as
// arguments of their own, so no text is ever read as an option or a script.
class DesktopNotifier : public Notifier {
 public:
  void show(const std::string& title, const std::string& body) override;
};

}  // namespace kestrova::platform
