import { describe, expect, it } from "vitest";
import { runHealthChecks, type HealthChecks } from "./healthRows";

const working: HealthChecks = {
  models: async () => ["qwen3:8b:latest", "bge-m3"],
  sidecar: async () => ({ ok: true, ocrReady: true, cjkPdfReady: true }),
  validateStorage: async () => true,
  componentReport: async () => ({
    status: "ok",
    manifestFound: true,
    target: "linux-x86_64",
    components: [],
  }),
};

describe("runHealthChecks", () => {
  it("all working", async () => {
    expect(await runHealthChecks("/lib", working)).toEqual({
      rows: {
        ollama: "ok",
        chatModel: "ok",
        embedModel: "ok",
        sidecar: "ok",
        storage: "ok",
        bundle: "ok",
      },
      modelCount: 2,
      ocrReady: true,
      cjkPdfReady: true,
      bundleDetail: { text: "linux-x86_64" },
    });
  });

  it("a server down fails the model rows whatever is installed", async () => {
    const report = await runHealthChecks("/lib", {
      ...working,
      models: () => Promise.reject("connection refused"),
    });
    expect(report.rows).toMatchObject({
      ollama: "fail",
      chatModel: "fail",
      embedModel: "fail",
    });
    expect(report.rows.sidecar).toBe("ok");
  });

  it.each([
    {
      name: "only other models",
      models: ["llama3"],
      chat: "warn",
      embed: "warn",
    },
    {
      name: "only the embedding model",
      models: ["bge-m3:latest"],
      chat: "warn",
      embed: "ok",
    },
  ])("$name", async ({ models, chat, embed }) => {
    const report = await runHealthChecks("/lib", {
      ...working,
      models: async () => models,
    });
    expect(report.rows).toMatchObject({
      ollama: "ok",
      chatModel: chat,
      embedModel: embed,
    });
  });

  it.each([
    { name: "no root", root: "", validate: async () => true, want: "warn" },
    {
      name: "unreachable",
      root: "/gone",
      validate: async () => false,
      want: "fail",
    },
    {
      name: "a failed check",
      root: "/x",
      validate: () => Promise.reject("io"),
      want: "fail",
    },
  ])("storage: $name", async ({ root, validate, want }) => {
    const report = await runHealthChecks(root, {
      ...working,
      validateStorage: validate,
    });
    expect(report.rows.storage).toBe(want);
  });

  it.each([
    {
      name: "a sidecar starting up",
      sidecar: { ok: true, ocrReady: false, cjkPdfReady: true },
      row: "ok",
      ready: false,
      cjk: true,
    },
    {
      name: "a sidecar whose poppler lacks the CJK CMaps",
      sidecar: { ok: true, ocrReady: true, cjkPdfReady: false },
      row: "warn",
      ready: true,
      cjk: false,
    },
    {
      name: "a sidecar down",
      sidecar: { ok: false, ocrReady: false, cjkPdfReady: true },
      row: "fail",
      ready: false,
      cjk: true,
    },
  ])("$name", async ({ sidecar, row, ready, cjk }) => {
    const report = await runHealthChecks("/lib", {
      ...working,
      sidecar: async () => sidecar,
    });
    expect(report.rows.sidecar).toBe(row);
    expect(report.ocrReady).toBe(ready);
    expect(report.cjkPdfReady).toBe(cjk);
  });

  it.each([
    {
      name: "failed components",
      report: {
        status: "fail",
        manifestFound: true,
        components: [{ status: "fail" }, { status: "ok" }, { status: "fail" }],
      },
      row: "fail",
      detail: { key: "settings.diag_bundle_failed", count: 2 },
    },
    {
      name: "no manifest",
      report: { status: "warn", manifestFound: false, components: [] },
      row: "warn",
      detail: { key: "settings.diag_manifest_missing" },
    },
  ])("bundle: $name", async ({ report, row, detail }) => {
    const result = await runHealthChecks("/lib", {
      ...working,
      componentReport: async () => report,
    });
    expect(result.rows.bundle).toBe(row);
    expect(result.bundleDetail).toEqual(detail);
  });

  it("an unreachable report fails the bundle row", async () => {
    const result = await runHealthChecks("/lib", {
      ...working,
      componentReport: () => Promise.reject("x"),
    });
    expect(result.rows.bundle).toBe("fail");
    expect(result.bundleDetail).toEqual({ key: "settings.diag_unreachable" });
  });

  it("asks every service at once and answers when the last one has", async () => {
    const started: string[] = [];
    const answers: (() => void)[] = [];
    const held =
      <T>(name: string, value: T) =>
      () =>
        new Promise<T>((resolve) => {
          started.push(name);
          answers.push(() => resolve(value));
        });
    let settled = false;
    const run = runHealthChecks("/lib", {
      models: held("models", ["bge-m3"]),
      sidecar: held("sidecar", { ok: true, ocrReady: true, cjkPdfReady: true }),
      validateStorage: held("storage", true),
      componentReport: held("report", { status: "ok", manifestFound: false }),
    }).then((report) => {
      settled = true;
      return report;
    });
    await Promise.resolve();
    expect(started.sort()).toEqual(["models", "report", "sidecar", "storage"]);
    for (const answer of answers.slice(0, -1)) answer();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    answers[answers.length - 1]!();
    expect((await run).rows).toMatchObject({
      ollama: "ok",
      sidecar: "ok",
      storage: "ok",
    });
  });
});
