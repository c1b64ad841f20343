#pragma once
// The updater's transfers: only https:// addresses, redirects kept on HTTPS.
// Plain http to 127.0.0.1 is allowed only when `allow_loopback_http` is set,
// which only tests do. Every failure is a CommandError with the reason.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrova::shell {

// Throws CommandError unless the updater may fetch `url`.
void require_update_url(const std::string& url, bool allow_loopback_http);

struct UpdateText {
  long status = 0;  // 2xx
  std::string body;
};

// Reads a 2xx answer whole; a body over `max_bytes` fails.
UpdateText fetch_update_text(const std::string& url, bool allow_loopback_http, size_t max_bytes);

struct DownloadProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;  // once, first
  std::function<void(size_t chunk_length)> received;                    // per piece written
};

// Streams a 200 answer into `target`, a new file created private (0600);
// passing `max_bytes` fails. The file is synced before it returns.
void download_update_file(const std::string& url, bool allow_loopback_http,
                          const std::filesystem::path& target, uint64_t max_bytes,
                          const DownloadProgress& progress);

}  // namespace kestrova::shell
