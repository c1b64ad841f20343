/*
 * Reads the JSON bodies of the store, search and delete requests into StoreRequest, SearchRequest
 * and DeleteRequest, checking each member as it is read. Each public reader first insists on an
 * object body, then calls one helper per member in the order it fills the struct, so the first
 * faulty member met is the one the RequestError 400 names. The shared helpers turn db_path into
 * one normalized absolute folder, which also keys the index cache. They also settle the model
 * server URL from the request, then the service default, then kFallbackModelServer.
 */
#include "sidecar/vector/vector_requests.h"

#include <algorithm>

#include "sidecar/request_error.h"
#include "sidecar/request_fields.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

namespace {

// Every reader calls this before touching a member, so an array, number or null body gets this one
// 400 and never a message about some member.
void require_object(const nlohmann::json& body) {
  if (!body.is_object()) throw RequestError(400, "request body must be a JSON object");
}

// A text that may be empty.
std::string any_text(const nlohmann::json& body, const std::string& key) {
  // An absent member and a member of another JSON type give the same 400. An empty string passes
  // and is returned as is.
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) throw RequestError(400, key + " must be a text");
  return found->get<std::string>();
}

// `db_path`: an absolute folder path, without NUL bytes, in one spelling so
// that the cache knows it again.
fs::path index_folder(const nlohmann::json& body) {
  const std::string path = required_text(body, "db_path");
  // A NUL byte is refused before any path is built from the text.
  if (path.find('\0') != std::string::npos) throw RequestError(400, "db_path must not hold NUL");
  // lexically_normal works on the spelling alone, without the disk: "/a/./b/../c" becomes "/a/c".
  // A trailing separator survives as an empty filename and is dealt with next.
  fs::path folder = fs::path(path).lexically_normal();
  // The absolute check runs after normalizing, so a relative text such as "x/.." is refused even
  // though it normalizes to something shorter.
  if (!folder.is_absolute()) throw RequestError(400, "db_path must be an absolute path");
  // "/a/c/" has an empty filename, so it becomes "/a/c" and matches the spelling without the
  // slash. The root "/" also has no filename but equals its root_path, so it is kept and not
  // emptied.
  if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path())
    folder = folder.parent_path();
  return folder;
}

// The request's ollama_url wins. When it is absent or empty, the service default is used, and when
// that is empty too, kFallbackModelServer. The scheme check below applies to whichever one was
// chosen.
std::string server_url(const nlohmann::json& body, const std::string& default_server_url) {
  std::string url = optional_text(body, "ollama_url").value_or("");
  if (url.empty()) url = default_server_url.empty() ? kFallbackModelServer : default_server_url;
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    throw RequestError(400, "ollama_url must start with http:// or https://");
  while (url.ends_with('/')) url.pop_back();
  return url;
}

// Absent or null gives an empty list. Otherwise each item must be a non-negative integer, no
// smaller than the one before. Equal neighbours pass: [0, 0, 40] is accepted, while [0, 40, 10]
// and [-1] are refused.
std::vector<int64_t> page_offsets(const nlohmann::json& body) {
  const auto found = body.find("page_offsets");
  if (found == body.end() || found->is_null()) return {};
  // One error is built up front and thrown for every kind of fault, so the message is the same
  // whichever rule failed.
  const auto fault = RequestError(400, "page_offsets must be ascending whole numbers from 0");
  if (!found->is_array()) throw fault;
  std::vector<int64_t> offsets;
  for (const auto& item : *found) {
    if (!item.is_number_integer() || item.get<int64_t>() < 0) throw fault;
    if (!offsets.empty() && item.get<int64_t>() < offsets.back()) throw fault;
    offsets.push_back(item.get<int64_t>());
  }
  return offsets;
}

// Absent or null gives 10. A 0 is accepted here, and the search then answers no hits. Larger
// values are cut to kMaxTopK, so 5000 becomes 1000.
size_t top_k(const nlohmann::json& body) {
  const auto found = body.find("top_k");
  if (found == body.end() || found->is_null()) return 10;
  if (!found->is_number_integer() || found->get<int64_t>() < 0)
    throw RequestError(400, "top_k must be a whole number from 0");
  // The value is read as unsigned only after the negative check above, so the conversion is not
  // fed a negative number.
  return std::min<size_t>(found->get<uint64_t>(), kMaxTopK);
}

// `archive_ids` when it lists archives, else `archive_id`, else nothing.
std::optional<std::vector<std::string>> archive_filter(const nlohmann::json& body) {
  const auto list = body.find("archive_ids");
  if (list != body.end() && !list->is_null()) {
    if (!list->is_array()) throw RequestError(400, "archive_ids must be a list of texts");
    std::vector<std::string> ids;
    for (const auto& id : *list) {
      if (!id.is_string()) throw RequestError(400, "archive_ids must be a list of texts");
      ids.push_back(id.get<std::string>());
    }
    if (!ids.empty()) return ids;
  }
  const auto single = optional_text(body, "archive_id");
  if (single && !single->empty()) return std::vector<std::string>{*single};
  return std::nullopt;
}

}  // namespace

// The four labels are read in the order of the DocumentLabels members. filename, archive_name and
// text may be empty, and a missing meta_text becomes an empty text.
StoreRequest read_store_request(const nlohmann::json& body, const std::string& default_server_url) {
  require_object(body);
  StoreRequest request;
  request.labels = {required_text(body, "document_id"), required_text(body, "archive_id"),
                    any_text(body, "filename"), any_text(body, "archive_name")};
  request.text = any_text(body, "text");
  request.folder = index_folder(body);
  request.model = required_text(body, "model");
  request.server_url = server_url(body, default_server_url);
  request.page_offsets = page_offsets(body);
  request.meta_text = optional_text(body, "meta_text").value_or("");
  return request;
}

// An empty query passes here; the service then answers no hits without calling the model server.
SearchRequest read_search_request(const nlohmann::json& body,
                                  const std::string& default_server_url) {
  require_object(body);
  SearchRequest request;
  request.query = any_text(body, "query");
  request.folder = index_folder(body);
  request.model = required_text(body, "model");
  request.server_url = server_url(body, default_server_url);
  request.top_k = top_k(body);
  request.archive_ids = archive_filter(body);
  return request;
}

// Only document_id and db_path are read; any other member of the body is ignored.
DeleteRequest read_delete_request(const nlohmann::json& body) {
  require_object(body);
  return {required_text(body, "document_id"), index_folder(body)};
}

}  // namespace kestrova::sidecar
