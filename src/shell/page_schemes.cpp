/*
 * Answers the two custom schemes of the web context. Page requests are served at once from the
 * asset lookup, with the content security policy added to HTML. File-access requests are resolved
 * and opened on a GTask worker thread, and the response is finished from the task's callback. Both
 * kinds of response go through finish with status 200 and nosniff. A request that cannot be served
 * is finished with a not-found error.
 */
#include "shell/page_schemes.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <utility>

#include "shell/app_config.h"
#include "shell/file_access.h"
#include "shell/page_script.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

using Headers = std::vector<std::pair<const char*, std::string>>;

void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 size,
            const std::string& mime, const Headers& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(fields, "Content-Type", mime.c_str());
  soup_message_headers_append(fields, "X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : headers)
    soup_message_headers_append(fields, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, fields);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<AssetLookup*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  // A request to another host of the scheme gets no asset and so a not-found; an empty path asks
  // for the root.
  if (is_app_address(webkit_uri_scheme_request_get_uri(request)))
    asset = page_response(assets, path && *path ? path : "/");
  if (!asset) return finish_not_found(request);
  const gint64 size = static_cast<gint64>(asset->bytes.size());
  // g_bytes_new copies the asset's bytes, so the stream does not depend on the asset after this
  // function returns.
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  Headers headers;
  if (asset->is_html)
    headers.emplace_back("Content-Security-Policy", std::string(kContentSecurityPolicy));
  finish(request, body, size, asset->mime, headers);
  g_object_unref(body);
  g_bytes_unref(bytes);
}

// One file-access request while its file is looked up on a worker thread.
struct FileRequest {
  WebKitURISchemeRequest* request;
  FileAccessRoots roots;
  fs::path path;
  GInputStream* body = nullptr;
  gint64 size = 0;

  // Owns the request reference taken in answer_file and the opened stream, if any; the task's data
  // destroy frees it.
  ~FileRequest() {
    if (body) g_object_unref(body);
    g_object_unref(request);
  }
};

// Runs on the worker thread, since asking for the roots may block. It checks the requested path
// against the roots and opens only the permitted path. Success needs an open stream and a readable
// size; the stream is stored even when the size fails, and the destructor releases it.
void open_permitted_file(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* file = static_cast<FileRequest*>(data);
  const auto roots = file->roots();
  const auto permitted = permitted_file(file->path, roots);
  if (!permitted) return g_task_return_boolean(task, FALSE);
  GFile* handle = g_file_new_for_path(permitted->c_str());
  GFileInputStream* stream = g_file_read(handle, nullptr, nullptr);
  g_object_unref(handle);
  if (!stream) return g_task_return_boolean(task, FALSE);
  std::error_code error;
  file->size = static_cast<gint64>(fs::file_size(*permitted, error));
  file->body = G_INPUT_STREAM(stream);
  g_task_return_boolean(task, !error);
}

void answer_opened_file(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* file = static_cast<FileRequest*>(g_task_get_task_data(task));
  // false covers a refused path, a file that would not open and an unreadable size alike, and each
  // is answered not-found.
  if (!g_task_propagate_boolean(task, nullptr)) return finish_not_found(file->request);
  finish(file->request, file->body, file->size, served_content_type(file->path.filename().string()),
         {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}});
}

void answer_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto path = path_of_file_address(webkit_uri_scheme_request_get_uri(request));
  if (!path) return finish_not_found(request);
  // No source object or cancellable; the callback runs on the main context that was current when
  // the task was created.
  GTask* task = g_task_new(nullptr, nullptr, answer_opened_file, nullptr);
  g_task_set_task_data(task,
                       new FileRequest{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                       *static_cast<FileAccessRoots*>(data), *path},
                       [](gpointer p) { delete static_cast<FileRequest*>(p); });
  g_task_run_in_thread(task, open_permitted_file);
  g_object_unref(task);
}

}  // namespace

void register_page_schemes(WebKitWebContext* context, AssetLookup assets, FileAccessRoots roots) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes are marked secure and CORS-enabled, so the page may fetch from the file scheme.
  for (const std::string& scheme : {std::string(kAppScheme), std::string(kFileAccessScheme)}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  // Each handler owns a heap copy of its data, deleted by the destroy notify when the context
  // drops the scheme.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), answer_page,
                                         new AssetLookup(std::move(assets)),
                                         [](gpointer p) { delete static_cast<AssetLookup*>(p); });
  webkit_web_context_register_uri_scheme(
      context, std::string(kFileAccessScheme).c_str(), answer_file,
      new FileAccessRoots(std::move(roots)),
      [](gpointer p) { delete static_cast<FileAccessRoots*>(p); });
}

}  // namespace kestrova::shell
