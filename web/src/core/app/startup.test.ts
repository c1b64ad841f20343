import { describe, expect, it, vi } from "vitest";
import { createAiStore } from "../stores/aiStore";
import { createAppStore, type Language } from "../stores/appStore";
import type { EventHandler } from "../bridge/transport";
import {
  LIBRARY_DAMAGED_EVENT,
  LIBRARY_TAKEN_EVENT,
  computerThatTookOver,
  createStartupStore,
  normaliseServerUrl,
  restoreFromErrorScreen,
  retryOpening,
  startPage,
  runStartup,
  confirmsStartOver,
  startOverWithEmptyLibrary,
  unlockLibrary,
  type StartupDeps,
  type StartupResult,
} from "./startup";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";

const LOCKED: FakeAnswer = { value: [true, false] };
const UNLOCKED: FakeAnswer = { value: [false, false] };
const COMPLETE: FakeAnswer = { value: { onboarding_complete: "true" } };

function setUp(answers: Record<string, FakeAnswer>) {
  const program = fakeProgram({
    get_db_init_error: { value: null },
    get_runtime_config: {
      value: { sidecarPort: 0, ollamaUrl: "", bundledOllamaUrl: "" },
    },
    get_storage_root: { value: "" },
    ...answers,
  });
  const loaded: Language[] = [];
  const deps: StartupDeps = {
    invoke: program.invoke,
    changeLanguage: async (language) => {
      loaded.push(language);
    },
    app: createAppStore(),
    ai: createAiStore(),
  };
  return { program, deps, loaded };
}

describe("runStartup", () => {
  const cases: {
    name: string;
    answers: Record<string, FakeAnswer>;
    want: StartupResult;
    asksLockState: boolean;
  }[] = [
    {
      name: "a database error wins even before onboarding",
      answers: {
        get_db_init_error: { value: "file is not a database" },
        get_settings: { value: {} },
      },
      want: { state: "db-error", dbError: "file is not a database" },
      asksLockState: false,
    },
    {
      name: "a failing error check is ignored",
      answers: {
        get_db_init_error: { error: "boom" },
        get_settings: COMPLETE,
        get_lock_state: UNLOCKED,
      },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "an empty error text is no error",
      answers: {
        get_db_init_error: { value: "" },
        get_settings: COMPLETE,
        get_lock_state: UNLOCKED,
      },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "onboarding never completed: the lock state is not asked",
      answers: { get_settings: { value: {} }, get_lock_state: LOCKED },
      want: { state: "onboarding" },
      asksLockState: false,
    },
    {
      name: "onboarding flag other than true",
      answers: {
        get_settings: { value: { onboarding_complete: "1" } },
        get_lock_state: UNLOCKED,
      },
      want: { state: "onboarding" },
      asksLockState: false,
    },
    {
      name: "completed and open",
      answers: { get_settings: COMPLETE, get_lock_state: UNLOCKED },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "completed and locked",
      answers: { get_settings: COMPLETE, get_lock_state: LOCKED },
      want: { state: "locked" },
      asksLockState: true,
    },
    {
      name: "a failing lock state leads on",
      answers: { get_settings: COMPLETE, get_lock_state: { error: "boom" } },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "settings unreadable while locked: the lock screen",
      answers: {
        get_settings: { error: "file is not a database" },
        get_lock_state: LOCKED,
      },
      want: { state: "locked" },
      asksLockState: true,
    },
    {
      name: "settings unreadable, library open",
      answers: {
        get_settings: { error: "no such table: settings" },
        get_lock_state: UNLOCKED,
      },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "settings and lock state both failing",
      answers: { get_settings: { error: "a" }, get_lock_state: { error: "b" } },
      want: { state: "ready" },
      asksLockState: true,
    },
    {
      name: "a failing runtime configuration leads on",
      answers: {
        get_runtime_config: { error: "boom" },
        get_settings: COMPLETE,
        get_lock_state: LOCKED,
      },
      want: { state: "locked" },
      asksLockState: true,
    },
    {
      name: "a lock state that is not a list counts as open",
      answers: { get_settings: COMPLETE, get_lock_state: { value: true } },
      want: { state: "ready" },
      asksLockState: true,
    },
  ];

  it.each(cases)("$name", async ({ answers, want, asksLockState }) => {
    const { program, deps } = setUp(answers);
    expect(await runStartup(deps)).toEqual(want);
    expect(program.commands().includes("get_lock_state")).toBe(asksLockState);
  });

  it("stops at the database error without reading anything else", async () => {
    const { program, deps } = setUp({
      get_db_init_error: { value: "disk I/O error" },
    });
    await runStartup(deps);
    expect(program.commands()).toEqual(["get_db_init_error"]);
  });
});

describe("runStartup fills the stores", () => {
  it.each([
    {
      name: "service addresses from the runtime configuration",
      runtime: {
        sidecarPort: 9001,
        ollamaUrl: "http://127.0.0.1:5555",
        bundledOllamaUrl: "",
      },
      settings: {},
      want: { sidecarPort: 9001, ollamaBaseUrl: "http://127.0.0.1:5555" },
    },
    {
      name: "port 0 and an empty address keep the defaults",
      runtime: { sidecarPort: 0, ollamaUrl: "", bundledOllamaUrl: "" },
      settings: {},
      want: { sidecarPort: 8765, ollamaBaseUrl: "http://127.0.0.1:11434" },
    },
    {
      name: "a custom server address wins, without trailing slashes",
      runtime: {
        sidecarPort: 0,
        ollamaUrl: "http://127.0.0.1:5555",
        bundledOllamaUrl: "",
      },
      settings: {
        ollama_mode: "custom",
        ollama_custom_url: " http://10.0.0.7:11434/// ",
      },
      want: { sidecarPort: 8765, ollamaBaseUrl: "http://10.0.0.7:11434" },
    },
    {
      name: "a custom address is ignored in bundled mode",
      runtime: {
        sidecarPort: 0,
        ollamaUrl: "http://127.0.0.1:5555",
        bundledOllamaUrl: "",
      },
      settings: {
        ollama_mode: "bundled",
        ollama_custom_url: "http://10.0.0.7:11434",
      },
      want: { sidecarPort: 8765, ollamaBaseUrl: "http://127.0.0.1:5555" },
    },
    {
      name: "an empty custom address is ignored",
      runtime: {
        sidecarPort: 0,
        ollamaUrl: "http://127.0.0.1:5555",
        bundledOllamaUrl: "",
      },
      settings: { ollama_mode: "custom", ollama_custom_url: "  " },
      want: { sidecarPort: 8765, ollamaBaseUrl: "http://127.0.0.1:5555" },
    },
  ])("$name", async ({ runtime, settings, want }) => {
    const { deps } = setUp({
      get_runtime_config: { value: runtime },
      get_settings: { value: { ...settings, onboarding_complete: "true" } },
      get_lock_state: UNLOCKED,
      set_ollama_base_url: { value: null },
    });
    await runStartup(deps);
    const state = deps.app.getState();
    expect({
      sidecarPort: state.sidecarPort,
      ollamaBaseUrl: state.ollamaBaseUrl,
    }).toEqual(want);
  });

  it("sends the custom address to the program and keeps it when refused", async () => {
    const { program, deps } = setUp({
      get_settings: {
        value: {
          onboarding_complete: "true",
          ollama_mode: "custom",
          ollama_custom_url: "ftp://x/",
        },
      },
      get_lock_state: UNLOCKED,
      set_ollama_base_url: {
        error: "Ollama URL must start with http:// or https://",
      },
    });
    expect(await runStartup(deps)).toEqual({ state: "ready" });
    expect(program.argsOf("set_ollama_base_url")).toEqual([{ url: "ftp://x" }]);
    expect(deps.app.getState().ollamaBaseUrl).toBe("ftp://x");
  });

  it("applies language, theme, model and storage root, loading the language first", async () => {
    let loadedBeforeLockState: Language[] = [];
    const { deps, loaded } = setUp({
      get_storage_root: { value: "/srv/docs" },
      get_settings: {
        value: {
          onboarding_complete: "true",
          language: "fr",
          theme: "sepia",
          active_model: "qwen3:14b",
        },
      },
      get_lock_state: () => {
        loadedBeforeLockState = [...loaded];
        return [false, false];
      },
    });
    expect(await runStartup(deps)).toEqual({ state: "ready" });
    // The language is in force before the sequence goes on.
    expect(loadedBeforeLockState).toEqual(["fr"]);
    expect(deps.app.getState()).toMatchObject({
      language: "fr",
      theme: "sepia",
      storageRoot: "/srv/docs",
    });
    expect(deps.ai.getState().activeModel).toBe("qwen3:14b");
  });

  it.each([
    {
      name: "unknown language and theme",
      settings: { language: "de", theme: "neon" },
      model: "qwen3:8b",
    },
    {
      // An empty model is the choice left by deleting the active model; the
      // next start keeps it rather than naming a model that is gone.
      name: "empty values",
      settings: { language: "", theme: "", active_model: "" },
      model: "",
    },
  ])(
    "language and theme keep their defaults for $name",
    async ({ settings, model }) => {
      const { deps, loaded } = setUp({
        get_settings: { value: { ...settings, onboarding_complete: "true" } },
        get_lock_state: UNLOCKED,
      });
      await runStartup(deps);
      expect(deps.app.getState()).toMatchObject({
        language: "en",
        theme: "system",
      });
      expect(deps.ai.getState().activeModel).toBe(model);
      expect(loaded).toEqual([]);
    },
  );

  it("goes on when the language cannot be loaded", async () => {
    const { deps } = setUp({
      get_settings: {
        value: { onboarding_complete: "true", language: "zh-CN" },
      },
      get_lock_state: LOCKED,
    });
    deps.changeLanguage = () => Promise.reject(new Error("chunk failed"));
    expect(await runStartup(deps)).toEqual({ state: "locked" });
    expect(deps.app.getState().language).toBe("zh-CN");
  });
});

describe("unlockLibrary", () => {
  it.each(["", "   ", "\t\n"])(
    "sends nothing for the blank key %j",
    async (key) => {
      const { program, deps } = setUp({ unlock_database: { value: null } });
      expect(await unlockLibrary(key, deps)).toBeNull();
      expect(program.calls).toEqual([]);
    },
  );

  it("sends the trimmed key, then reads the settings it could not read while locked", async () => {
    const { program, deps, loaded } = setUp({
      unlock_database: { value: null },
      get_storage_root: { value: "/srv/docs" },
      get_settings: {
        value: {
          onboarding_complete: "true",
          language: "zh-CN",
          theme: "dark",
        },
      },
    });
    expect(await unlockLibrary("  KSTV-ABCD-EFGH  ", deps)).toBe("ready");
    expect(program.argsOf("unlock_database")).toEqual([
      { key: "KSTV-ABCD-EFGH" },
    ]);
    expect(loaded).toEqual(["zh-CN"]);
    expect(deps.app.getState()).toMatchObject({
      theme: "dark",
      storageRoot: "/srv/docs",
    });
  });

  it("rejects with the program's text for a wrong key and reads nothing", async () => {
    const { program, deps } = setUp({
      unlock_database: { error: "Incorrect password" },
      get_settings: COMPLETE,
    });
    await expect(unlockLibrary("KSTV-WRONG", deps)).rejects.toBe(
      "Incorrect password",
    );
    expect(program.commands()).toEqual(["unlock_database"]);
  });

  it.each([
    { name: "onboarding completed", settings: COMPLETE, want: "ready" },
    {
      // A reset clears the settings but leaves the library encrypted.
      name: "onboarding not completed, as after a reset",
      settings: { value: { onboarding_complete: "false" } },
      want: "onboarding",
    },
    {
      name: "no onboarding flag at all",
      settings: { value: {} },
      want: "onboarding",
    },
    {
      name: "settings still unreadable",
      settings: { error: "x" },
      want: "ready",
    },
  ] as const)(
    "leads an unlocked library on by its settings: $name",
    async ({ settings, want }) => {
      const { deps } = setUp({
        unlock_database: { value: null },
        get_settings: settings,
      });
      expect(await unlockLibrary("KSTV-1", deps)).toBe(want);
    },
  );
});

describe("startOverWithEmptyLibrary", () => {
  it("asks the program to set the locked library aside, then follows the new library's settings", async () => {
    const { program, deps } = setUp({
      start_over_with_empty_library: {
        value: "/data/kestrova.db.locked-1.bak",
      },
      get_settings: { value: { onboarding_complete: "false" } },
    });
    expect(await startOverWithEmptyLibrary(deps)).toBe("onboarding");
    expect(program.commands()).toContain("start_over_with_empty_library");
  });

  it("rejects with the program's text and reads nothing", async () => {
    const { program, deps } = setUp({
      start_over_with_empty_library: { error: "The library is not locked" },
    });
    await expect(startOverWithEmptyLibrary(deps)).rejects.toBe(
      "The library is not locked",
    );
    expect(program.commands()).toEqual(["start_over_with_empty_library"]);
  });

  it.each([
    ["start over", "start over", true],
    ["  Start Over ", "start over", true],
    ["start", "start over", false],
    ["", "start over", false],
    ["", "", false],
    ["重新开始", "重新开始", true],
    ["RECOMMENCER", "recommencer", true],
  ])("typed %j against %j confirms: %s", (typed, word, want) => {
    expect(confirmsStartOver(typed, word)).toBe(want);
  });
});

describe("startup store", () => {
  it("takes the first outcome only and reports leaving loading once", () => {
    const left = vi.fn();
    const store = createStartupStore(left);
    store.getState().settle({ state: "db-error", dbError: "broken" });
    store.getState().settle({ state: "ready" });
    expect(store.getState()).toMatchObject({
      state: "db-error",
      dbError: "broken",
    });
    expect(left).toHaveBeenCalledTimes(1);
  });

  it.each([
    { from: "onboarding", action: "finishOnboarding", want: "ready" },
    { from: "onboarding", action: "unlocked", want: "onboarding" },
    { from: "locked", action: "unlocked", want: "ready" },
    { from: "locked", action: "unlockedToOnboarding", want: "onboarding" },
    { from: "ready", action: "unlockedToOnboarding", want: "ready" },
    { from: "locked", action: "finishOnboarding", want: "locked" },
    { from: "db-error", action: "unlocked", want: "db-error" },
    { from: "db-error", action: "finishOnboarding", want: "db-error" },
  ] as const)("$action from $from gives $want", ({ from, action, want }) => {
    const store = createStartupStore();
    store
      .getState()
      .settle({ state: from, dbError: from === "db-error" ? "x" : undefined });
    if (action === "finishOnboarding") store.getState().finishOnboarding();
    else
      store.getState().unlocked(action === "unlocked" ? "ready" : "onboarding");
    expect(store.getState().state).toBe(want);
  });

  it.each(["loading", "onboarding", "locked", "ready"] as const)(
    "shows the damage found while %s",
    (from) => {
      const left = vi.fn();
      const store = createStartupStore(left);
      if (from !== "loading") store.getState().settle({ state: from });
      store.getState().damaged("The library database is damaged.");
      store.getState().settle({ state: "ready" });
      expect(store.getState()).toMatchObject({
        state: "db-error",
        dbError: "The library database is damaged.",
      });
      expect(left).toHaveBeenCalledTimes(1);
    },
  );

  it.each([
    { from: "loading", want: "loading" },
    { from: "locked", want: "locked" },
    { from: "db-error", want: "onboarding" },
  ] as const)("takes a retry's outcome from $from: $want", ({ from, want }) => {
    const store = createStartupStore();
    if (from !== "loading")
      store.getState().settle({
        state: from,
        dbError: from === "db-error" ? "x" : undefined,
      });
    store.getState().retried({ state: "onboarding" });
    expect(store.getState().state).toBe(want);
  });

  it("ignores transitions while still loading", () => {
    const store = createStartupStore();
    store.getState().unlocked("ready");
    store.getState().finishOnboarding();
    expect(store.getState().state).toBe("loading");
  });
});

const TAKEN_OVER =
  'The library was taken over while this computer was away: Kestrova was started on the computer "office-pc" (process 4242) with the data folder /d. To keep the library whole, nothing more is written to it from here: quit Kestrova on this computer.';

describe("startPage", () => {
  it.each([
    [
      "reports damage",
      LIBRARY_DAMAGED_EVENT,
      "The library database is damaged.",
    ],
    ["lost the library to another computer", LIBRARY_TAKEN_EVENT, TAKEN_OVER],
  ])(
    "leaves the library for the error screen when the program %s",
    async (_, event, message) => {
      const { deps } = setUp({
        get_settings: COMPLETE,
        get_lock_state: UNLOCKED,
      });
      const store = createStartupStore();
      const handlers = new Map<string, EventHandler<{ message?: unknown }>>();
      await startPage(deps, store, (name, handler) => {
        handlers.set(name, handler);
        return () => undefined;
      });
      expect(store.getState().state).toBe("ready");
      handlers.get(event)?.({ event, payload: { message } });
      expect(store.getState()).toMatchObject({
        state: "db-error",
        dbError: message,
      });
    },
  );
});

describe("computerThatTookOver", () => {
  const lost = "The library was taken over while this computer was away: ";
  it.each([
    ["the computer and its process", TAKEN_OVER, "office-pc"],
    [
      "a computer whose name has spaces and quotes",
      `${lost}Kestrova was started on the computer "Anne's "big" PC" (process 7) with the data folder /d.`,
      'Anne\'s "big" PC',
    ],
    [
      "a computer without its process",
      `${lost}Kestrova was started on the computer "nas-client" with the data folder /d.`,
      "nas-client",
    ],
    [
      "another program of this computer",
      `${lost}Kestrova was started (process 7) with the data folder /on the computer "x" with y.`,
      null,
    ],
    [
      "a record that was removed",
      `${lost}another program took the data folder /d.`,
      null,
    ],
    [
      "another computer at start",
      'Kestrova is already running on the computer "office-pc" (process 4242) with the data folder /d: quit it there.',
      undefined,
    ],
    ["damage", "The library database is damaged.", undefined],
  ])("reads %s", (_, error, computer) => {
    expect(computerThatTookOver(error)).toBe(computer);
  });
});

describe("retryOpening", () => {
  const FULL =
    "The disk that holds the data folder /d is full, so the library cannot be opened.";

  function onErrorScreen() {
    const store = createStartupStore();
    store.getState().settle({ state: "db-error", dbError: FULL });
    return store;
  }

  it("asks the program to open the library, then settles as at a start", async () => {
    let open = false;
    const { program, deps } = setUp({
      retry_open_database: () => {
        open = true;
        return null;
      },
      get_db_init_error: () => (open ? null : FULL),
      get_settings: COMPLETE,
      get_lock_state: UNLOCKED,
    });
    const store = onErrorScreen();
    const restart = vi.fn();
    await retryOpening(deps, store, restart);
    expect(store.getState()).toMatchObject({ state: "ready", dbError: null });
    expect(program.commands()[0]).toBe("retry_open_database");
    expect(restart).not.toHaveBeenCalled();
  });

  it("stays on the error screen with the text of the new failure", async () => {
    const { deps } = setUp({
      retry_open_database: { value: "migrations failed: database is locked" },
      get_db_init_error: { value: "migrations failed: database is locked" },
    });
    const store = onErrorScreen();
    await retryOpening(deps, store, vi.fn());
    expect(store.getState()).toMatchObject({
      state: "db-error",
      dbError: "migrations failed: database is locked",
    });
  });

  it("restarts the program when it cannot try", async () => {
    const { program, deps } = setUp({
      retry_open_database: {
        error: "poisoned lock: another task failed inside",
      },
    });
    const store = onErrorScreen();
    const restart = vi.fn();
    await retryOpening(deps, store, restart);
    expect(restart).toHaveBeenCalledTimes(1);
    expect(program.commands()).toEqual(["retry_open_database"]);
    expect(store.getState()).toMatchObject({
      state: "db-error",
      dbError: FULL,
    });
  });
});

describe("restoreFromErrorScreen", () => {
  it.each([
    {
      name: "both folders chosen",
      backup: "/b",
      root: "/r",
      want: true,
      restored: [["/b", "/r"]],
    },
    {
      name: "no backup chosen",
      backup: null,
      root: "/r",
      want: false,
      restored: [],
    },
    {
      name: "no new folder chosen",
      backup: "/b",
      root: null,
      want: false,
      restored: [],
    },
  ])("$name", async ({ backup, root, want, restored }) => {
    const calls: string[][] = [];
    const staged = await restoreFromErrorScreen({
      pickBackup: async () => backup,
      pickNewRoot: async () => root,
      restore: async (dir, newRoot) => calls.push([dir, newRoot]),
    });
    expect(staged).toBe(want);
    expect(calls).toEqual(restored);
  });

  it("fails with the program's text", async () => {
    await expect(
      restoreFromErrorScreen({
        pickBackup: async () => "/b",
        pickNewRoot: async () => "/r",
        restore: () => Promise.reject("backup is not readable"),
      }),
    ).rejects.toBe("backup is not readable");
  });
});

describe("normaliseServerUrl", () => {
  it.each([
    ["http://host:1/", "http://host:1"],
    ["  http://host:1///  ", "http://host:1"],
    ["http://host:1/api", "http://host:1/api"],
    ["", ""],
  ])("%j -> %j", (input, want) => {
    expect(normaliseServerUrl(input)).toBe(want);
  });
});
