#pragma once
// libcurl handles that free themselves, and the library's process-wide
// set-up, done once before the first handle whatever thread asks first.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrova {

struct CurlEasyFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlUrlFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMultiFree {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;
// Free it only after every transfer handle added to it has been removed.
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

// A fresh transfer handle. Throws std::runtime_error when libcurl cannot make one.
CurlEasy new_curl_easy();
// A fresh handle that drives transfers without blocking. Throws like new_curl_easy.
CurlMulti new_curl_multi();
// The parsed URL, or nullptr when libcurl does not take `url` as one.
CurlUrl parse_curl_url(const std::string& url);
// One part of a parsed URL as libcurl reads it, or nullopt when the URL lacks it.
std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned flags = 0);
// Appends one line ("Name: value", or "Name:" to suppress a default header).
void append_curl_line(CurlList& list, const std::string& line);

// Sets an option whose failure is a fault of ours (an option this libcurl
// lacks, out of memory): throws std::runtime_error naming it.
template <class T>
void set_curl_option(CURL* handle, CURLoption option, T value) {
  const CURLcode rc = curl_easy_setopt(handle, option, value);
  if (rc != CURLE_OK)
    throw std::runtime_error("libcurl option " + std::to_string(option) + ": " +
                             curl_easy_strerror(rc));
}

// The callbacks of one transfer, all handed the same `transfer`: the head's
// lines, the body's pieces and the progress ticks (turned on, so a stop is
// seen while nothing arrives), with libcurl's detail text in `error_buffer`.
void set_curl_transfer_callbacks(CURL* handle, void* transfer, curl_write_callback on_head_line,
                                 curl_write_callback on_body, curl_xferinfo_callback on_progress,
                                 char* error_buffer);

}  // namespace kestrova
