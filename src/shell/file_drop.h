#pragma once
// Files dragged onto the window reach the page as events with their paths:
//   "kestrova://drag-enter" {paths, position: {x, y}}  once the dragged data is known
//   "kestrova://drag-over"  {position}                 while it moves
//   "kestrova://drag-leave" null                       also just before a drop
//   "kestrova://drag-drop"  {paths, position}
// Positions are in the web view's logical pixels. The web view goes on to
// handle the drag itself, so the page's own drag-and-drop events still fire.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/page_link.h"

namespace kestrova::shell {

void watch_file_drops(WebKitWebView* view, std::shared_ptr<PageLink> link);

// The local paths among dragged URIs ("file:///tmp/a%20b.pdf" -> "/tmp/a b.pdf");
// URIs of other schemes or of other hosts are left out.
std::vector<std::string> local_paths_of_uris(const std::vector<std::string>& uris);

}  // namespace kestrova::shell
