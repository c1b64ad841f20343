/*
 * Holds the main window's capability as a constant table of operation keys, each pointing at a
 * small array of grants, and decides whether a call may proceed. authorize_operation finds the key
 * by binary search, keeps only the grants that are local and name the calling window, and merges
 * each matching grant's scope into one OperationScope. A compile-time check keeps the table
 * strictly ordered so that the search stays correct, and add_scope turns scope numbers into URL
 * patterns. Nothing here changes at run time.
 */
#include "shell/app_config.h"

#include <algorithm>

namespace kestrova::shell {

namespace {

// The only scope number add_scope knows; a grant carrying any other number allows the call but
// adds nothing to the merged scope.
constexpr int kLoopbackFetchScope = 1;
// URL patterns the loopback scope allows, one allow object per pattern, covering both spellings of
// the loopback host on any port and path.
constexpr std::string_view kLoopbackUrls[] = {"http://localhost:*/**", "http://127.0.0.1:*/**"};

// A local grant for the window labelled "main" with no scope: it allows the call and contributes
// no allow or deny entries.
constexpr Grant kMainGrant{true, "main", std::nullopt};
// Grant arrays are shared by many entries, whose spans point into them, so they need static
// storage.
constexpr Grant kOneGrant[] = {kMainGrant};
// Operations granted by their module's default set and again by an entry of their own.
constexpr Grant kTwoGrants[] = {kMainGrant, kMainGrant};
// The page's fetch reaches the loopback host only.
constexpr Grant kFetchGrants[] = {kMainGrant, {true, "main", kLoopbackFetchScope}};

// Must stay sorted by key in byte order, which the static_assert below enforces. To add an
// operation, insert it at its sorted place and point it at one of the grant arrays above. For
// example, "plugin:menu|set_as_app_menu" precedes "plugin:menu|set_as_help_menu_for_nsapp" because
// 'a' sorts before 'h'.
constexpr CapabilityEntry kCapability[] = {
    {"plugin:app|bundle_type", kOneGrant},
    {"plugin:app|identifier", kOneGrant},
    {"plugin:app|name", kOneGrant},
    {"plugin:app|register_listener", kOneGrant},
    {"plugin:app|remove_listener", kOneGrant},
    {"plugin:app|shell_features", kOneGrant},
    {"plugin:app|shell_version", kOneGrant},
    {"plugin:app|supports_multiple_windows", kOneGrant},
    {"plugin:app|version", kOneGrant},
    {"plugin:dialog|message", kOneGrant},
    {"plugin:dialog|open", kTwoGrants},
    {"plugin:dialog|save", kTwoGrants},
    {"plugin:event|emit", kOneGrant},
    {"plugin:event|emit_to", kOneGrant},
    {"plugin:event|listen", kOneGrant},
    {"plugin:event|unlisten", kOneGrant},
    {"plugin:http|fetch", kFetchGrants},
    {"plugin:http|fetch_cancel", kOneGrant},
    {"plugin:http|fetch_cancel_body", kOneGrant},
    {"plugin:http|fetch_read_body", kOneGrant},
    {"plugin:http|fetch_send", kOneGrant},
    {"plugin:image|from_bytes", kOneGrant},
    {"plugin:image|from_path", kOneGrant},
    {"plugin:image|new", kOneGrant},
    {"plugin:image|rgba", kOneGrant},
    {"plugin:image|size", kOneGrant},
    {"plugin:menu|append", kOneGrant},
    {"plugin:menu|create_default", kOneGrant},
    {"plugin:menu|get", kOneGrant},
    {"plugin:menu|insert", kOneGrant},
    {"plugin:menu|is_checked", kOneGrant},
    {"plugin:menu|is_enabled", kOneGrant},
    {"plugin:menu|items", kOneGrant},
    {"plugin:menu|new", kOneGrant},
    {"plugin:menu|popup", kOneGrant},
    {"plugin:menu|prepend", kOneGrant},
    {"plugin:menu|remove", kOneGrant},
    {"plugin:menu|remove_at", kOneGrant},
    {"plugin:menu|set_accelerator", kOneGrant},
    {"plugin:menu|set_as_app_menu", kOneGrant},
    {"plugin:menu|set_as_help_menu_for_nsapp", kOneGrant},
    {"plugin:menu|set_as_window_menu", kOneGrant},
    {"plugin:menu|set_as_windows_menu_for_nsapp", kOneGrant},
    {"plugin:menu|set_checked", kOneGrant},
    {"plugin:menu|set_enabled", kOneGrant},
    {"plugin:menu|set_icon", kOneGrant},
    {"plugin:menu|set_text", kOneGrant},
    {"plugin:menu|text", kOneGrant},
    {"plugin:notification|batch", kOneGrant},
    {"plugin:notification|cancel", kOneGrant},
    {"plugin:notification|check_permissions", kOneGrant},
    {"plugin:notification|create_channel", kOneGrant},
    {"plugin:notification|delete_channel", kOneGrant},
    {"plugin:notification|get_active", kOneGrant},
    {"plugin:notification|get_pending", kOneGrant},
    {"plugin:notification|is_permission_granted", kOneGrant},
    {"plugin:notification|list_channels", kOneGrant},
    {"plugin:notification|notify", kOneGrant},
    {"plugin:notification|permission_state", kOneGrant},
    {"plugin:notification|register_action_types", kOneGrant},
    {"plugin:notification|register_listener", kOneGrant},
    {"plugin:notification|remove_active", kOneGrant},
    {"plugin:notification|request_permission", kTwoGrants},
    {"plugin:notification|show", kOneGrant},
    {"plugin:path|basename", kOneGrant},
    {"plugin:path|dirname", kOneGrant},
    {"plugin:path|extname", kOneGrant},
    {"plugin:path|is_absolute", kOneGrant},
    {"plugin:path|join", kOneGrant},
    {"plugin:path|normalize", kOneGrant},
    {"plugin:path|resolve", kOneGrant},
    {"plugin:path|resolve_directory", kOneGrant},
    {"plugin:process|restart", kOneGrant},
    {"plugin:resources|close", kOneGrant},
    {"plugin:tray|get_by_id", kOneGrant},
    {"plugin:tray|new", kOneGrant},
    {"plugin:tray|remove_by_id", kOneGrant},
    {"plugin:tray|set_icon", kOneGrant},
    {"plugin:tray|set_icon_as_template", kOneGrant},
    {"plugin:tray|set_icon_with_as_template", kOneGrant},
    {"plugin:tray|set_menu", kOneGrant},
    {"plugin:tray|set_show_menu_on_left_click", kOneGrant},
    {"plugin:tray|set_temp_dir_path", kOneGrant},
    {"plugin:tray|set_title", kOneGrant},
    {"plugin:tray|set_tooltip", kOneGrant},
    {"plugin:tray|set_visible", kOneGrant},
    {"plugin:updater|check", kTwoGrants},
    {"plugin:updater|download", kOneGrant},
    {"plugin:updater|download_and_install", kTwoGrants},
    {"plugin:updater|install", kOneGrant},
    {"plugin:webview|get_all_webviews", kOneGrant},
    {"plugin:webview|internal_toggle_devtools", kOneGrant},
    {"plugin:webview|webview_position", kOneGrant},
    {"plugin:webview|webview_size", kOneGrant},
    {"plugin:window|activity_name", kOneGrant},
    {"plugin:window|available_monitors", kOneGrant},
    {"plugin:window|current_monitor", kOneGrant},
    {"plugin:window|cursor_position", kOneGrant},
    {"plugin:window|get_all_windows", kOneGrant},
    {"plugin:window|inner_position", kOneGrant},
    {"plugin:window|inner_size", kOneGrant},
    {"plugin:window|internal_toggle_maximize", kOneGrant},
    {"plugin:window|is_always_on_top", kOneGrant},
    {"plugin:window|is_closable", kOneGrant},
    {"plugin:window|is_decorated", kOneGrant},
    {"plugin:window|is_enabled", kOneGrant},
    {"plugin:window|is_focused", kOneGrant},
    {"plugin:window|is_fullscreen", kOneGrant},
    {"plugin:window|is_maximizable", kOneGrant},
    {"plugin:window|is_maximized", kOneGrant},
    {"plugin:window|is_minimizable", kOneGrant},
    {"plugin:window|is_minimized", kOneGrant},
    {"plugin:window|is_resizable", kOneGrant},
    {"plugin:window|is_visible", kOneGrant},
    {"plugin:window|monitor_from_point", kOneGrant},
    {"plugin:window|outer_position", kOneGrant},
    {"plugin:window|outer_size", kOneGrant},
    {"plugin:window|primary_monitor", kOneGrant},
    {"plugin:window|scale_factor", kOneGrant},
    {"plugin:window|scene_identifier", kOneGrant},
    {"plugin:window|theme", kOneGrant},
    {"plugin:window|title", kOneGrant},
};

// Fails the build when any neighbouring pair has the first key greater than or equal to the
// second. This catches a duplicate or misplaced key before lower_bound in authorize_operation can
// miss it.
static_assert(std::ranges::adjacent_find(kCapability, std::ranges::greater_equal{},
                                         &CapabilityEntry::key) == std::end(kCapability),
              "capability keys must be unique and in byte order");

// Appends the patterns of scope `id` to merged.allow and never touches deny. It runs once per
// matching grant, so two grants with the same scope would add the patterns twice.
void add_scope(int id, OperationScope& merged) {
  if (id != kLoopbackFetchScope) return;
  for (auto url : kLoopbackUrls) merged.allow.push_back(Json{{"url", url}});
}

}  // namespace

// Hands out the table itself, in key order; the span refers to static storage and stays valid for
// the whole program.
std::span<const CapabilityEntry> resolved_capability() { return kCapability; }

std::optional<OperationScope> authorize_operation(std::string_view key,
                                                  std::string_view window_label) {
  // lower_bound yields the first entry whose key is not less than `key`, so equality still has to
  // be checked on the next line.
  const auto entry = std::ranges::lower_bound(kCapability, key, {}, &CapabilityEntry::key);
  // An unknown key is refused, and so is an empty one, which lands on the first entry and fails
  // the equality test.
  if (entry == std::end(kCapability) || entry->key != key) return std::nullopt;
  OperationScope scope;
  bool allowed = false;
  for (const Grant& grant : entry->grants) {
    // A grant counts only when it is local and its window label equals the caller's exactly;
    // remote grants and grants for other windows are skipped.
    if (!grant.local || grant.window != window_label) continue;
    // A match is tracked apart from the scope because an unscoped grant allows the call while
    // leaving the scope empty.
    allowed = true;
    // Tracing "plugin:http|fetch" from "main": the first grant matches with no scope and the
    // second adds the two loopback URLs. The result has an allow list of two and an empty deny
    // list.
    if (grant.scope) add_scope(*grant.scope, scope);
  }
  // Without a matching grant the call is refused, although the scope is just as empty as an
  // allowed unscoped call's.
  if (!allowed) return std::nullopt;
  return scope;
}

}  // namespace kestrova::shell
