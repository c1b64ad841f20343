#pragma once
// The window's link to its page: runs scripts in the page from any thread (on
// the main loop, while the web view lives), and takes the calls the page posts
// through its script-message handler, from the page's own origin only.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/command_channel.h"

namespace kestrova::shell {

class PageLink : public std::enable_shared_from_this<PageLink> {
 public:
  PageLink(WebKitWebView* view, const CommandChannel& channel);

  // Registers the message handler and injects the channel script into the
  // view's content manager. Main thread.
  void attach();
  // The view is going: scripts still queued are dropped. Main thread.
  void detach();

  // Queues `script` for the page; callable from any thread.
  void run_script(std::string script);
  // Hands an event to the page's listeners; callable from any thread.
  void emit(std::string_view name, const OrderedJson& payload);

 private:
  static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                         gpointer self);
  void take_call(const std::string& text);

  WebKitWebView* view_;  // touched on the main thread only; null once detached
  const CommandChannel& channel_;
};

}  // namespace kestrova::shell
