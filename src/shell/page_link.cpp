/*
 * Connects one web view to the command channel in both directions. attach subscribes to the
 * handler's message signal and injects the channel script. Page calls then arrive in on_message,
 * are checked for origin and shape in take_call, and are dispatched through the channel; each
 * answer goes back as a script. run_script carries every script onto the default main context
 * together with a shared pointer to the link, so the link must be owned by a shared_ptr. detach
 * clears the view, which turns queued scripts into no-ops.
 */
#include "shell/page_link.h"

#include <cstdio>

#include "shell/page_script.h"

namespace kestrova::shell {

PageLink::PageLink(WebKitWebView* view, const CommandChannel& channel)
    : view_(view), channel_(channel) {}

void PageLink::attach() {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  const std::string signal = "script-message-received::" + std::string(kMessageHandlerName);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(
      manager, std::string(kMessageHandlerName).c_str());
  const std::string source(page_channel_script());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void PageLink::detach() {
  if (!view_) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(manager, this);
  view_ = nullptr;
}

void PageLink::run_script(std::string script) {
  struct Queued {
    std::shared_ptr<PageLink> link;
    std::string script;
  };
  // Runs the callback right away when the caller already owns the default context, else queues it;
  // the shared pointer keeps the link alive meanwhile, and the destroy notify frees the holder
  // either way.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* q = static_cast<Queued*>(data);
        if (WebKitWebView* view = q->link->view_)
          webkit_web_view_evaluate_javascript(view, q->script.data(),
                                              static_cast<gssize>(q->script.size()), nullptr,
                                              nullptr, nullptr, nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      new Queued{shared_from_this(), std::move(script)},
      [](gpointer data) { delete static_cast<Queued*>(data); });
}

void PageLink::emit(std::string_view name, const OrderedJson& payload) {
  run_script(event_script(name, payload));
}

void PageLink::on_message(WebKitUserContentManager*, WebKitJavascriptResult* message,
                          gpointer self) {
  auto* link = static_cast<PageLink*>(self);
  // Every frame is held to the page's origin by the navigation policy; a call
  // that still arrives from anywhere else is dropped unanswered.
  const char* uri = link->view_ ? webkit_web_view_get_uri(link->view_) : nullptr;
  if (!uri || !is_app_address(uri)) {
    std::fprintf(stderr, "[shell] refused a call from %s\n", uri ? uri : "an unknown page");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  // A message that is not a string is dropped without an answer; the channel script only posts
  // JSON text.
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  link->take_call(text);
  g_free(text);
}

void PageLink::take_call(const std::string& text) {
  auto call = parse_page_message(text);
  if (!call) {
    std::fprintf(stderr, "[shell] dropped a call the page did not shape as {id, cmd, args}\n");
    return;
  }
  auto link = shared_from_this();
  const uint64_t id = call->id;
  // The responder holds the shared pointer, so an answer that comes after take_call returns can
  // still reach the page.
  auto respond = [link, id](app::CommandResult result) {
    link->run_script(reply_script(id, result));
  };
  if (call->refusal) return respond({false, nullptr, *call->refusal});
  // false means no command of that name; the page still gets a rejection, so its promise settles.
  if (!channel_.invoke(call->name, std::move(call->args), respond))
    respond({false, nullptr, command_not_found_text(call->name)});
}

}  // namespace kestrova::shell
