// Replies scripted for the fake model server.

const tokenLine = (content, done, model) =>
  JSON.stringify({
    model,
    created_at: "2026-01-01T00:00:00Z",
    message: { role: "assistant", content },
    done,
  }) + "\n";

const tokenLines = (tokens, model) =>
  tokens.map((token) => tokenLine(token, false, model)).join("");

// A streamed chat reply of the model server, one line per token.
export function streamedReply(tokens, model = "qwen3:8b") {
  return tokenLines(tokens, model) + tokenLine("", true, model);
}

// A streamed chat reply that the model server breaks off after `tokens` with
// a line carrying its `error`, as it does when the model stops.
export function cutShortReply(tokens, error, model = "qwen3:8b") {
  return tokenLines(tokens, model) + JSON.stringify({ error }) + "\n";
}
