import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import {
  createModelManager,
  englishDownloadTexts,
  hasCatalogueModel,
  modelNamesMatch,
  selectedOllamaUrl,
} from "./models";
import { pullModel } from "../bridge/ollama";
import { createAiStore } from "../stores/aiStore";
import { createAppStore } from "../stores/appStore";
import { fakeServices, json, type FakeRoute } from "../testing/fakeFetch";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";

describe("modelNamesMatch", () => {
  it.each([
    { names: ["qwen3:8b:latest"], name: "qwen3:8b", want: true },
    { names: ["bge-m3:latest"], name: "bge-m3", want: true },
    { names: ["bge-m3"], name: "bge-m3:latest", want: true },
    { names: ["qwen3:8b"], name: "qwen3:14b", want: false },
    { names: ["qwen3:8b-latest"], name: "qwen3:8b", want: false },
    { names: [], name: "qwen3:8b", want: false },
  ])("$names against $name", ({ names, name, want }) => {
    expect(modelNamesMatch(names, name)).toBe(want);
  });
});

describe("hasCatalogueModel", () => {
  it.each<{ name: string; answer: FakeAnswer; want: boolean }>([
    {
      name: "a catalogue model",
      answer: { value: ["bge-m3", "qwen3:14b:latest"] },
      want: true,
    },
    {
      name: "only the embedding model",
      answer: { value: ["bge-m3"] },
      want: false,
    },
    { name: "another model", answer: { value: ["llama3:8b"] }, want: false },
    { name: "no server", answer: { error: "connection refused" }, want: false },
  ])("$name", async ({ answer, want }) => {
    const api = createCommandGroups(
      fakeProgram({ check_ollama: answer }).invoke,
    );
    expect(await hasCatalogueModel(api)).toBe(want);
  });
});

// A pull stream delivered in the pieces given.
function streamed(pieces: string[], status = 200): Response {
  const encoder = new TextEncoder();
  return new Response(
    new ReadableStream({
      start(controller) {
        for (const piece of pieces) controller.enqueue(encoder.encode(piece));
        controller.close();
      },
    }),
    { status },
  );
}

function setUp(
  answers: Record<string, FakeAnswer> = {},
  routes: Record<string, FakeRoute> = {},
) {
  const program = fakeProgram({
    update_setting: { value: null },
    check_ollama: { value: ["qwen3:8b"] },
    ...answers,
  });
  const services = fakeServices(routes);
  const app = createAppStore();
  const ai = createAiStore();
  const logged: string[] = [];
  const manager = createModelManager({
    api: createCommandGroups(program.invoke),
    app,
    ai,
    fetch: services.fetch,
    pull: (base, model, callbacks, signal) =>
      pullModel(base, model, callbacks, { signal, fetcher: services.fetch }),
    texts: englishDownloadTexts,
    log: (...parts) => void logged.push(parts.map(String).join(" ")),
  });
  return { program, services, app, ai, logged, manager };
}

const line = (value: unknown) => `${JSON.stringify(value)}\n`;

describe("model downloads", () => {
  it("reports progress of lines split across pieces and marks the model done once", async () => {
    const whole =
      line({ status: "pulling manifest" }) +
      line({ status: "pulling", total: 1024, completed: 0 }) +
      line({ status: "pulling", total: 1024, completed: 512 }) +
      line({ status: "success" });
    const seen: (number | undefined)[] = [];
    const s = setUp(
      {},
      {
        "POST /api/pull": () =>
          streamed([whole.slice(0, 50), whole.slice(50, 97), whole.slice(97)]),
      },
    );
    s.manager.subscribe((state) =>
      seen.push(state.dlStates["qwen3:14b"].progress),
    );
    await s.manager.getState().handleDownload("qwen3:14b");
    expect(seen).toContain(50);
    expect(s.manager.getState().dlStates["qwen3:14b"]).toEqual({
      phase: "done",
    });
    expect(s.manager.getState().downloaded).toEqual(["qwen3:14b"]);
    expect(s.services.requests[0]).toEqual({
      method: "POST",
      path: "/api/pull",
      body: { model: "qwen3:14b", name: "qwen3:14b", stream: true },
    });
  });

  it.each<{ name: string; route: FakeRoute | undefined; want: string }>([
    {
      name: "an unreachable server",
      route: undefined,
      want: "Couldn't reach the AI engine. Make sure Ollama is running, then try again.",
    },
    {
      name: "a refused pull",
      route: () => json({ error: "not found" }, 404),
      want: "Download failed: Ollama responded with HTTP 404: not found",
    },
    {
      name: "a pull that ends in an error line",
      route: () =>
        streamed([
          line({ status: "pulling manifest" }),
          line({ digest: "a", total: 1024, completed: 512 }),
          line({ error: "max retries exceeded: unexpected EOF" }),
        ]),
      want: "Download failed: max retries exceeded: unexpected EOF",
    },
    {
      name: "a pull that ends without success",
      route: () =>
        streamed([line({ digest: "a", total: 1024, completed: 1024 })]),
      want: "Download failed: The model server ended the download without reporting success",
    },
  ])("ends in error after $name", async ({ route, want }) => {
    const s = setUp({}, route ? { "POST /api/pull": route } : {});
    await s.manager.getState().handleDownload("bge-m3");
    expect(s.manager.getState().dlStates["bge-m3"]).toEqual({
      phase: "error",
      message: want,
    });
    expect(s.manager.getState().downloaded).toEqual([]);
  });

  it("goes back to idle when cancelled", async () => {
    let opened!: () => void;
    const started = new Promise<void>((resolve) => (opened = resolve));
    const s = setUp(
      {},
      {
        "POST /api/pull": (_request, signal) =>
          new Response(
            new ReadableStream({
              start(controller) {
                controller.enqueue(
                  new TextEncoder().encode(line({ total: 10, completed: 1 })),
                );
                signal?.addEventListener("abort", () =>
                  controller.error(new DOMException("aborted", "AbortError")),
                );
                opened();
              },
            }),
          ),
      },
    );
    const download = s.manager.getState().handleDownload("qwen3:8b");
    await started;
    s.manager.getState().handleCancelDownload("qwen3:8b");
    await download;
    expect(s.manager.getState().dlStates["qwen3:8b"]).toEqual({
      phase: "idle",
    });
  });
});

describe("model deletion", () => {
  it.each([
    { active: "qwen3:8b", wantActive: "", settingWritten: true },
    {
      active: "qwen3:8b:latest",
      wantActive: "qwen3:8b:latest",
      settingWritten: false,
    },
  ])(
    "removes both spellings; active $active becomes '$wantActive'",
    async ({ active, wantActive, settingWritten }) => {
      const s = setUp(
        { check_ollama: { value: ["qwen3:8b", "qwen3:8b:latest", "bge-m3"] } },
        { "DELETE /api/delete": () => new Response(null, { status: 200 }) },
      );
      s.ai.getState().setActiveModel(active);
      await s.manager.getState().refreshDownloaded();
      await s.manager.getState().handleDeleteModel("qwen3:8b");
      expect(s.manager.getState().downloaded).toEqual(["bge-m3"]);
      expect(s.ai.getState().activeModel).toBe(wantActive);
      expect(s.program.argsOf("update_setting")).toEqual(
        settingWritten ? [{ key: "active_model", value: "" }] : [],
      );
      expect(s.services.requests[0]).toEqual({
        method: "DELETE",
        path: "/api/delete",
        body: { model: "qwen3:8b", name: "qwen3:8b" },
      });
      expect(s.manager.getState().deletingModel).toBeNull();
    },
  );

  it("changes nothing when the server refuses", async () => {
    const s = setUp(
      {},
      { "DELETE /api/delete": () => json({ error: "x" }, 500) },
    );
    await s.manager.getState().refreshDownloaded();
    await s.manager.getState().handleDeleteModel("qwen3:8b");
    expect(s.manager.getState().downloaded).toEqual(["qwen3:8b"]);
    expect(s.logged).toEqual(["[Settings] delete model failed: HTTP 500: x"]);
  });
});

describe("model server endpoint", () => {
  it.each([
    {
      name: "custom, trimmed",
      state: {
        ollamaMode: "custom" as const,
        customOllamaUrl: " http://10.0.0.5:11434// ",
        localOllamaUrl: "http://127.0.0.1:5000",
      },
      want: "http://10.0.0.5:11434",
    },
    {
      name: "bundled with a local address",
      state: {
        ollamaMode: "bundled" as const,
        customOllamaUrl: "http://x",
        localOllamaUrl: "http://127.0.0.1:5000",
      },
      want: "http://127.0.0.1:5000",
    },
    {
      name: "bundled without one",
      state: {
        ollamaMode: "bundled" as const,
        customOllamaUrl: "",
        localOllamaUrl: null,
      },
      want: "http://127.0.0.1:11434",
    },
  ])("selects $name", ({ state, want }) => {
    expect(selectedOllamaUrl(state, "http://127.0.0.1:11434")).toBe(want);
  });

  it("saves a custom endpoint and reads the models from it", async () => {
    const s = setUp({
      get_settings: {
        value: {
          ollama_mode: "custom",
          ollama_custom_url: " http://10.0.0.5:11434/ ",
        },
      },
      get_runtime_config: {
        value: {
          sidecarPort: 1,
          ollamaUrl: "http://127.0.0.1:5000",
          bundledOllamaUrl: "http://127.0.0.1:5000",
        },
      },
      set_ollama_base_url: { value: null },
      check_ollama: { value: ["qwen3:4b-nothink"] },
    });
    await s.manager.getState().loadEndpoint();
    await s.manager.getState().handleSaveOllamaRuntime();
    expect(s.program.calls.slice(2).map((c) => [c.command, c.args])).toEqual([
      ["set_ollama_base_url", { url: "http://10.0.0.5:11434" }],
      ["update_setting", { key: "ollama_mode", value: "custom" }],
      // Kept as the address in use: trimmed, without the trailing "/".
      [
        "update_setting",
        { key: "ollama_custom_url", value: "http://10.0.0.5:11434" },
      ],
      ["check_ollama", {}],
    ]);
    expect(s.app.getState().ollamaBaseUrl).toBe("http://10.0.0.5:11434");
    expect(s.manager.getState().downloaded).toEqual(["qwen3:4b-nothink"]);
    expect(s.manager.getState().ollamaRuntimeSaving).toBe(false);
  });

  it("shows a server that does not answer and drops the models it had", async () => {
    const s = setUp({
      set_ollama_base_url: { value: null },
      check_ollama: { error: "Ollama is not running at http://127.0.0.1:9" },
    });
    s.manager.setState({ downloaded: ["qwen3:8b"] });
    s.manager.getState().setOllamaMode("custom");
    s.manager.getState().setCustomOllamaUrl("http://127.0.0.1:9");
    await s.manager.getState().handleSaveOllamaRuntime();
    expect(s.manager.getState().ollamaRuntimeError).toBe(
      "Ollama is not running at http://127.0.0.1:9",
    );
    expect(s.manager.getState().downloaded).toEqual([]);
    expect(s.manager.getState().ollamaRuntimeSaving).toBe(false);
  });

  it("stops at the first failure and shows it", async () => {
    const s = setUp({
      set_ollama_base_url: {
        error: "Ollama URL must start with http:// or https://",
      },
    });
    s.manager.getState().setOllamaMode("custom");
    s.manager.getState().setCustomOllamaUrl("ftp://host");
    await s.manager.getState().handleSaveOllamaRuntime();
    expect(s.manager.getState().ollamaRuntimeError).toBe(
      "Ollama URL must start with http:// or https://",
    );
    expect(s.program.commands()).toEqual(["set_ollama_base_url"]);
    expect(s.app.getState().ollamaBaseUrl).toBe("http://127.0.0.1:11434");
  });
});
