#pragma once
// The bodies of the vector index requests, read and checked. Every fault of
// a body is a RequestError 400 that names the member.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sidecar/vector/index_file.h"

namespace kestrova::sidecar {

// The model server used when neither the request nor the environment names one.
inline constexpr const char* kFallbackModelServer = "http://127.0.0.1:11434";
// The most hits one search answers.
inline constexpr size_t kMaxTopK = 1000;

struct StoreRequest {
  DocumentLabels labels;
  std::string text;
  std::filesystem::path folder;
  std::string model;
  std::string server_url;
  std::vector<int64_t> page_offsets;
  std::string meta_text;
};

struct SearchRequest {
  std::string query;
  std::filesystem::path folder;
  std::string model;
  std::string server_url;
  size_t top_k = 10;
  std::optional<std::vector<std::string>> archive_ids;  // nothing: every archive
};

struct DeleteRequest {
  std::string document_id;
  std::filesystem::path folder;
};

// `default_server_url` stands in for an absent, null or empty `ollama_url`.
StoreRequest read_store_request(const nlohmann::json& body, const std::string& default_server_url);
SearchRequest read_search_request(const nlohmann::json& body,
                                  const std::string& default_server_url);
DeleteRequest read_delete_request(const nlohmann::json& body);

}  // namespace kestrova::sidecar
