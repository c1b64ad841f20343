import { describe, expect, it } from "vitest";
import {
  PULL_INCOMPLETE,
  MODEL_LINE_TOO_LONG,
  createLineSplitter,
  createPullProgress,
  pullModel,
  readPullLine,
} from "./ollama";
import type { ShellFetch } from "./shellFetch";

describe("readPullLine", () => {
  it.each([
    {
      line: '{"status":"pulling manifest"}',
      want: { status: "pulling manifest" },
    },
    {
      line: '{"status":"pulling 3a1b","digest":"sha256:3a1b","total":1024}',
      want: { status: "pulling 3a1b", digest: "sha256:3a1b", total: 1024 },
    },
    {
      line: '{"total":1024,"completed":512}',
      want: { total: 1024, completed: 512 },
    },
    {
      line: '{"status":7,"total":"10","completed":null}',
      want: {},
    },
    {
      line: '{"error":"pull model manifest: file does not exist"}',
      want: { error: "pull model manifest: file does not exist" },
    },
    { line: '{"error":{"code":7}}', want: { error: '{"code":7}' } },
    { line: '{"error":null}', want: {} },
    { line: "not json", want: null },
    { line: "42", want: null },
    { line: "[1]", want: null },
  ])("$line", ({ line, want }) => {
    expect(readPullLine(line)).toEqual(want);
  });
});

describe("createPullProgress", () => {
  const layer = (digest: string, total: number, completed?: number) => ({
    digest,
    total,
    ...(completed === undefined ? {} : { completed }),
  });
  it.each([
    {
      name: "one layer; completed 0 and lines without a size change nothing",
      lines: [
        { status: "pulling manifest" },
        layer("a", 1024),
        layer("a", 1024, 0),
        layer("a", 1024, 512),
        { status: "verifying sha256 digest" },
        layer("a", 1024, 1024),
      ],
      want: [undefined, undefined, undefined, 50, undefined, 100],
    },
    {
      name: "lines without a digest count as one layer",
      lines: [
        { total: 3, completed: 1 },
        { total: 3, completed: 2 },
      ],
      want: [33, 67],
    },
    {
      name: "two layers announced before their progress are summed",
      lines: [
        layer("a", 300),
        layer("b", 100),
        layer("a", 300, 300),
        layer("b", 100, 50),
        layer("b", 100, 100),
      ],
      want: [undefined, undefined, 75, 88, 100],
    },
    {
      name: "a later, larger layer does not pull the figure back",
      lines: [
        layer("a", 100, 100),
        layer("b", 300),
        layer("b", 300, 150),
        layer("b", 300, 300),
      ],
      want: [100, undefined, undefined, undefined],
    },
    {
      name: "a small later layer after a large one",
      lines: [
        layer("a", 1000, 100),
        layer("a", 1000, 1000),
        layer("b", 10),
        layer("b", 10, 10),
      ],
      want: [10, 100, undefined, undefined],
    },
  ])("$name", ({ lines, want }) => {
    const progress = createPullProgress();
    expect(lines.map((line) => progress(line))).toEqual(want);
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

  it.each([
    { name: "a long line in one piece", pieces: ["ok\n123456789\nafter\n"] },
    { name: "a line that never ends", pieces: ["ok\n1234", "5678", "9"] },
  ])("stops at $name past the bound", ({ pieces }) => {
    const lines: string[] = [];
    const split = createLineSplitter((l) => lines.push(l), 8);
    expect(() => pieces.forEach(split)).toThrow(MODEL_LINE_TOO_LONG);
    expect(lines).toEqual(["ok"]);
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
      body: '{"model":"qwen3:8b","name":"qwen3:8b","stream":true}',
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

  it("fails on a progress line that never ends", async () => {
    const endless = Array.from({ length: 40 }, () => "x".repeat(64 * 1024));
    const progress: number[] = [];
    await expect(
      pullModel(
        "http://x",
        "m",
        { onProgress: (p) => progress.push(p) },
        {
          fetcher: streamOf([
            '{"status":"pulling 1","total":10,"completed":5}\n',
            ...endless,
          ]),
        },
      ),
    ).rejects.toThrow(MODEL_LINE_TOO_LONG);
    expect(progress).toEqual([50]);
  });

  it("does not read a last line without a line feed", async () => {
    let succeeded = 0;
    await expect(
      pullModel(
        "http://x",
        "m",
        { onSuccess: () => (succeeded += 1) },
        {
          fetcher: streamOf(['{"status":"success"}']),
        },
      ),
    ).rejects.toThrow(PULL_INCOMPLETE);
    expect(succeeded).toBe(0);
  });

  it.each([
    {
      name: "an error line cuts the download short",
      chunks: [
        '{"status":"pulling manifest"}\n{"digest":"a","total":100,"completed":40}\n',
        '{"error":"write /models/blobs/sha256-a: no space left on device"}\n',
        '{"status":"success"}\n',
      ],
      status: 200,
      want: "write /models/blobs/sha256-a: no space left on device",
      wantProgress: [40],
    },
    {
      name: "a stream that ends without success",
      chunks: ['{"digest":"a","total":100,"completed":100}\n'],
      status: 200,
      want: PULL_INCOMPLETE,
      wantProgress: [100],
    },
    {
      name: "a refused pull keeps the server's text",
      chunks: ['{"error":"model requires more system memory (10.2 GiB)"}'],
      status: 500,
      want: "Ollama responded with HTTP 500: model requires more system memory (10.2 GiB)",
      wantProgress: [],
    },
    {
      name: "a refused pull whose body is not the server's JSON",
      chunks: ["<html>bad gateway</html>"],
      status: 502,
      want: "Ollama responded with HTTP 502",
      wantProgress: [],
    },
  ])("fails after $name", async ({ chunks, status, want, wantProgress }) => {
    const progress: number[] = [];
    let succeeded = 0;
    const pulled = pullModel(
      "http://x",
      "qwen3:14b",
      {
        onProgress: (p) => progress.push(p),
        onSuccess: () => (succeeded += 1),
      },
      { fetcher: streamOf(chunks, status) },
    );
    await expect(pulled).rejects.toThrow(new Error(want));
    expect(progress).toEqual(wantProgress);
    expect(succeeded).toBe(0);
  });

  it("rises over two layers without falling back", async () => {
    const layer = (digest: string, total: number, completed?: number) =>
      `${JSON.stringify({ status: `pulling ${digest}`, digest, total, completed })}\n`;
    const progress: number[] = [];
    await pullModel(
      "http://x",
      "qwen3:8b",
      { onProgress: (p) => progress.push(p) },
      {
        fetcher: streamOf([
          '{"status":"pulling manifest"}\n',
          layer("a", 4000),
          layer("a", 4000, 400),
          layer("a", 4000, 4000),
          layer("b", 40),
          layer("b", 40, 4),
          layer("b", 40, 40),
          '{"status":"success"}\n',
        ]),
      },
    );
    expect(progress).toEqual([10, 100]);
  });
});
