// Model downloads from the language-model server: POST /api/pull streams one
// JSON object per line with `status`, and for each layer of the model its
// `digest`, `total` and `completed`. A stream that the server cuts short
// carries a last line {"error": …}, and only a stream that reaches the
// status "success" brought the whole model.
import { shellFetch } from "./commands";
import { quotedExcerpt } from "./excerpt";
import type { ShellFetch } from "./shellFetch";

// The longest line of a model server's stream that is read: a progress line
// is a few hundred characters, and one that never ends must not fill memory.
export const MAX_MODEL_LINE_CHARS = 1 << 20;
export const MODEL_LINE_TOO_LONG =
  "The model server sent a line longer than 1 MB; its answer was not read further.";

// Splits text that arrives in pieces into whole lines; the unfinished end of
// a piece waits for the next one. Throws MODEL_LINE_TOO_LONG once that end
// grows past `maxChars`.
export function createLineSplitter(
  onLine: (line: string) => void,
  maxChars = MAX_MODEL_LINE_CHARS,
) {
  let buffer = "";
  return (piece: string) => {
    buffer += piece;
    const lines = buffer.split("\n");
    buffer = lines.pop() ?? "";
    for (const line of lines) {
      if (line.length > maxChars) throw new Error(MODEL_LINE_TOO_LONG);
      if (line.trim() !== "") onLine(line);
    }
    if (buffer.length > maxChars) throw new Error(MODEL_LINE_TOO_LONG);
  };
}

// The members of a pull line the page reads, when they have the right type.
export interface PullLine {
  status?: string;
  digest?: string;
  total?: number;
  completed?: number;
  error?: string; // the server's own text, cut to a bounded length
}

// The server's `error` member as text: a text as it stands, anything else
// written as JSON.
function errorOf(value: Record<string, unknown>): string | undefined {
  const { error } = value;
  if (error === undefined || error === null) return undefined;
  return quotedExcerpt(
    typeof error === "string" ? error : JSON.stringify(error),
  );
}

// What one line of the pull stream says; null for a line that is not a JSON object.
export function readPullLine(line: string): PullLine | null {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value))
    return null;
  const record = value as Record<string, unknown>;
  const read: PullLine = {};
  if (typeof record.status === "string") read.status = record.status;
  if (typeof record.digest === "string") read.digest = record.digest;
  if (typeof record.total === "number") read.total = record.total;
  if (typeof record.completed === "number") read.completed = record.completed;
  const error = errorOf(record);
  if (error !== undefined) read.error = error;
  return read;
}

// The whole percentage of a pull: the bytes completed over the bytes of
// every layer seen so far (a layer's first line tells its size before any
// `completed`). Layers come one after another, so a new one would pull the
// figure back; it never goes below what was already shown. Answers the
// percentage to show when a line moves it, else undefined.
export function createPullProgress() {
  const layers = new Map<string, { total: number; completed: number }>();
  let shown: number | undefined;
  return (line: PullLine): number | undefined => {
    if (line.total === undefined || line.total <= 0) return undefined;
    const layer = layers.get(line.digest ?? "") ?? { total: 0, completed: 0 };
    layer.total = line.total;
    if (line.completed !== undefined) layer.completed = line.completed;
    layers.set(line.digest ?? "", layer);
    let total = 0;
    let completed = 0;
    for (const each of layers.values()) {
      total += each.total;
      completed += Math.min(each.completed, each.total);
    }
    if (completed <= 0) return undefined;
    const percent = Math.round((completed / total) * 100);
    if (shown !== undefined && percent <= shown) return undefined;
    shown = percent;
    return percent;
  };
}

// A refused reply's body is read only this far and this long.
const MAX_FAILURE_BODY_CHARS = 64 * 1024;
const FAILURE_BODY_WAIT_MS = 1000;

async function failureBodyText(response: Response): Promise<string> {
  if (!response.body) return "";
  const reader = response.body.getReader();
  const timer = setTimeout(
    () => void reader.cancel().catch(() => undefined),
    FAILURE_BODY_WAIT_MS,
  );
  const decoder = new TextDecoder();
  let text = "";
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return text;
      text += decoder.decode(value, { stream: true });
      if (text.length > MAX_FAILURE_BODY_CHARS) {
        await reader.cancel();
        return "";
      }
    }
  } catch {
    return "";
  } finally {
    clearTimeout(timer);
  }
}

// `summary` ("Ollama responded with HTTP 500"), followed by ": " and the
// server's own error text when the refused reply's body carries one.
export async function refusedReplyText(
  summary: string,
  response: Response,
): Promise<string> {
  const read = readPullLine((await failureBodyText(response)).trim());
  return read?.error === undefined ? summary : `${summary}: ${read.error}`;
}

export const PULL_INCOMPLETE =
  "The model server ended the download without reporting success";

export interface PullCallbacks {
  onProgress?(percent: number): void;
  onSuccess?(): void; // the server's "success" line
}

// Pulls `model` and resolves when the stream has ended after the server's
// "success". Fails with "Ollama responded with HTTP <status>" (and the
// server's text) for a refused request, with the server's text for an error
// line, and with PULL_INCOMPLETE for a stream that ends without "success";
// transfer failures pass through.
export async function pullModel(
  baseUrl: string,
  model: string,
  callbacks: PullCallbacks = {},
  options: { signal?: AbortSignal; fetcher?: ShellFetch } = {},
): Promise<void> {
  const fetcher = options.fetcher ?? shellFetch;
  const response = await fetcher(`${baseUrl}/api/pull`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    // `model` is the documented field; servers of older versions read `name`.
    body: JSON.stringify({ model, name: model, stream: true }),
    signal: options.signal,
  });
  if (!response.ok || !response.body)
    throw new Error(
      await refusedReplyText(
        `Ollama responded with HTTP ${response.status}`,
        response,
      ),
    );
  const progress = createPullProgress();
  let succeeded = false;
  let serverError: string | undefined;
  const split = createLineSplitter((line) => {
    const read = readPullLine(line);
    if (!read || serverError !== undefined) return;
    if (read.error !== undefined) {
      serverError = read.error;
      return;
    }
    const percent = progress(read);
    if (percent !== undefined) callbacks.onProgress?.(percent);
    if (read.status === "success") {
      succeeded = true;
      callbacks.onSuccess?.();
    }
  });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    try {
      split(decoder.decode(value, { stream: true }));
    } catch (error) {
      await reader.cancel().catch(() => undefined);
      throw error;
    }
    if (serverError !== undefined) {
      await reader.cancel().catch(() => undefined);
      throw new Error(serverError);
    }
  }
  if (!succeeded) throw new Error(PULL_INCOMPLETE);
}
