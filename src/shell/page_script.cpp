/*
 * Produces the text of both sides of the page channel: the injected script, the parser for the
 * JSON calls the page posts, and the snippets that settle a call or fire an event. Each call
 * carries a numeric id, which reply_script echoes so that the script's pending map finds the right
 * promise. The address checks decide which pages may send calls and which may be loaded.
 */
#include "shell/page_script.h"

#include "commands/arg_faults.h"

namespace kestrova::shell {

namespace {

// Injected at document start in the top frame only. The program settles calls
// and delivers events by calling `reply` and `emit` on the frozen object.
constexpr std::string_view kChannelScript = R"js((() => {
  if (window.__KESTROVA__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const handler = window.webkit.messageHandlers.kestrova;
  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      handler.postMessage(JSON.stringify({ id, cmd, args }));
    });
  const listen = (event, callback) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => callback({ event, payload });
    set.add(entry);
    return () => set.delete(entry);
  };
  const reply = (id, ok, value) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    (ok ? call.resolve : call.reject)(value);
  };
  const emit = (event, payload) => {
    for (const entry of listeners.get(event) ?? []) {
      try {
        entry(payload);
      } catch (error) {
        console.error("[shell] listener of " + event + " failed", error);
      }
    }
  };
  Object.defineProperty(window, "__KESTROVA__", {
    value: Object.freeze({ invoke, listen, reply, emit }),
  });
})();
)js";

// A compact dump that replaces invalid UTF-8 instead of throwing, so any value becomes a
// JavaScript literal.
std::string js_value(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

std::string_view page_channel_script() { return kChannelScript; }

std::optional<PageMessage> parse_page_message(std::string_view text) {
  JsonFaults faults;
  Json message;
  try {
    // The message's own members (id, cmd, args) are not values of the arguments.
    message = read_json_noting_faults(text, faults, commands::kMaxArgumentValues + 3);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
  if (!message.is_object()) return std::nullopt;
  const auto id = message.find("id");
  const auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_unsigned() || cmd == message.end() || !cmd->is_string())
    return std::nullopt;
  const auto args = message.find("args");
  // Missing args read as an empty object; args that are present are kept whatever their type.
  Json decoded = args == message.end() ? Json::object() : std::move(*args);
  const std::string name = cmd->get<std::string>();
  // A noted fault in args becomes the refusal that is answered instead of running the command.
  return PageMessage{id->get<uint64_t>(), name, std::move(decoded),
                     commands::args_fault_text(name, faults, {"args"})};
}

std::string reply_script(uint64_t id, const app::CommandResult& result) {
  const std::string value = result.ok ? result.value_text() : js_value(result.error);
  return "window.__KESTROVA__.reply(" + std::to_string(id) + ", " + (result.ok ? "true" : "false") +
         ", " + value + ");";
}

std::string event_script(std::string_view name, const OrderedJson& payload) {
  return "window.__KESTROVA__.emit(" + js_value(std::string(name)) + ", " + js_value(payload) +
         ");";
}

bool is_app_address(std::string_view uri) {
  return uri.starts_with(kAppOrigin) &&
         (uri.size() == kAppOrigin.size() || uri[kAppOrigin.size()] == '/');
}

bool may_navigate_to(std::string_view uri) {
  return is_app_address(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

}  // namespace kestrova::shell
