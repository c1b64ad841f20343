// What the window shows first. The page starts "loading"; the start-up
// sequence then settles on the database-error screen, the onboarding, the
// lock screen or the application. Onboarding leads to the application, the
// lock screen to the application or, for a library whose onboarding never
// completed, to the onboarding; the error screen and the application are final.
import { createStore } from "zustand/vanilla";
import { backupApi, systemApi } from "../bridge/api";
import {
  appDataDir,
  invoke as liveInvoke,
  pickFolder,
  listen as liveListen,
  restartApp,
  type Invoke,
} from "../bridge/commands";
import type { EventHandler, Unlisten } from "../bridge/transport";
import { recordPerfSample, sincePageLoad } from "./perf";
import { aiStore, type AiStore } from "../stores/aiStore";
import {
  appStore,
  isLanguage,
  isTheme,
  type AppStore,
  type Language,
} from "../stores/appStore";
import { pageStorage, removeRetiredKeys } from "./storageKeys";
import type { LockState, RuntimeConfig, Settings } from "../bridge/types";

export type StartupState =
  "loading" | "db-error" | "onboarding" | "locked" | "ready";

export interface StartupResult {
  state: Exclude<StartupState, "loading">;
  dbError?: string;
}

export interface StartupDeps {
  invoke: Invoke;
  // Loads the language's texts and puts them in force.
  changeLanguage(language: Language): Promise<void>;
  app: AppStore;
  ai: AiStore;
}

// A saved custom address, trimmed and without trailing "/".
export function normaliseServerUrl(url: string): string {
  return url.trim().replace(/\/+$/, "");
}

const ignore = () => undefined;

async function readDbInitError(deps: StartupDeps): Promise<string | null> {
  try {
    const text = await deps.invoke<string | null>("get_db_init_error");
    return typeof text === "string" && text !== "" ? text : null;
  } catch {
    return null;
  }
}

async function applyRuntimeConfig(deps: StartupDeps): Promise<void> {
  try {
    const config = await deps.invoke<RuntimeConfig>("get_runtime_config");
    if (config.sidecarPort)
      deps.app.getState().setSidecarPort(config.sidecarPort);
    if (config.ollamaUrl)
      deps.app.getState().setOllamaBaseUrl(config.ollamaUrl);
  } catch {
    // The defaults stay in place.
  }
}

async function applySettings(
  deps: StartupDeps,
  settings: Settings,
): Promise<void> {
  const { language, theme, active_model, ollama_mode, ollama_custom_url } =
    settings;
  if (isLanguage(language)) {
    deps.app.getState().setLanguage(language);
    await deps.changeLanguage(language).catch(ignore);
  }
  if (isTheme(theme)) deps.app.getState().setTheme(theme);
  if (typeof active_model === "string")
    deps.ai.getState().setActiveModel(active_model);
  const custom = normaliseServerUrl(ollama_custom_url ?? "");
  if (ollama_mode === "custom" && custom !== "") {
    deps.app.getState().setOllamaBaseUrl(custom);
    // A refused address still serves the page's own requests.
    await deps.invoke("set_ollama_base_url", { url: custom }).catch(ignore);
  }
}

// Reads the storage root (without waiting) and the settings of the open
// library and puts them in force. Rejects when the settings cannot be read.
export async function loadLibrarySettings(
  deps: StartupDeps,
): Promise<Settings> {
  deps
    .invoke<string>("get_storage_root")
    .then((root) => deps.app.getState().setStorageRoot(root ?? ""))
    .catch(ignore);
  const settings = await deps.invoke<Settings>("get_settings");
  await applySettings(deps, settings ?? {});
  return settings ?? {};
}

async function isLocked(deps: StartupDeps): Promise<boolean> {
  try {
    const state = await deps.invoke<LockState>("get_lock_state");
    return Array.isArray(state) && state[0] === true;
  } catch {
    return false;
  }
}

// Never fails: anything unexpected leads on to the application.
export async function runStartup(deps: StartupDeps): Promise<StartupResult> {
  try {
    const dbError = await readDbInitError(deps);
    if (dbError !== null) return { state: "db-error", dbError };
    await applyRuntimeConfig(deps);
    let settings: Settings;
    try {
      settings = await loadLibrarySettings(deps);
    } catch {
      // A locked library cannot show its settings; it still gets its lock screen.
      return { state: (await isLocked(deps)) ? "locked" : "ready" };
    }
    if (settings.onboarding_complete !== "true") return { state: "onboarding" };
    return { state: (await isLocked(deps)) ? "locked" : "ready" };
  } catch {
    return { state: "ready" };
  }
}

// Where an unlocked library goes: the application, or the onboarding when its
// settings (unreadable while it was locked) say onboarding never completed, as
// after a reset of an encrypted library.
export type UnlockedState = "ready" | "onboarding";

// The lock screen's action. A blank key sends nothing and answers null; a
// refused key rejects with the command's text. Once unlocked, the library's
// settings are read and applied; unreadable settings lead on to the
// application.
export async function unlockLibrary(
  key: string,
  deps: StartupDeps,
): Promise<UnlockedState | null> {
  const trimmed = key.trim();
  if (trimmed === "") return null;
  await deps.invoke("unlock_database", { key: trimmed });
  return whereTheOpenLibraryLeads(deps);
}

// The lock screen's way out for a key that is lost: the program sets the
// locked library aside and opens an empty one, which leads to the onboarding.
// Rejects with the program's text.
export async function startOverWithEmptyLibrary(
  deps: StartupDeps,
): Promise<UnlockedState> {
  await deps.invoke("start_over_with_empty_library");
  return whereTheOpenLibraryLeads(deps);
}

async function whereTheOpenLibraryLeads(
  deps: StartupDeps,
): Promise<UnlockedState> {
  const settings = await loadLibrarySettings(deps).catch(() => null);
  return settings !== null && settings.onboarding_complete !== "true"
    ? "onboarding"
    : "ready";
}

// The word the user types to confirm starting over, in the page's language.
export function confirmsStartOver(typed: string, word: string): boolean {
  return (
    typed.trim().toLocaleLowerCase() === word.trim().toLocaleLowerCase() &&
    word.trim() !== ""
  );
}

export interface StartupStoreState {
  state: StartupState;
  dbError: string | null;
  // The sequence's outcome; only taken while loading.
  settle(result: StartupResult): void;
  finishOnboarding(): void;
  unlocked(next: UnlockedState): void;
  // The library was found damaged while the page ran: the error screen, from any state.
  damaged(message: string): void;
  // The sequence's outcome after the error screen's Retry; only taken there.
  retried(result: StartupResult): void;
}

// `onLeaveLoading` runs once, when the first outcome arrives.
export function createStartupStore(onLeaveLoading: () => void = ignore) {
  return createStore<StartupStoreState>()((set, get) => ({
    state: "loading",
    dbError: null,
    settle: (result) => {
      if (get().state !== "loading") return;
      set({ state: result.state, dbError: result.dbError ?? null });
      onLeaveLoading();
    },
    finishOnboarding: () => {
      if (get().state === "onboarding") set({ state: "ready" });
    },
    unlocked: (next) => {
      if (get().state === "locked") set({ state: next });
    },
    retried: (result) => {
      if (get().state !== "db-error") return;
      set({ state: result.state, dbError: result.dbError ?? null });
    },
    damaged: (message) => {
      const wasLoading = get().state === "loading";
      set({ state: "db-error", dbError: message });
      if (wasLoading) onLeaveLoading();
    },
  }));
}

export const startupStore = createStartupStore(() =>
  recordPerfSample("coldStart", sincePageLoad()),
);

export function liveStartupDeps(
  changeLanguage: (language: Language) => Promise<void>,
): StartupDeps {
  return { invoke: liveInvoke, changeLanguage, app: appStore, ai: aiStore };
}

// What the program sends when a command finds the library's file damaged.
export const LIBRARY_DAMAGED_EVENT = "database-damaged";
// What it sends when another computer took the library over while this one was away.
export const LIBRARY_TAKEN_EVENT = "library-taken-over";

type Listen = (
  event: string,
  handler: EventHandler<{ message?: unknown }>,
) => Unlisten;

// Runs once when the page loads.
export async function startPage(
  deps: StartupDeps,
  store = startupStore,
  listen: Listen = liveListen,
): Promise<void> {
  removeRetiredKeys(pageStorage());
  for (const event of [LIBRARY_DAMAGED_EVENT, LIBRARY_TAKEN_EVENT])
    listen(event, ({ payload }) => {
      const message = payload?.message;
      store.getState().damaged(typeof message === "string" ? message : "");
    });
  store.getState().settle(await runStartup(deps));
}

// The database-error screen's buttons; both ignore failures.
export async function openDataFolder(): Promise<void> {
  try {
    await systemApi.openFile(await appDataDir());
  } catch {
    // The screen stays as it is; the path is in the error text.
  }
}

// How the program's error text begins when the library's file is damaged.
const DAMAGE_PREFIX = "The library database is damaged.";

export function namesDamage(error: string): boolean {
  return error.startsWith(DAMAGE_PREFIX);
}

// How it begins when the disk that holds the library is full.
const FULL_DISK_PREFIX = "The disk that holds the data folder ";

export function namesFullDisk(error: string): boolean {
  return error.startsWith(FULL_DISK_PREFIX);
}

// How it begins when the drive that holds the library did not answer: the
// library is whole as far as anyone knows, and Retry opens it once the drive answers.
const UNREADABLE_DRIVE_PREFIX = "The library's drive could not be read: ";

export function namesUnreadableDrive(error: string): boolean {
  return error.startsWith(UNREADABLE_DRIVE_PREFIX);
}

// How it begins when the start did not apply a restore and kept the library.
const RESTORE_FAILED_PREFIX = "The backup could not be restored: ";

export function namesFailedRestore(error: string): boolean {
  return error.startsWith(RESTORE_FAILED_PREFIX);
}

// How it begins when another computer took the library over while this one
// was away: the program writes nothing more to it and is to be closed.
const LOST_CLAIM_PREFIX =
  "The library was taken over while this computer was away: ";
const TAKER =
  /^Kestrova was started on the computer "(.+?)"(?= \(process \d+\) with | with )/;

// The computer that took the library over, as the program's text names it
// (null when it does not); undefined when the text says nothing of the kind.
export function computerThatTookOver(error: string): string | null | undefined {
  if (!error.startsWith(LOST_CLAIM_PREFIX)) return undefined;
  return TAKER.exec(error.slice(LOST_CLAIM_PREFIX.length))?.[1] ?? null;
}

export interface RestoreSteps {
  pickBackup(): Promise<string | null>;
  pickNewRoot(): Promise<string | null>;
  restore(backupDir: string, newRoot: string): Promise<unknown>;
}

// The error screen's restore: a backup folder, then a new folder for its
// files; the program stages the restore, which the next start applies.
// Answers false when the user cancelled a choice; rejects with the program's text.
export async function restoreFromErrorScreen(
  steps: RestoreSteps,
): Promise<boolean> {
  const backupDir = await steps.pickBackup();
  if (!backupDir) return false;
  const newRoot = await steps.pickNewRoot();
  if (!newRoot) return false;
  await steps.restore(backupDir, newRoot);
  return true;
}

export function liveRestoreSteps(titles: {
  backup: string;
  root: string;
}): RestoreSteps {
  return {
    pickBackup: () => pickFolder(titles.backup),
    pickNewRoot: () => pickFolder(titles.root),
    restore: (backupDir, newRoot) => backupApi.restore(backupDir, newRoot),
  };
}

// Retry after a staged restore: only a start applies it.
export function retryStartup(): void {
  restartApp().catch(ignore);
}

// The error screen's Retry: the program opens the library again (the disk
// has room again, another program let go of the file) and the start-up
// sequence settles anew, on the error screen with the new text if it still
// fails. A program that cannot try is restarted instead.
export async function retryOpening(
  deps: StartupDeps,
  store = startupStore,
  restart: () => void = retryStartup,
): Promise<void> {
  try {
    await deps.invoke("retry_open_database");
  } catch {
    restart();
    return;
  }
  store.getState().retried(await runStartup(deps));
}
