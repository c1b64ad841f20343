import { describe, expect, it } from "vitest";
import { createLineSplitter, pullModel, readPullLine } from "./ollama";
import type { ShellFetch } from "./shellFetch";

describe("readPullLine", () => {
  it.each([
    { line: '{"status":"pulling manifest"}', want: { success: false } },
    {
      line: '{"status":"downloading","total":1024,"completed":512}',
      want: { success: false, progress: 50 },
    },
    { line: '{"total":1024,"completed":0}', want: { success: false } },
    { line: '{"total":0,"completed":10}', want: { success: false } },
    {
      line: '{"total":3,"completed":2}',
      want: { success: false, progress: 67 },
    },
    { line: '{"status":"success"}', want: { success: true } },
    { line: "not json", want: null },
    { line: "42", want: null },
  ])("$line", ({ line, want }) => {
    expect(readPullLine(line)).toEqual(want);
  });
});

describe("createLineSplitter", () => {
  it("gives the same lines whether the text comes whole or in pieces", () => {
    const text = '{"a":1}\n\n{"b":2}\n  \n{"c":3}\nunfinished';
    const whole: string[] = [];
    createLineSplitter((l) => whole.push(l))(text);
    const pieces: string[] = [];
    const split = createLineSplitter((l) => pieces.push(l));
    for (const ch of text) split(ch);
    expect(whole).toEqual(['{"a":1}', '{"b":2}', '{"c":3}']);
    expect(pieces).toEqual(whole);
  });
});

const requests: { url: string; method?: string; body?: string }[] = [];

function streamOf(chunks: string[], status = 200): ShellFetch {
  return async (url, init) => {
    requests.push({ url, method: init?.method, body: init?.body });
    const bytes = new TextEncoder();
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(bytes.encode(chunk));
        controller.close();
      },
    });
    return new Response(body, { status });
  };
}

describe("pullModel", () => {
  it("reports progress across split lines and the success line", async () => {
    const progress: number[] = [];
    let succeeded = 0;
    await pullModel(
      "http://127.0.0.1:11434",
      "qwen3:8b",
      {
        onProgress: (p) => progress.push(p),
        onSuccess: () => (succeeded += 1),
      },
      {
        fetcher: streamOf([
          '{"total":100,"comp',
          'leted":25}\n{"total":100,"completed":100}\n{"sta',
          'tus":"success"}\n',
        ]),
      },
    );
    expect(progress).toEqual([25, 100]);
    expect(succeeded).toBe(1);
    expect(requests.at(-1)).toEqual({
      url: "http://127.0.0.1:11434/api/pull",
      method: "POST",
      body: '{"name":"qwen3:8b","stream":true}',
    });
  });

  it("fails with the status of a refused pull", async () => {
    await expect(
      pullModel(
        "http://127.0.0.1:11434",
        "nope",
        {},
        { fetcher: streamOf([], 404) },
      ),
    ).rejects.toThrow("Ollama responded with HTTP 404");
  });

  it("does not read a last line without a line feed", async () => {
    let succeeded = 0;
    await pullModel(
      "http://x",
      "m",
      { onSuccess: () => (succeeded += 1) },
      {
        fetcher: streamOf(['{"status":"success"}']),
      },
    );
    expect(succeeded).toBe(0);
  });
});
