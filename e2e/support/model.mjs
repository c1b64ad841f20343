// Replies scripted for the fake model server.

// A streamed chat reply of the model server, one line per token.
export function streamedReply(tokens, model = "qwen3:8b") {
  const line = (content, done) =>
    JSON.stringify({
      model,
      created_at: "2026-01-01T00:00:00Z",
      message: { role: "assistant", content },
      done,
    }) + "\n";
  return tokens.map((token) => line(token, false)).join("") + line("", true);
}
