// The update flow over the shell's updater: a check that may offer a version
// with release notes, then a library snapshot, the download with progress and
// the installation, and a restart on request. Each user (the start-up check
// and Settings) holds its own machine; only the start-up schedule is shared.
import { createStore } from "zustand/vanilla";
import {
  eventsReady,
  invoke,
  listen,
  restartApp,
  shellFeatures,
} from "../bridge/commands";
import { backupApi } from "../bridge/api";
import { errorMessage } from "../bridge/errors";
import { appStore } from "../stores/appStore";

export type UpdatePhase =
  | "idle"
  | "checking"
  | "available"
  | "downloading"
  | "installing"
  | "ready"
  | "error";

export interface UpdateState {
  phase: UpdatePhase;
  version: string | null;
  notes: string | null;
  progress: number; // 0 to 1
  error: string | null;
}

// What the shell's check answers when a newer version is offered.
export interface UpdateOffer {
  rid: number;
  version: string;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export interface UpdateDeps {
  check(): Promise<UpdateOffer | null>;
  // Resolves once the package is downloaded, verified and installed.
  downloadAndInstall(
    rid: number,
    onEvent: (event: DownloadEvent) => void,
  ): Promise<void>;
  snapshot(): Promise<unknown>;
  restart(): Promise<void>;
  language(): string;
}

const nonBlank = (value: unknown): value is string =>
  typeof value === "string" && value.trim() !== "";

const primary = (code: string) => code.split("-")[0]!.toLowerCase();

// The release notes for `language`: the manifest's per-language notes, by
// exact code, then by the part before "-", then English, then the first;
// else the plain notes.
export function notesFor(
  rawJson: unknown,
  plainNotes: string | null | undefined,
  language: string,
): string | null {
  const byLanguage =
    rawJson !== null && typeof rawJson === "object" && !Array.isArray(rawJson)
      ? (rawJson as Record<string, unknown>).notes_i18n
      : undefined;
  const entries =
    byLanguage !== null &&
    typeof byLanguage === "object" &&
    !Array.isArray(byLanguage)
      ? Object.entries(byLanguage).filter((entry): entry is [string, string] =>
          nonBlank(entry[1]),
        )
      : [];
  const chosen =
    entries.find(([code]) => code.toLowerCase() === language.toLowerCase()) ??
    entries.find(([code]) => primary(code) === primary(language)) ??
    entries.find(([code]) => code === "en") ??
    entries[0];
  if (chosen) return chosen[1];
  return plainNotes ?? null;
}

// What the shell's updater answers in a build without an update address.
const NO_UPDATE_ADDRESS = "no update address in this build";

// The translation key of the sentence that explains a failed check or
// install in the user's language, for the failures the shell reports by a
// known text; null for any other, which is shown as it came.
export function updateErrorKey(error: string | null): string | null {
  if (!error) return null;
  if (error.startsWith(NO_UPDATE_ADDRESS)) return "update.error_no_address";
  if (error.startsWith("update server unreachable"))
    return "update.error_unreachable";
  return null;
}

export const idleUpdate: UpdateState = {
  phase: "idle",
  version: null,
  notes: null,
  progress: 0,
  error: null,
};

export interface UpdateMachineState extends UpdateState {
  // Answers true when an update is offered.
  checkNow(silent: boolean): Promise<boolean>;
  install(): Promise<void>;
  restart(): Promise<void>;
  dismiss(): void;
}

export function createUpdateMachine(deps: UpdateDeps = liveUpdateDeps) {
  let held: UpdateOffer | null = null;
  return createStore<UpdateMachineState>()((set, get) => ({
    ...idleUpdate,

    checkNow: async (silent) => {
      if (!silent) set({ ...idleUpdate, phase: "checking" });
      try {
        const offer = await deps.check();
        if (!offer) {
          held = null;
          set({ ...idleUpdate });
          return false;
        }
        held = offer;
        set({
          ...idleUpdate,
          phase: "available",
          version: offer.version,
          notes: notesFor(offer.rawJson, offer.body, deps.language()),
        });
        return true;
      } catch (error) {
        set(
          silent
            ? { ...idleUpdate }
            : { ...idleUpdate, phase: "error", error: errorMessage(error) },
        );
        return false;
      }
    },

    install: async () => {
      const offer = held;
      if (!offer || get().phase !== "available") return;
      set({ phase: "installing", progress: 0, error: null });
      try {
        await deps.snapshot();
        set({ phase: "downloading", progress: 0 });
        let expected = 0;
        let downloaded = 0;
        let over = false;
        await deps.downloadAndInstall(offer.rid, (e) => {
          if (over) return;
          if (e.event === "Started") expected = e.data.contentLength ?? 0;
          else if (e.event === "Progress") {
            downloaded += e.data.chunkLength;
            if (expected > 0)
              set({ progress: Math.min(1, downloaded / expected) });
          } else if (e.event === "Finished")
            set({ phase: "installing", progress: 1 });
        });
        over = true;
        set({ phase: "ready", progress: 1 });
      } catch (error) {
        set({ phase: "error", error: errorMessage(error) });
      }
    },

    restart: () => deps.restart(),

    dismiss: () => {
      held = null;
      set({ ...idleUpdate });
    },
  }));
}

export type UpdateMachine = ReturnType<typeof createUpdateMachine>;

interface DownloadEventPayload {
  rid: number;
  event: DownloadEvent["event"];
  data?: unknown;
}

export const liveUpdateDeps: UpdateDeps = {
  // A build known to have no update address is not asked: the check fails as
  // the shell's updater would.
  check: async () => {
    if (!(await shellFeatures()).updateAddress) throw NO_UPDATE_ADDRESS;
    return invoke<UpdateOffer | null>("plugin:updater|check");
  },
  downloadAndInstall: async (rid, onEvent) => {
    const stop = listen<DownloadEventPayload>("updater-download", (e) => {
      if (e.payload.rid === rid)
        onEvent({
          event: e.payload.event,
          data: e.payload.data ?? {},
        } as DownloadEvent);
    });
    try {
      await eventsReady();
      await invoke<null>("plugin:updater|download_and_install", { rid });
    } finally {
      stop();
    }
  },
  snapshot: () => backupApi.preUpdateSnapshot(),
  restart: () => restartApp(),
  language: () => appStore.getState().language,
};

export const STARTUP_CHECK_DELAY_MS = 8_000;

// The silent check after the main frame first shows, once per page load:
// a frame that goes away before the delay cancels it, and no later frame
// schedules another.
export function createStartupSchedule() {
  let scheduled = false;
  return {
    // Answers the clean-up for the frame's unmounting.
    onMount(check: () => void): () => void {
      if (scheduled) return () => undefined;
      scheduled = true;
      const timer = setTimeout(check, STARTUP_CHECK_DELAY_MS);
      return () => clearTimeout(timer);
    },
  };
}

export const startupSchedule = createStartupSchedule();
