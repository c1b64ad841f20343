#include "services/ollama_chat_stream.h"

#include <optional>

#include "services/http_client.h"
#include "services/line_splitter.h"
#include "services/ollama_failure.h"
#include "services/strict_json.h"
#include "utils/errors.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace {

void send(const ChatEventSink& emit, const std::string& name, const OrderedJson& payload) {
  try {
    emit(name, payload);
  } catch (const std::exception&) {
    // The page may be gone; the stream goes on regardless.
  }
}

[[noreturn]] void fail(const ChatEventSink& emit, const std::string& text) {
  send(emit, "ollama-error", OrderedJson{{"message", text}});
  throw CommandError(text);
}

// The text of `message.content`, or nothing.
std::optional<std::string> content_of(const OrderedJson& line) {
  const auto message = line.find("message");
  if (message == line.end() || !message->is_object()) return std::nullopt;
  const auto content = message->find("content");
  if (content == message->end() || !content->is_string()) return std::nullopt;
  return content->get<std::string>();
}

bool is_done(const OrderedJson& line) {
  const auto done = line.find("done");
  return done != line.end() && done->is_boolean() && done->get<bool>();
}

// Turns the lines of the reply into token events until a `done` line or a stop.
class ChatReader : public ReplyReader {
 public:
  ChatReader(const std::atomic<bool>& stop, const ChatEventSink& emit)
      : stop_(stop), emit_(emit), lines_(kMaxChatLineBytes) {}

  bool on_status(long status) override {
    if (is_success(status)) return !stop_.load(std::memory_order_relaxed);
    failure.emplace(status);
    return true;
  }

  bool on_piece(std::string_view bytes) override {
    if (failure) return failure->take(bytes);
    if (!lines_.feed(bytes, [this](std::string_view line) { return take_line(line); }))
      return false;
    return !stop_.load(std::memory_order_relaxed);
  }

  bool keep_waiting() override { return !failure || failure->keep_waiting(); }

  bool line_too_long() const { return lines_.overflowed(); }

  std::optional<FailureBody> failure;       // the status was not 2xx
  std::optional<std::string> server_error;  // a line cut the answer short

 private:
  // Answers false at the `done` line and at a line that reports an error.
  // Blank lines and lines that are not JSON objects are skipped.
  bool take_line(std::string_view raw) {
    const std::string line = utf8_lossy(raw);
    const std::string_view text = trim_white_space(line);
    if (text.empty()) return true;
    OrderedJson parsed;
    try {
      parsed = parse_strict_json(text);
    } catch (const ReplyDecodeError&) {
      return true;
    }
    if (!parsed.is_object()) return true;
    if (auto content = content_of(parsed); content && !content->empty())
      send(emit_, "ollama-token", OrderedJson{{"content", *content}});
    server_error = server_error_of(parsed);
    return !server_error && !is_done(parsed);
  }

  const std::atomic<bool>& stop_;
  const ChatEventSink& emit_;
  LineSplitter lines_;
};

}  // namespace

void stream_chat(const std::string& base_url, const std::string& model,
                 const std::vector<OllamaMessage>& messages, const std::atomic<bool>& stop,
                 const ChatEventSink& emit) {
  HttpRequest request;
  request.method = "POST";
  request.url = base_url + "/api/chat";
  request.json_body = chat_request_body(model, messages, /*stream=*/true).dump();
  request.stop = &stop;
  ChatReader reader(stop, emit);
  try {
    exchange(request, reader);
  } catch (const HttpError& e) {
    if (!reader.failure) fail(emit, e.what());
  }
  if (reader.failure) fail(emit, reader.failure->failure_text("Ollama responded with HTTP "));
  if (reader.server_error) fail(emit, *reader.server_error);
  if (reader.line_too_long()) fail(emit, model_line_too_long_text());
  send(emit, "ollama-done", OrderedJson::object());
}

}  // namespace kestrova::services
