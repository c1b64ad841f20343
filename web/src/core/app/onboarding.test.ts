import { describe, expect, it } from "vitest";
import {
  chooseLanguage,
  canRememberKey,
  completeOnboarding,
  downloadModel,
  saveStorageFolder,
  type DownloadState,
  type OnboardingDeps,
} from "./onboarding";
import {
  PULL_INCOMPLETE,
  pullModel,
  type PullCallbacks,
} from "../bridge/ollama";
import type { ShellFetch } from "../bridge/shellFetch";
import { createAiStore } from "../stores/aiStore";
import { createAppStore } from "../stores/appStore";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";

function setUp(
  answers: Record<string, FakeAnswer>,
  pull: (callbacks: PullCallbacks) => Promise<void> = async () => undefined,
) {
  const program = fakeProgram(answers);
  const pulled: string[] = [];
  const deps: OnboardingDeps = {
    invoke: program.invoke,
    app: createAppStore(),
    ai: createAiStore(),
    pull: (baseUrl, model, callbacks) => {
      pulled.push(`${baseUrl} ${model}`);
      return pull(callbacks);
    },
  };
  return { program, deps, pulled };
}

// Downloads `model`, collecting every state reported and counting the times it was marked done.
async function runDownload(model: string, deps: OnboardingDeps) {
  const states: DownloadState[] = [];
  let done = 0;
  await downloadModel(
    model,
    (s) => void states.push(s),
    () => void (done += 1),
    deps,
  );
  return { states, done };
}

describe("chooseLanguage", () => {
  it.each([
    { name: "written", answer: { value: null } },
    { name: "refused", answer: { error: "database is locked" } },
  ])(
    "puts the language in force when the write is $name",
    async ({ answer }) => {
      const { program, deps } = setUp({ update_setting: answer });
      const loaded: string[] = [];
      await chooseLanguage(
        "zh-CN",
        async (code) => void loaded.push(code),
        deps,
      );
      expect(loaded).toEqual(["zh-CN"]);
      expect(deps.app.getState().language).toBe("zh-CN");
      expect(program.argsOf("update_setting")).toEqual([
        { key: "language", value: "zh-CN" },
      ]);
    },
  );
});

describe("saveStorageFolder", () => {
  it("keeps the root only when the program takes it", async () => {
    const ok = setUp({ set_storage_root: { value: null } });
    await saveStorageFolder("/home/me/Docs", ok.deps);
    expect(ok.deps.app.getState().storageRoot).toBe("/home/me/Docs");

    const refused = setUp({ set_storage_root: { error: "Permission denied" } });
    await expect(saveStorageFolder("/root/x", refused.deps)).rejects.toBe(
      "Permission denied",
    );
    expect(refused.deps.app.getState().storageRoot).toBe("");
  });
});

describe("downloadModel", () => {
  it("reports progress, marks done at success and again at the end", async () => {
    const { program, deps, pulled } = setUp(
      { update_setting: { value: null } },
      async (cb) => {
        cb.onProgress?.(10);
        cb.onProgress?.(55);
        cb.onSuccess?.();
      },
    );
    deps.app.getState().setOllamaBaseUrl("http://127.0.0.1:5000");
    const { states, done } = await runDownload("qwen3:14b", deps);
    expect(pulled).toEqual(["http://127.0.0.1:5000 qwen3:14b"]);
    expect(states).toEqual([
      { phase: "pulling", percent: null },
      { phase: "pulling", percent: 10 },
      { phase: "pulling", percent: 55 },
      { phase: "done" },
      { phase: "done" },
    ]);
    expect(done).toBe(2);
    expect(deps.ai.getState().activeModel).toBe("qwen3:14b");
    expect(program.argsOf("update_setting")).toContainEqual({
      key: "active_model",
      value: "qwen3:14b",
    });
  });

  it("ends done when the pull completes, also when the setting is not written", async () => {
    const { deps } = setUp({ update_setting: { error: "locked" } });
    const states: DownloadState[] = [];
    await downloadModel(
      "qwen3:4b-nothink",
      (s) => void states.push(s),
      () => undefined,
      deps,
    );
    expect(states.at(-1)).toEqual({ phase: "done" });
    expect(deps.ai.getState().activeModel).toBe("qwen3:4b-nothink");
  });

  it("a second download makes the later model the active one", async () => {
    const { deps } = setUp({ update_setting: { value: null } });
    await downloadModel(
      "qwen3:4b-nothink",
      () => undefined,
      () => undefined,
      deps,
    );
    await downloadModel(
      "qwen3:14b",
      () => undefined,
      () => undefined,
      deps,
    );
    expect(deps.ai.getState().activeModel).toBe("qwen3:14b");
  });

  it("shows the failure's message unchanged and keeps the model", async () => {
    const { deps } = setUp({}, async () => {
      throw new Error("Ollama responded with HTTP 500");
    });
    const { states, done } = await runDownload("qwen3:8b", deps);
    expect(states.at(-1)).toEqual({
      phase: "failed",
      message: "Ollama responded with HTTP 500",
    });
    expect(done).toBe(0);
    expect(deps.ai.getState().activeModel).toBe("qwen3:8b");
  });
});

describe("downloadModel against the server's stream", () => {
  const streamOf =
    (pieces: string[]): ShellFetch =>
    async () =>
      new Response(
        new ReadableStream({
          start(controller) {
            for (const piece of pieces)
              controller.enqueue(new TextEncoder().encode(piece));
            controller.close();
          },
        }),
      );

  it.each([
    {
      name: "an error line",
      pieces: [
        '{"status":"pulling manifest"}\n',
        '{"error":"pull model manifest: file does not exist"}\n',
      ],
      want: "pull model manifest: file does not exist",
    },
    {
      name: "no success line",
      pieces: ['{"digest":"a","total":10,"completed":10}\n'],
      want: PULL_INCOMPLETE,
    },
  ])("fails on a stream with $name", async ({ pieces, want }) => {
    const { deps } = setUp({ update_setting: { value: null } }, (callbacks) =>
      pullModel("http://x", "qwen3:14b", callbacks, {
        fetcher: streamOf(pieces),
      }),
    );
    const { states, done } = await runDownload("qwen3:14b", deps);
    expect(states.at(-1)).toEqual({ phase: "failed", message: want });
    expect(states.some((s) => s.phase === "done")).toBe(false);
    expect(done).toBe(0);
    expect(deps.ai.getState().activeModel).not.toBe("qwen3:14b");
  });
});

describe("completeOnboarding", () => {
  it("encrypts, then records completion", async () => {
    const { program, deps } = setUp({
      setup_encryption: { value: null },
      update_setting: { value: null },
    });
    expect(await completeOnboarding("KSTV-A", false, deps)).toEqual({
      keyNotStored: false,
    });
    expect(program.calls).toEqual([
      { command: "setup_encryption", args: { key: "KSTV-A", remember: false } },
      {
        command: "update_setting",
        args: { key: "onboarding_complete", value: "true" },
      },
    ]);
  });

  it.each([
    {
      name: "the keyring took it",
      answer: { keyRemembered: true },
      want: false,
    },
    {
      name: "no keyring answered",
      answer: { keyRemembered: false },
      want: true,
    },
    { name: "no word on it", answer: null, want: true },
  ])(
    "completes even when the key asked to be remembered was not: $name",
    async ({ answer, want }) => {
      const { program, deps } = setUp({
        setup_encryption: { value: answer },
        update_setting: { value: null },
      });
      expect(await completeOnboarding("KSTV-A", true, deps)).toEqual({
        keyNotStored: want,
      });
      expect(program.commands()).toEqual([
        "setup_encryption",
        "update_setting",
      ]);
    },
  );

  it.each([
    { name: "a keyring answers", answer: { value: true }, want: true },
    { name: "none answers", answer: { value: false }, want: false },
    { name: "the question fails", answer: { error: "x" }, want: false },
  ] as const)(
    "offers to remember the key when $name",
    async ({ answer, want }) => {
      const { deps } = setUp({ secret_store_available: answer });
      expect(await canRememberKey(deps)).toBe(want);
    },
  );

  it("stops at a failed encryption without marking completion", async () => {
    const { program, deps } = setUp({
      setup_encryption: { error: "disk full" },
      update_setting: { value: null },
    });
    await expect(completeOnboarding("KSTV-A", true, deps)).rejects.toBe(
      "disk full",
    );
    expect(program.commands()).toEqual(["setup_encryption"]);
  });
});
