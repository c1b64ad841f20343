/*
 * Fetches update manifests and packages with libcurl after checking each address. checked_url
 * parses and vets the URL, and configure sets the transfer's rules. The body callback on_body
 * hands each chunk to a Sink whose write function either collects text or appends to a file.
 * Exceptions raised inside the callback are stored in the Sink and rethrown by perform once
 * curl_easy_perform has returned.
 */
#include "shell/update_download.h"

#include <fcntl.h>

#include <exception>

#include "utils/curl_handles.h"
#include "utils/errors.h"
#include "utils/fd.h"

namespace kestrova::shell {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer that moves nothing for this long has stalled.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

[[noreturn]] void refuse(const std::string& url, const std::string& reason) {
  throw CommandError("update address refused (" + reason + "): " + url);
}

CurlUrl checked_url(const std::string& text, bool allow_loopback_http) {
  CurlUrl url = parse_curl_url(text);
  if (!url) refuse(text, "not a URL");
  const auto scheme = curl_url_part(url.get(), CURLUPART_SCHEME).value_or("");
  const auto host = curl_url_part(url.get(), CURLUPART_HOST).value_or("");
  // A user part refuses the address, with or without a password.
  if (curl_url_part(url.get(), CURLUPART_USER)) refuse(text, "it carries credentials");
  if (scheme == "https") return url;
  if (scheme == "http" && allow_loopback_http && host == "127.0.0.1") return url;
  refuse(text, "only HTTPS is allowed");
}

// What the body callbacks share with the transfer that runs them.
struct Sink {
  std::function<void(const char*, size_t)> write;
  std::optional<std::string> stopped{};  // why a callback ended the transfer
  std::exception_ptr fault{};            // an exception must not unwind through libcurl
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  try {
    sink.write(data, size * count);
    return size * count;
  } catch (const CommandError& e) {
    sink.stopped = e.what();
  } catch (...) {
    sink.fault = std::current_exception();
  }
  // Returning fewer bytes than were passed in makes libcurl abort the transfer with a write error.
  return 0;
}

void configure(CURL* h, const CurlUrl& url, bool allow_loopback_http, Sink& sink,
               char* error_buffer) {
  set_curl_option(h, CURLOPT_CURLU, url.get());
  set_curl_option(h, CURLOPT_PROTOCOLS_STR, allow_loopback_http ? "http,https" : "https");
  // Redirects may only go to https, even where plain http to the loopback address was allowed for
  // the first request.
  set_curl_option(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set_curl_option(h, CURLOPT_FOLLOWLOCATION, 1L);
  set_curl_option(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // An HTTP status of 400 or more ends the transfer as an error, which perform reports as
  // unreachable with libcurl's detail.
  set_curl_option(h, CURLOPT_FAILONERROR, 1L);
  set_curl_option(h, CURLOPT_NOSIGNAL, 1L);
  set_curl_option(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Less than 1 byte per second for 60 seconds aborts the transfer.
  set_curl_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set_curl_option(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  set_curl_option(h, CURLOPT_USERAGENT, "Kestrova-Updater");
  set_curl_option(h, CURLOPT_WRITEFUNCTION, on_body);
  set_curl_option(h, CURLOPT_WRITEDATA, &sink);
  set_curl_option(h, CURLOPT_ERRORBUFFER, error_buffer);
}

// Runs the transfer and answers the final status.
long perform(CURL* h, const Sink& sink, const char* detail) {
  const CURLcode rc = curl_easy_perform(h);
  // The callback's own reason is checked before rc, because rc then only says that the write
  // failed.
  if (sink.fault) std::rethrow_exception(sink.fault);
  if (sink.stopped) throw CommandError(*sink.stopped);
  if (rc != CURLE_OK)
    throw CommandError("update server unreachable: " +
                       std::string(*detail ? detail : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<uint64_t> content_length(CURL* h) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
    return std::nullopt;
  return static_cast<uint64_t>(length);
}

}  // namespace

void require_update_url(const std::string& url, bool allow_loopback_http) {
  checked_url(url, allow_loopback_http);
}

UpdateText fetch_update_text(const std::string& url, bool allow_loopback_http, size_t max_bytes) {
  const CurlUrl checked = checked_url(url, allow_loopback_http);
  UpdateText reply;
  Sink sink{[&](const char* data, size_t n) {
    // Checked before appending: with max_bytes 1048576 and 1048000 bytes held, a 1000-byte chunk
    // throws and none of it is kept.
    if (reply.body.size() + n > max_bytes) throw CommandError("the update manifest is too large");
    reply.body.append(data, n);
  }};
  const CurlEasy handle = new_curl_easy();
  char detail[CURL_ERROR_SIZE] = "";
  configure(handle.get(), checked, allow_loopback_http, sink, detail);
  reply.status = perform(handle.get(), sink, detail);
  if (reply.status < 200 || reply.status > 299)
    throw CommandError("the update server answered HTTP " + std::to_string(reply.status));
  return reply;
}

void download_update_file(const std::string& url, bool allow_loopback_http,
                          const std::filesystem::path& target, uint64_t max_bytes,
                          const DownloadProgress& progress) {
  const CurlUrl checked = checked_url(url, allow_loopback_http);
  // O_EXCL makes the open fail if target already exists.
  UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  const CurlEasy handle = new_curl_easy();
  bool started = false;
  uint64_t written = 0;
  auto start = [&] {
    if (started) return;
    started = true;
    const auto length = content_length(handle.get());
    // An announced length over the limit stops the transfer before its first chunk is written; the
    // running count below still catches a length that is absent or wrong.
    if (length && *length > max_bytes) throw CommandError("the update package is too large");
    progress.started(length);
  };
  Sink sink{[&](const char* data, size_t n) {
    start();
    written += n;
    if (written > max_bytes) throw CommandError("the update package is too large");
    write_all(file.get(), data, n);
    progress.received(n);
  }};
  char detail[CURL_ERROR_SIZE] = "";
  configure(handle.get(), checked, allow_loopback_http, sink, detail);
  const long status = perform(handle.get(), sink, detail);
  // Exactly 200 is required here, where fetch_update_text takes any 2xx.
  if (status != 200)
    throw CommandError("the update server answered HTTP " + std::to_string(status));
  // Covers an empty body, where the callback never ran, so started is still called exactly once.
  start();
  sync_to_disk(file.get());
  file.close();
}

}  // namespace kestrova::shell
