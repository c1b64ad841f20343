/*
 * Tests how the shell reads and answers the page's channel. parse_page_message reads a posted
 * call, including the calls it refuses because of depth, duplicate keys or size. is_app_address
 * and may_navigate_to decide which addresses count as the page's own and which it may visit. The
 * last test runs page_channel_script in Node together with reply_script and event_script output,
 * then parses what the page posted with the same C++ parser. This checks both sides of the channel
 * against each other.
 */
#include "shell/page_script.h"

#include <gtest/gtest.h>

#include "commands/arg_faults.h"
#include "platform/process.h"
#include "support/json_list.h"
#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

using commands::kMaxArgumentValues;
using testing::list_of;

// A message needs a non-negative integer id and a string cmd inside a JSON object. Fractional,
// negative or quoted ids, a non-object body, truncated JSON and empty text all yield no message.
TEST(PageMessage, ReadsOnlyCallsOfTheChannelsShape) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> want_id;
    std::string_view want_name = "";
    // Default for rows without args: an absent args reads as an empty object, while an explicit
    // null is kept as null.
    Json want_args = Json::object();
  };
  const Case cases[] = {
      {R"({"id":7,"cmd":"get_settings","args":{"a":1}})", 7, "get_settings", {{"a", 1}}},
      {R"({"id":1,"cmd":"plugin:app|version"})", 1, "plugin:app|version"},
      {R"({"id":2,"cmd":"x","args":null})", 2, "x", nullptr},
      {R"({"id":-1,"cmd":"x"})", std::nullopt},
      {R"({"id":1.5,"cmd":"x"})", std::nullopt},
      {R"({"id":"1","cmd":"x"})", std::nullopt},
      {R"({"id":1,"cmd":3})", std::nullopt},
      {R"({"cmd":"x"})", std::nullopt},
      {R"([1,"x"])", std::nullopt},
      {R"({"id":1,"cmd":"x")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto message = parse_page_message(c.text);
    // ASSERT rather than EXPECT, so the dereferences below run only when a message exists.
    ASSERT_EQ(message.has_value(), c.want_id.has_value());
    if (!message) continue;
    EXPECT_EQ(message->id, *c.want_id);
    EXPECT_EQ(message->name, c.want_name);
    EXPECT_EQ(message->args, c.want_args);
  }
}

// A call the page cannot have meant is answered with a refusal, so the page's
// promise settles instead of waiting for ever.
TEST(PageMessage, RefusesArgumentsNestedTooDeepWithAKeyTwiceOrTooManyValues) {
  // deep(n) builds n nested empty arrays, for example deep(2) is "[[]]".
  const auto deep = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> want_refusal;
  };
  // 126 arrays inside args pass and 127 are refused, which pins the bound to that exact step.
  // 100,000 levels must give the same refusal. Exactly kMaxArgumentValues - 1 zeros pass and
  // kMaxArgumentValues zeros are refused.
  const Case cases[] = {
      {"deep but within the bound", R"({"id":3,"cmd":"x","args":{"a":)" + deep(126) + "}}",
       std::nullopt},
      {"past the bound", R"({"id":3,"cmd":"x","args":{"a":)" + deep(127) + "}}",
       "invalid args `a` for command `x`: nested deeper than 128 levels"},
      {"100,000 deep", R"({"id":3,"cmd":"x","args":{"a":)" + deep(100'000) + "}}",
       "invalid args `a` for command `x`: nested deeper than 128 levels"},
      {"a key twice", R"({"id":3,"cmd":"x","args":{"a":{"b":1,"b":2}}})",
       "invalid args `a` for command `x`: duplicate field `b`"},
      {"as many values as a call may hold",
       R"({"id":3,"cmd":"x","args":{"a":)" + list_of("0", kMaxArgumentValues - 1) + "}}",
       std::nullopt},
      {"more values than a call may hold",
       R"({"id":3,"cmd":"x","args":{"a":)" + list_of("0", kMaxArgumentValues) + "}}",
       "invalid args `a` for command `x`: more than 100000 values in one call"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = parse_page_message(c.text);
    // Even a refused call comes back as a message with its id, so the refusal can be answered to
    // the page under that id.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 3u);
    EXPECT_EQ(message->refusal, c.want_refusal);
  }
}

TEST(PageAddress, KeepsTheWindowOnThePagesOwnOrigin) {
  struct Case {
    std::string_view uri;
    bool want_own;
    bool want_navigable;
  };
  // The page's own origin is only the lowercase scheme with host exactly "app", with or without a
  // path. A longer host, userinfo, an uppercase scheme and any other scheme are not its own.
  // about:blank and about:srcdoc are the only foreign addresses the window may navigate to.
  const Case cases[] = {
      {"kestrova://app/index.html", true, true},
      {"kestrova://app/archives/a1?tab=notes", true, true},
      {"kestrova://app", true, true},
      {"kestrova://app.evil.example/index.html", false, false},
      {"kestrova://app@evil.example/", false, false},
      {"kestrova://apps/", false, false},
      {"KESTROVA://app/", false, false},
      {"http://127.0.0.1:8765/", false, false},
      {"file:///etc/passwd", false, false},
      {"asset://localhost/%2Ftmp%2Fa.pdf", false, false},
      {"about:blank", false, true},
      {"about:srcdoc", false, true},
      {"data:text/html,hi", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_address(c.uri), c.want_own);
    EXPECT_EQ(may_navigate_to(c.uri), c.want_navigable);
  }
}

// Runs the injected script in Node with a stand-in for the web view's message
// handler, then the program's own reply and event scripts, as the window does.
TEST(PageChannelScript, SettlesCallsAndDeliversEventsThroughTheProgramsScripts) {
  // The prelude makes window the global object and stubs window.webkit's message handler so that
  // every posted message lands in posted. Replies arrive out of order: the call with id 2 fails
  // first, id 1 is answered twice, and id 3 carries its value as ready JSON text in the fourth
  // field. Between the two token events, stop() removes the second token listener, and the first
  // token listener always throws.
  const std::string program =
      std::string(R"js(
globalThis.window = globalThis;
const posted = [];
window.webkit = { messageHandlers: { kestrova: { postMessage: (m) => posted.push(m) } } };
)js") +
      std::string(page_channel_script()) + R"js(
const k = window.__KESTROVA__;
const log = [];
k.invoke("get_settings", { key: 1 }).then((v) => log.push(["first", "ok", v]), (e) => log.push(["first", "err", e]));
k.invoke("plugin:process|exit").then((v) => log.push(["second", "ok", v]), (e) => log.push(["second", "err", e]));
k.invoke("list_archives").then((v) => log.push(["third", "ok", v]), (e) => log.push(["third", "err", e]));
const heard = [];
k.listen("ollama-token", () => { throw new Error("a broken listener"); });
const stop = k.listen("ollama-token", (e) => heard.push(e));
k.listen("ollama-done", (e) => heard.push(e));
)js" + reply_script(2, {false, nullptr, "plugin:process|exit not allowed"}) +
      reply_script(1, {true, OrderedJson{{"z", "</script>\u2028"}, {"a", 1}}, ""}) +
      reply_script(1, {true, "a second answer is ignored", ""}) +
      reply_script(3, {true, nullptr, "", R"([{"id":"a","name":"\u00e9"}])"}) +
      event_script("ollama-token", OrderedJson{{"token", "hi"}}) + "stop();" +
      event_script("ollama-token", OrderedJson{{"token", "after"}}) +
      event_script("ollama-done", nullptr) + R"js(
setTimeout(() => console.log(JSON.stringify({ posted, log, heard })), 0);
)js";
  testing::TempDir dir;
  testing::write_file(dir / "channel.js", program);
  // Needs a node executable that the process runner can find. A non-zero exit fails the test and
  // shows Node's stderr.
  const auto run = platform::run_captured({"node", (dir / "channel.js").string()});
  ASSERT_TRUE(run.status.success()) << run.stderr_bytes;
  const Json out = Json::parse(run.stdout_bytes);

  // Each posted message is JSON text, and it must parse with the shell's own parser, so both sides
  // agree on the format. A call made without args arrives as an empty object.
  ASSERT_EQ(out["posted"].size(), 3u);
  const auto first = parse_page_message(out["posted"][0].get<std::string>());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(first->name, "get_settings");
  EXPECT_EQ(first->args, Json({{"key", 1}}));
  const auto second = parse_page_message(out["posted"][1].get<std::string>());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, 2u);
  EXPECT_EQ(second->args, Json::object());

  // The log follows the order of the replies, not of the calls. The duplicate answer to id 1 adds
  // nothing, and the tricky string survives the round trip unchanged.
  EXPECT_EQ(out["log"], Json::parse(R"([["second","err","plugin:process|exit not allowed"],
                                        ["first","ok",{"a":1,"z":"</script>\u2028"}],
                                        ["third","ok",[{"id":"a","name":"é"}]]])"));
  // The listener that threw did not stop delivery to the others. After stop(), the "after" token
  // is not heard, and a null payload still arrives as null.
  EXPECT_EQ(out["heard"], Json::parse(R"([{"event":"ollama-token","payload":{"token":"hi"}},
                                          {"event":"ollama-done","payload":null}])"));
  EXPECT_NE(run.stderr_bytes.find("[shell] listener of ollama-token failed"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::shell
