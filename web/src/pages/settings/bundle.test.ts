import { describe, expect, it } from "vitest";
import type { ProcessingJob } from "../../core/bridge/types";
import {
  buildDiagnosticBundle,
  configuredKeys,
  endpointOf,
  errorKind,
  fingerprint,
  redactedComponents,
  storagePart,
  type BundleContext,
  type BundleSources,
} from "./bundle";
import { checkingRows } from "./healthRows";
import { perfRows } from "./perfTable";

describe("fingerprint", () => {
  it.each([
    { text: "a", want: "e40c292c" },
    { text: "中", want: "28619638" },
    { text: "", want: null },
  ])("$text", ({ text, want }) => {
    expect(fingerprint(text)).toBe(want);
  });
});

describe("endpointOf", () => {
  it.each([
    {
      url: "http://192.168.1.20:11434",
      want: { protocol: "http", host: "[redacted-host]", port: "11434" },
    },
    {
      url: "https://gpu.home.lan/",
      want: { protocol: "https", host: "[redacted-host]", port: null },
    },
    {
      url: "http://127.0.0.1:5000",
      want: { protocol: "http", host: "127.0.0.1", port: "5000" },
    },
    {
      url: "http://localhost:11434",
      want: { protocol: "http", host: "localhost", port: "11434" },
    },
    { url: "not a url", want: { invalid: true } },
  ])("$url", ({ url, want }) => {
    expect(endpointOf(url)).toEqual(want);
  });
});

describe("errorKind", () => {
  it.each([
    {
      name: "a path with a colon glued on",
      error: "open /Users/ana/scan.pdf: permission denied",
      want: "open [path] permission denied",
    },
    {
      name: "a quoted path with blanks",
      error: 'cannot read "/Users/ana/Tax return.pdf" now',
      want: 'cannot read "[path]" now',
    },
    {
      name: "a bracketed drive-letter path",
      error: "failed (C:\\Users\\Ana Maria\\x.pdf) twice",
      want: "failed ([path]) twice",
    },
    {
      name: "a bare drive-letter path",
      error: "missing D:/scans/a.png",
      want: "missing [path]",
    },
    {
      name: "a URL's host",
      error: "error sending request for url http://10.0.0.5:11434/api/chat",
      want: "error sending request for url http:[path]",
    },
  ])("$name", ({ error, want }) => {
    expect(errorKind(error)).toBe(want);
  });

  it("keeps the first 120 characters of the scrubbed text", () => {
    const kind = errorKind(
      `${"x".repeat(110)} "/home/a b/c d e f g h.pdf" and more`,
    );
    expect(kind).toHaveLength(120);
    expect(kind).not.toContain("/home");
  });
});

describe("parts of the bundle", () => {
  it("lists no secret-like setting", () => {
    expect(
      configuredKeys({
        theme: "dark",
        db_key_remembered: "true",
        api_token: "x",
        Email_Address: "a@b",
        user_password: "p",
        client_secret: "s",
        language: "en",
      }),
    ).toEqual(["language", "theme"]);
  });

  it.each([
    { root: "", want: { configured: false } },
    {
      root: "/Users/ana/Kestrova",
      want: {
        configured: true,
        depth: 3,
        fingerprint: fingerprint("/Users/ana/Kestrova"),
      },
    },
    {
      root: "C:\\Docs\\\\Lib\\",
      want: {
        configured: true,
        depth: 3,
        fingerprint: fingerprint("C:\\Docs\\\\Lib\\"),
      },
    },
  ])("storage of $root", ({ root, want }) => {
    expect(storagePart(root)).toEqual(want);
  });

  it("hides component paths and scrubs their messages", () => {
    expect(
      redactedComponents({
        status: "fail",
        components: [
          {
            id: "sidecar",
            path: "/home/ana/app/kestrova-sidecar",
            message: "size differs at /home/ana/app/x",
          },
          { id: "ollama", path: null, message: null },
        ],
      }),
    ).toEqual({
      status: "fail",
      components: [
        { id: "sidecar", path: "[path]", message: "size differs at [path]" },
        { id: "ollama", path: null, message: null },
      ],
    });
  });
});

const job = (overrides: Partial<ProcessingJob>): ProcessingJob => ({
  id: "job-1",
  documentId: "doc-1",
  archiveId: null,
  jobType: "ocr",
  status: "failed",
  stage: "ocr",
  progress: 0.5,
  attempts: 2,
  maxAttempts: 3,
  error: null,
  payload: { path: "/secret" },
  result: null,
  lockedAt: null,
  startedAt: null,
  finishedAt: null,
  createdAt: "2026-01-01T00:00:00+00:00",
  updatedAt: "2026-01-01T00:01:00+00:00",
  ...overrides,
});

const context: BundleContext = {
  now: new Date("2026-02-03T04:05:06Z"),
  userAgent: "UA",
  language: "fr",
  timezone: "Europe/Paris",
  health: { ...checkingRows, ollama: "ok" },
  performance: perfRows({ exactSearch: [100, 200, 300] }),
  storageRoot: "/home/ana/Library",
};

describe("buildDiagnosticBundle", () => {
  it("writes its parts in order, redacted", async () => {
    const sources: BundleSources = {
      runtime: async () => ({
        sidecarPort: 8765,
        ollamaUrl: "http://192.168.0.9:11434/",
        bundledOllamaUrl: "http://127.0.0.1:41000",
      }),
      componentReport: async () => ({ status: "ok", components: [] }),
      settings: async () => ({
        language: "fr",
        theme: "dark",
        reminder_advance_days: "[90,30]",
        ollama_mode: "custom",
        ollama_custom_url: "http://192.168.0.9:11434",
        db_key_remembered: "true",
        storage_root: "/home/ana/Library",
      }),
      recentJobs: async () => [
        job({}),
        job({
          id: "job-2",
          error: 'OCR failed for "/home/ana/Tax return.pdf"',
        }),
      ],
      recentActivity: async () => [
        {
          id: "a",
          archiveId: "x",
          documentId: null,
          kind: "backup_created",
          detail: { count: 3 },
          userId: null,
          createdAt: "t",
          archiveName: "Ana",
        },
      ],
    };
    const text = await buildDiagnosticBundle(context, sources);
    const bundle = JSON.parse(text);
    expect(text.split("\n")[1]).toBe(
      '  "generatedAt": "2026-02-03T04:05:06.000Z",',
    );
    expect(Object.keys(bundle)).toEqual([
      "generatedAt",
      "app",
      "runtime",
      "health",
      "performance",
      "storage",
      "settings",
      "components",
      "recentJobs",
      "recentActivity",
      "privacy",
    ]);
    expect(bundle.runtime).toEqual({
      sidecarPort: 8765,
      ollama: { protocol: "http", host: "[redacted-host]", port: "11434" },
      bundledOllama: { protocol: "http", host: "127.0.0.1", port: "41000" },
      usingCustomOllama: true,
    });
    expect(bundle.settings.configuredKeys).toEqual([
      "language",
      "ollama_custom_url",
      "ollama_mode",
      "reminder_advance_days",
      "storage_root",
      "theme",
    ]);
    expect(bundle.settings.customOllamaEndpoint.host).toBe("[redacted-host]");
    expect(bundle.recentJobs[0]).not.toHaveProperty("errorKind");
    expect(bundle.recentJobs[1]).toMatchObject({
      id: fingerprint("job-2"),
      hasError: true,
      errorKind: 'OCR failed for "[path]"',
    });
    expect(bundle.recentActivity).toEqual([
      { kind: "backup_created", createdAt: "t" },
    ]);
    expect(bundle.performance[2]).toMatchObject({
      metric: "exactSearch",
      median: 200,
      p95: 300,
    });
    expect(text).not.toContain("/home/ana");
    expect(text).not.toContain("192.168");
  });

  it("replaces the parts that cannot be read", async () => {
    const refuse = () => Promise.reject("database is locked");
    const bundle = JSON.parse(
      await buildDiagnosticBundle(context, {
        runtime: refuse,
        componentReport: refuse,
        settings: refuse,
        recentJobs: refuse,
        recentActivity: refuse,
      }),
    );
    expect(bundle.runtime).toEqual({ error: "database is locked" });
    expect(bundle.components).toEqual({ error: "database is locked" });
    expect(bundle.settings.configuredKeys).toEqual([]);
    expect(bundle.recentJobs).toEqual([]);
    expect(bundle.recentActivity).toEqual([]);
  });
});
