#pragma once
// The window's side of the page's command channel, as text: the script the
// window injects into its page, the messages the page posts, and the calls the
// window evaluates in the page to answer them and to deliver events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "utils/json_columns.h"

namespace kestrova::shell {

// The custom scheme and host of the page; its origin is "kestrova://app".
inline constexpr std::string_view kAppScheme = "kestrova";
inline constexpr std::string_view kAppOrigin = "kestrova://app";
// The name of the script-message handler the page posts its calls to.
inline constexpr std::string_view kMessageHandlerName = "kestrova";

// Gives the page `window.__KESTROVA__` with `invoke(name, args)`, a Promise of
// the result that rejects with the error text, and `listen(event, handler)`,
// which calls handler({event, payload}) for each event of that name and
// answers a function that stops listening.
std::string_view page_channel_script();

// One call posted by the page: {"id": n, "cmd": name, "args": {...}}.
struct PageMessage {
  uint64_t id;
  std::string name;
  Json args;
  std::optional<std::string> refusal;  // the answer instead of a call: args too deep, a key twice
};

// Nothing for a message of any other shape; absent args read as {}.
std::optional<PageMessage> parse_page_message(std::string_view text);

// The script that settles the page's call `id` with `result`.
std::string reply_script(uint64_t id, const app::CommandResult& result);
// The script that hands one event to the page's listeners.
std::string event_script(std::string_view name, const OrderedJson& payload);

// Whether `uri` belongs to the page's own origin ("kestrova://app/...").
bool is_app_address(std::string_view uri);
// Whether a frame of the window may load `uri`: the page's own origin, or an
// empty frame of it ("about:blank", "about:srcdoc").
bool may_navigate_to(std::string_view uri);

}  // namespace kestrova::shell
