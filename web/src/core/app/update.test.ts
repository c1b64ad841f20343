import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createStartupSchedule,
  createUpdateMachine,
  notesFor,
  STARTUP_CHECK_DELAY_MS,
  type DownloadEvent,
  type UpdateDeps,
} from "./update";

describe("notesFor", () => {
  it.each([
    {
      name: "a regional French entry for a French user",
      raw: {
        notes_i18n: { "fr-CA": "Notes en français", en: "English notes" },
      },
      language: "fr",
      want: "Notes en français",
    },
    {
      name: "the exact code first, ignoring case",
      raw: { notes_i18n: { fr: "générique", "FR-ca": "canadien" } },
      language: "fr-CA",
      want: "canadien",
    },
    {
      name: "English when the language has none",
      raw: { notes_i18n: { de: "Deutsch", en: "English notes" } },
      language: "zh-CN",
      want: "English notes",
    },
    {
      name: "the first entry without English",
      raw: { notes_i18n: { de: "Deutsch", es: "Español" } },
      language: "fr",
      want: "Deutsch",
    },
    {
      name: "the plain notes when every entry is blank",
      raw: { notes_i18n: { fr: "  ", en: "" } },
      language: "fr",
      want: "plain",
    },
    {
      name: "the plain notes when the entries are no object",
      raw: { notes_i18n: ["fr"] },
      language: "fr",
      want: "plain",
    },
  ])("$name", ({ raw, language, want }) => {
    expect(notesFor(raw, "plain", language)).toBe(want);
  });

  it("answers none without any notes", () => {
    expect(notesFor(null, null, "en")).toBeNull();
  });
});

function fakeDeps(overrides: Partial<UpdateDeps> = {}) {
  const calls: string[] = [];
  const deps: UpdateDeps = {
    check: async () => ({ rid: 7, version: "2.0.0", body: "notes" }),
    downloadAndInstall: async () => {
      calls.push("download");
    },
    snapshot: async () => {
      calls.push("snapshot");
      return "/snap.db";
    },
    restart: async () => {
      calls.push("restart");
    },
    language: () => "en",
    ...overrides,
  };
  return { deps, calls };
}

describe("the update machine", () => {
  it("a check with no update is idle and answers false", async () => {
    const machine = createUpdateMachine(
      fakeDeps({ check: async () => null }).deps,
    );
    expect(await machine.getState().checkNow(false)).toBe(false);
    expect(machine.getState().phase).toBe("idle");
  });

  it.each([
    { silent: true, phase: "idle", error: null },
    { silent: false, phase: "error", error: "offline" },
  ])(
    "a failed check, silent $silent, is $phase",
    async ({ silent, phase, error }) => {
      const { deps } = fakeDeps({ check: () => Promise.reject("offline") });
      const machine = createUpdateMachine(deps);
      expect(await machine.getState().checkNow(silent)).toBe(false);
      expect(machine.getState()).toMatchObject({ phase, error });
    },
  );

  it("follows the download's progress and ends ready", async () => {
    const seen: number[] = [];
    const { deps, calls } = fakeDeps({
      downloadAndInstall: async (_rid, onEvent) => {
        onEvent({ event: "Started", data: { contentLength: 400 } });
        onEvent({ event: "Progress", data: { chunkLength: 100 } });
        seen.push(machine.getState().progress);
        onEvent({ event: "Progress", data: { chunkLength: 300 } });
        seen.push(machine.getState().progress);
        onEvent({ event: "Finished" });
        expect(machine.getState().phase).toBe("installing");
      },
    });
    const machine = createUpdateMachine(deps);
    await machine.getState().checkNow(false);
    expect(machine.getState()).toMatchObject({
      phase: "available",
      version: "2.0.0",
      notes: "notes",
    });
    await machine.getState().install();
    expect(seen).toEqual([0.25, 1]);
    expect(machine.getState().phase).toBe("ready");
    await machine.getState().restart();
    expect(calls).toEqual(["snapshot", "restart"]);
  });

  it("stays at 0 while the length is unknown", async () => {
    const seen: number[] = [];
    const { deps } = fakeDeps({
      downloadAndInstall: async (_rid, onEvent) => {
        const events: DownloadEvent[] = [
          { event: "Started", data: {} },
          { event: "Progress", data: { chunkLength: 5000 } },
          { event: "Progress", data: { chunkLength: 5000 } },
        ];
        for (const e of events) {
          onEvent(e);
          seen.push(machine.getState().progress);
        }
        onEvent({ event: "Finished" });
      },
    });
    const machine = createUpdateMachine(deps);
    await machine.getState().checkNow(true);
    await machine.getState().install();
    expect(seen).toEqual([0, 0, 0]);
    expect(machine.getState()).toMatchObject({ phase: "ready", progress: 1 });
  });

  it("downloads nothing when the snapshot fails", async () => {
    const { deps, calls } = fakeDeps({
      snapshot: () => Promise.reject("No space left on device"),
    });
    const machine = createUpdateMachine(deps);
    await machine.getState().checkNow(false);
    await machine.getState().install();
    expect(calls).not.toContain("download");
    expect(machine.getState()).toMatchObject({
      phase: "error",
      error: "No space left on device",
      version: "2.0.0",
    });
  });

  it("gives each user its own state", async () => {
    const { deps } = fakeDeps();
    const startup = createUpdateMachine(deps);
    const settings = createUpdateMachine(deps);
    await startup.getState().checkNow(true);
    expect(settings.getState().phase).toBe("idle");
    await settings.getState().checkNow(false);
    settings.getState().dismiss();
    expect(startup.getState().phase).toBe("available");
    expect(settings.getState().phase).toBe("idle");
  });

  it("installs nothing once dismissed", async () => {
    const { deps, calls } = fakeDeps();
    const machine = createUpdateMachine(deps);
    await machine.getState().checkNow(false);
    machine.getState().dismiss();
    await machine.getState().install();
    expect(calls).toEqual([]);
  });
});

describe("the start-up schedule", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a frame left within the delay and shown again schedules nothing", () => {
    const schedule = createStartupSchedule();
    const check = vi.fn();
    const leave = schedule.onMount(check);
    vi.advanceTimersByTime(STARTUP_CHECK_DELAY_MS - 1);
    leave();
    const leaveAgain = schedule.onMount(check);
    vi.advanceTimersByTime(STARTUP_CHECK_DELAY_MS * 3);
    leaveAgain();
    expect(check).not.toHaveBeenCalled();
  });

  it("checks once after the delay", () => {
    const schedule = createStartupSchedule();
    const check = vi.fn();
    schedule.onMount(check);
    vi.advanceTimersByTime(STARTUP_CHECK_DELAY_MS - 1);
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);
    schedule.onMount(check);
    vi.advanceTimersByTime(STARTUP_CHECK_DELAY_MS * 2);
    expect(check).toHaveBeenCalledTimes(1);
  });
});

describe("the shell's updater", () => {
  // The program behind the bridge, whose shell tells `features`; answers the
  // commands sent other than the features.
  function program(features: { updateAddress: boolean }) {
    const sent: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      const command = decodeURIComponent(url.replace("/ipc/", ""));
      if (command === "plugin:app|shell_features")
        return Response.json({ ...features, nativeDialogs: false });
      sent.push(command);
      return Response.json(null);
    });
    return sent;
  }

  beforeEach(() => vi.resetModules());
  afterEach(() => vi.unstubAllGlobals());

  it("is not asked in a build known to have no update address", async () => {
    const sent = program({ updateAddress: false });
    const update = await import("./update");
    const machine = update.createUpdateMachine(update.liveUpdateDeps);
    expect(await machine.getState().checkNow(true)).toBe(false);
    expect(machine.getState().phase).toBe("idle");
    expect(await machine.getState().checkNow(false)).toBe(false);
    expect(machine.getState()).toMatchObject({ phase: "error" });
    expect(update.updateErrorKey(machine.getState().error)).toBe(
      "update.error_no_address",
    );
    expect(sent).toEqual([]);
  });

  it("is asked when the build has an update address", async () => {
    const sent = program({ updateAddress: true });
    const update = await import("./update");
    const machine = update.createUpdateMachine(update.liveUpdateDeps);
    expect(await machine.getState().checkNow(false)).toBe(false);
    expect(machine.getState().phase).toBe("idle");
    expect(sent).toEqual(["plugin:updater|check"]);
  });
});
