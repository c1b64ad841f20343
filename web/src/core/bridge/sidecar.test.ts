import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShellFetch, ShellFetchInit } from "./shellFetch";
import {
  extractFields,
  ocrProgress,
  sidecarHealth,
  sidecarHealthy,
  vectorDelete,
  vectorSearch,
  vectorStore,
  type VectorSearchRequest,
  type VectorStoreRequest,
} from "./sidecar";
import { appStore } from "../stores/appStore";

interface Sent {
  url: string;
  init?: ShellFetchInit;
}

function replying(reply: () => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const fetcher: ShellFetch = async (url, init) => {
    sent.push({ url, init });
    return reply();
  };
  const bodyOf = (i = 0) => JSON.parse(sent[i].init!.body!);
  return { fetcher, sent, bodyOf };
}

afterEach(() => vi.useRealTimers());

describe("sidecarHealth", () => {
  it.each([
    {
      name: "ready for everything",
      body: '{"status":"ok","ocr_ready":true,"cjk_pdf_ready":true}',
      want: { ok: true, ocrReady: true, cjkPdfReady: true },
    },
    {
      name: "poppler without the CJK CMaps",
      body: '{"status":"ok","ocr_ready":true,"cjk_pdf_ready":false}',
      want: { ok: true, ocrReady: true, cjkPdfReady: false },
    },
    {
      name: "a reply that does not say",
      body: '{"status":"ok"}',
      want: { ok: true, ocrReady: false, cjkPdfReady: true },
    },
  ])("$name", async ({ body, want }) => {
    const { fetcher } = replying(() => new Response(body));
    expect(await sidecarHealth(8765, fetcher)).toEqual(want);
  });
});

describe("sidecarHealthy", () => {
  it.each([
    {
      name: "an OK reply",
      reply: () => new Response('{"ocr_ready":true}'),
      want: true,
    },
    {
      name: "a failing status",
      reply: () => new Response("", { status: 503 }),
      want: false,
    },
    {
      name: "a refused connection",
      reply: () => Promise.reject(new TypeError("Failed to fetch")),
      want: false,
    },
  ])("$name", async ({ reply, want }) => {
    const { fetcher, sent } = replying(reply);
    expect(await sidecarHealthy(8765, fetcher)).toBe(want);
    expect(sent[0].url).toBe("http://127.0.0.1:8765/health");
    expect(sent[0].init?.timeoutMs).toBe(3000);
  });

  it("counts a reply slower than three seconds as down", async () => {
    vi.useFakeTimers();
    const fetcher: ShellFetch = (_url, init) =>
      new Promise((resolve, reject) => {
        init?.signal?.addEventListener("abort", () =>
          reject(new DOMException("aborted", "AbortError")),
        );
        setTimeout(() => resolve(new Response("ok")), 3500);
      });
    const probe = sidecarHealthy(8765, fetcher);
    await vi.advanceTimersByTimeAsync(3000);
    expect(await probe).toBe(false);
  });
});

describe("vector requests", () => {
  appStore.getState().setOllamaBaseUrl("http://127.0.0.1:11434");
  const search: VectorSearchRequest = {
    sidecarPort: 8765,
    query: "passport",
    dbPath: "/docs/.vectors",
    model: "bge-m3",
    topK: 8,
  };

  it.each([
    {
      name: "a list and an id",
      filter: { archiveIds: ["a1", "a2"], archiveId: "a9" },
      want: { archive_ids: ["a1", "a2"] },
    },
    {
      name: "an empty list and an id",
      filter: { archiveIds: [], archiveId: "a9" },
      want: { archive_id: "a9" },
    },
    { name: "no filter", filter: {}, want: {} },
  ])("search with $name", async ({ filter, want }) => {
    const { fetcher, sent, bodyOf } = replying(() => new Response("[]"));
    await vectorSearch({ ...search, ...filter }, fetcher);
    expect(sent[0].url).toBe("http://127.0.0.1:8765/vector/search");
    expect(bodyOf()).toEqual({
      query: "passport",
      db_path: "/docs/.vectors",
      model: "bge-m3",
      top_k: 8,
      ollama_url: "http://127.0.0.1:11434",
      ...want,
    });
  });

  const store: VectorStoreRequest = {
    sidecarPort: 8765,
    documentId: "d1",
    archiveId: "a1",
    filename: "p.pdf",
    archiveName: "Acme",
    text: "hello",
    dbPath: "/docs/.vectors",
    model: "bge-m3",
  };

  it.each([
    {
      name: "empty extras",
      extras: { pageOffsets: [], metaText: "" },
      want: {},
    },
    {
      name: "extras",
      extras: { pageOffsets: [0, 120], metaText: "Passport" },
      want: { page_offsets: [0, 120], meta_text: "Passport" },
    },
  ])("store sends $name only when present", async ({ extras, want }) => {
    const { fetcher, bodyOf } = replying(() => new Response(""));
    await vectorStore({ ...store, ...extras }, fetcher);
    expect(bodyOf()).toEqual({
      document_id: "d1",
      archive_id: "a1",
      filename: "p.pdf",
      archive_name: "Acme",
      text: "hello",
      db_path: "/docs/.vectors",
      model: "bge-m3",
      ollama_url: "http://127.0.0.1:11434",
      ...want,
    });
  });

  it.each([
    {
      name: "store",
      run: (f: ShellFetch) => vectorStore(store, f),
      text: "vector/store 500",
    },
    {
      name: "search",
      run: (f: ShellFetch) => vectorSearch(search, f),
      text: "vector/search 500",
    },
    {
      name: "extract",
      run: (f: ShellFetch) => extractFields("t", 8765, "qwen3:8b", f),
      text: "Extraction failed: 500",
    },
  ])("$name fails with its status", async ({ run, text }) => {
    const { fetcher } = replying(() => new Response("", { status: 500 }));
    await expect(run(fetcher)).rejects.toThrow(text);
  });

  it("delete never fails", async () => {
    const { fetcher, bodyOf } = replying(() =>
      Promise.reject(new TypeError("Failed to fetch")),
    );
    await expect(
      vectorDelete(8765, "d1", "/docs/.vectors", fetcher),
    ).resolves.toBeUndefined();
    expect(bodyOf()).toEqual({ document_id: "d1", db_path: "/docs/.vectors" });
  });
});

describe("ocrProgress", () => {
  it.each([
    {
      name: "pages known",
      reply: () => new Response('{"page":3,"total":10}'),
      want: { page: 3, total: 10 },
    },
    {
      name: "no total yet",
      reply: () => new Response('{"page":0,"total":0}'),
      want: null,
    },
    {
      name: "a failing status",
      reply: () => new Response("", { status: 404 }),
      want: null,
    },
    { name: "a broken body", reply: () => new Response("{"), want: null },
    {
      name: "no sidecar",
      reply: () => Promise.reject(new TypeError("Failed to fetch")),
      want: null,
    },
  ])("$name", async ({ reply, want }) => {
    const { fetcher, sent } = replying(reply);
    expect(await ocrProgress(8765, "job-1", fetcher)).toEqual(want);
    expect(sent[0].url).toBe("http://127.0.0.1:8765/ocr/progress/job-1");
  });
});
