/*
 * Makes libcurl handles wrapped in owners that free them, setting the library up once per process
 * first, and throws when libcurl hands back no handle. A URL is parsed into a handle whose parts
 * are then read out as strings. Header lines grow an owned list, and one call points a transfer
 * handle's head, body and progress callbacks at the same context.
 */
#include "utils/curl_handles.h"

#include <mutex>
#include <new>

namespace kestrova {

namespace {

// curl_easy_init would set the library up itself, but not safely from two threads at once.
void initialise_curl() {
  static std::once_flag initialised;
  // When the set-up throws, call_once leaves the flag unset, so the next handle request tries the
  // set-up again.
  std::call_once(initialised, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw std::runtime_error("libcurl cannot start");
  });
}

}  // namespace

CurlEasy new_curl_easy() {
  initialise_curl();
  CurlEasy handle(curl_easy_init());
  if (!handle) throw std::runtime_error("libcurl cannot make a transfer handle");
  return handle;
}

CurlMulti new_curl_multi() {
  initialise_curl();
  CurlMulti handle(curl_multi_init());
  if (!handle) throw std::runtime_error("libcurl cannot make a multi handle");
  return handle;
}

CurlUrl parse_curl_url(const std::string& url) {
  CurlUrl handle(curl_url());
  if (!handle) throw std::bad_alloc();
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  // libcurl's text is copied into the string before curl_free releases it.
  std::string value(text);
  curl_free(text);
  return value;
}

void append_curl_line(CurlList& list, const std::string& line) {
  // curl_slist_append returns the head of the list, the old head itself when the list was not
  // empty; releasing before reset keeps the owner from freeing nodes the longer list still uses.
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (!longer) throw std::bad_alloc();
  (void)list.release();
  list.reset(longer);
}

void set_curl_transfer_callbacks(CURL* handle, void* transfer, curl_write_callback on_head_line,
                                 curl_write_callback on_body, curl_xferinfo_callback on_progress,
                                 char* error_buffer) {
  set_curl_option(handle, CURLOPT_HEADERFUNCTION, on_head_line);
  set_curl_option(handle, CURLOPT_HEADERDATA, transfer);
  set_curl_option(handle, CURLOPT_WRITEFUNCTION, on_body);
  set_curl_option(handle, CURLOPT_WRITEDATA, transfer);
  set_curl_option(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  set_curl_option(handle, CURLOPT_XFERINFODATA, transfer);
  // Without this libcurl never calls the progress callback.
  set_curl_option(handle, CURLOPT_NOPROGRESS, 0L);
  set_curl_option(handle, CURLOPT_ERRORBUFFER, error_buffer);
}

}  // namespace kestrova
