// Model downloads from the language-model server: POST /api/pull streams one
// JSON object per line with `status`, `total` and `completed`.
import { shellFetch } from "./commands";
import type { ShellFetch } from "./shellFetch";

// Splits text that arrives in pieces into whole lines; the unfinished end of
// a piece waits for the next one.
export function createLineSplitter(onLine: (line: string) => void) {
  let buffer = "";
  return (piece: string) => {
    buffer += piece;
    const lines = buffer.split("\n");
    buffer = lines.pop() ?? "";
    for (const line of lines) if (line.trim() !== "") onLine(line);
  };
}

export interface PullLine {
  progress?: number; // whole percent, when the line tells
  success: boolean;
}

// What one line of the pull stream says; null for a line that is not JSON.
export function readPullLine(line: string): PullLine | null {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { total, completed, status } = value as Record<string, unknown>;
  const result: PullLine = { success: status === "success" };
  if (
    typeof total === "number" &&
    typeof completed === "number" &&
    total !== 0 &&
    completed !== 0
  )
    result.progress = Math.round((completed / total) * 100);
  return result;
}

export interface PullCallbacks {
  onProgress?(percent: number): void;
  onSuccess?(): void; // the server's "success" line
}

// Pulls `model` and resolves when the stream ends. Fails with "Ollama responded
// with HTTP <status>" for a refused request; transfer failures pass through.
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
    body: JSON.stringify({ name: model, stream: true }),
    signal: options.signal,
  });
  if (!response.ok || !response.body)
    throw new Error(`Ollama responded with HTTP ${response.status}`);
  const split = createLineSplitter((line) => {
    const read = readPullLine(line);
    if (!read) return;
    if (read.progress !== undefined) callbacks.onProgress?.(read.progress);
    if (read.success) callbacks.onSuccess?.();
  });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    split(decoder.decode(value, { stream: true }));
  }
}
