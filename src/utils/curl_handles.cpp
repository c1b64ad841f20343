#include "utils/curl_handles.h"

#include <mutex>
#include <new>

namespace kestrova {

namespace {

// curl_easy_init would set the library up itself, but not safely from two threads at once.
void initialise_curl() {
  static std::once_flag initialised;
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
  std::string value(text);
  curl_free(text);
  return value;
}

void append_curl_line(CurlList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (!longer) throw std::bad_alloc();
  (void)list.release();
  list.reset(longer);
}

}  // namespace kestrova
