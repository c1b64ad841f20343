// The page's one way to the program. In the window the shell injects a channel
// (`window.__KESTROVA__`); in a browser under `kestrova --serve` the same
// commands go through the bridge (`POST /ipc/<name>`, events on `GET /events`).
// The transport is chosen once, when this module loads.

import { createShellFetch, type ShellFetch } from "./shellFetch";
import {
  chooseTransport,
  type CommandArgs,
  type EventHandler,
  type Transport,
  type Unlisten,
} from "./transport";

const transport: Transport = chooseTransport(
  typeof window === "undefined" ? undefined : window,
);

// Sends a named command; resolves with its JSON result or rejects with its
// error text (always a string).
export function invoke<T>(command: string, args: CommandArgs = {}): Promise<T> {
  return transport.invoke(command, args) as Promise<T>;
}

export type Invoke = <T>(command: string, args?: CommandArgs) => Promise<T>;

// Registers `handler` for events named `event`; the answer removes it again.
export function listen<T>(event: string, handler: EventHandler<T>): Unlisten {
  return transport.listen(event, handler as EventHandler);
}

// Like `listen`, but the handler removes itself after the first event.
export function listenOnce<T>(
  event: string,
  handler: EventHandler<T>,
): Unlisten {
  const stop = transport.listen(event, (e) => {
    stop();
    (handler as EventHandler)(e);
  });
  return stop;
}

export function eventsReady(): Promise<void> {
  return transport.eventsReady();
}

// HTTP to the sidecar and the model server, through the shell.
export const shellFetch: ShellFetch = createShellFetch(transport);

// ---- Shell operations ----

// What the shell around the page lacks: a build without an update address
// cannot check for updates, and a browser under `kestrova --serve` shows no
// native file dialogs. Read once per page load, so that the page never calls
// what is known to be missing.
export interface ShellFeatures {
  updateAddress: boolean;
  nativeDialogs: boolean;
}

// A program that cannot tell is asked as before, and its refusals handled.
const ASSUMED_FEATURES: ShellFeatures = {
  updateAddress: true,
  nativeDialogs: true,
};

let askedFeatures: Promise<ShellFeatures> | null = null;

export function shellFeatures(): Promise<ShellFeatures> {
  askedFeatures ??= invoke<ShellFeatures>("plugin:app|shell_features").then(
    (answer) => ({ ...ASSUMED_FEATURES, ...answer }),
    () => ASSUMED_FEATURES,
  );
  return askedFeatures;
}

export interface DialogFilter {
  name: string;
  extensions: string[]; // without the dot; "*" for any
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
}

export type SaveDialogOptions = Omit<
  OpenDialogOptions,
  "directory" | "multiple"
>;

// The bridge's answer to a dialog: a browser cannot show the native one.
export const NATIVE_DIALOGS_UNAVAILABLE = "native dialogs are unavailable";

// The title a dialog opened without one gets, by its kind.
const DEFAULT_TITLES = {
  select_folder: "Select Folder",
  open_file: "Open File",
  save_file: "Save File",
} as const;
type DialogKind = keyof typeof DEFAULT_TITLES;

let translateTitle: ((key: string) => string) | null = null;

// The page's translator, set once it exists: the shell would otherwise title
// a dialog in English whatever the page's language.
export function setDialogTitleTranslator(
  translate: ((key: string) => string) | null,
) {
  translateTitle = translate;
}

function defaultTitle(kind: DialogKind): string {
  return translateTitle?.(`file_dialog.${kind}`) ?? DEFAULT_TITLES[kind];
}

// Without native dialogs the user types the path instead.
function typedPath(options: OpenDialogOptions): string | string[] | null {
  if (typeof window === "undefined") return null;
  const typed = window.prompt(options.title)?.trim();
  if (!typed) return null;
  return options.multiple ? [typed] : typed;
}

async function dialog(
  operation: "plugin:dialog|open" | "plugin:dialog|save",
  asked: OpenDialogOptions,
  kind: DialogKind,
): Promise<string | string[] | null> {
  const options = { ...asked, title: asked.title ?? defaultTitle(kind) };
  if (!(await shellFeatures()).nativeDialogs) return typedPath(options);
  try {
    return await invoke<string | string[] | null>(operation, { options });
  } catch (error) {
    if (error !== NATIVE_DIALOGS_UNAVAILABLE) throw error;
    return typedPath(options);
  }
}

// The native open dialog: null when dismissed, a list with `multiple`.
export function openDialog(
  options: OpenDialogOptions = {},
): Promise<string | string[] | null> {
  return dialog(
    "plugin:dialog|open",
    options,
    options.directory ? "select_folder" : "open_file",
  );
}

export async function saveDialog(
  options: SaveDialogOptions = {},
): Promise<string | null> {
  return (await dialog("plugin:dialog|save", options, "save_file")) as
    string | null;
}

// The one chosen file, null when the dialog was dismissed.
export async function pickFile(
  options: Omit<OpenDialogOptions, "multiple"> = {},
): Promise<string | null> {
  const chosen = await openDialog({ ...options, multiple: false });
  return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
}

// The chosen files, none when the dialog was dismissed.
export async function pickFiles(
  options: Omit<OpenDialogOptions, "multiple"> = {},
): Promise<string[]> {
  const chosen = await openDialog({ ...options, multiple: true });
  if (chosen === null) return [];
  return Array.isArray(chosen) ? chosen : [chosen];
}

// The chosen folder, null when dismissed. The chooser opens in `current`
// (the value the folder replaces) where there is one, else in the home folder.
export async function pickFolder(
  title?: string,
  current?: string,
): Promise<string | null> {
  const chosen = await openDialog({
    directory: true,
    multiple: false,
    title,
    defaultPath: current || undefined,
  });
  return Array.isArray(chosen) ? (chosen[0] ?? null) : chosen;
}

// The shell's number for the application-data folder.
const APP_DATA_DIRECTORY = 14;

export function appDataDir(): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", {
    directory: APP_DATA_DIRECTORY,
  });
}

// A browser page outlives the program it talks to: after a restart it waits
// for the old run to go and the new one to answer on the same address.
const RESTART_POLL_MS = 500;
const RESTART_POLLS = 120;

async function reloadWhenBack(): Promise<void> {
  const answers = () =>
    invoke("plugin:app|version").then(
      () => true,
      () => false,
    );
  const pause = () =>
    new Promise((resolve) => setTimeout(resolve, RESTART_POLL_MS));
  let gone = false;
  for (let i = 0; i < RESTART_POLLS; i += 1) {
    await pause();
    const up = await answers();
    if (!up) gone = true;
    else if (gone) break;
  }
  window.location.reload();
}

// Restarts the whole program; the page starts again with the new run.
export async function restartApp(): Promise<void> {
  await invoke<null>("plugin:process|restart");
  if (transport.kind === "bridge") await reloadWhenBack();
}

// Whether the page is in the program's own window (WebKitGTK) rather than a
// browser under `kestrova --serve`.
export function inWindow(): boolean {
  return transport.kind === "window";
}

// The address under which the page loads a stored file: the window's file
// scheme (storage root and application-data folder only), or the bridge's
// file route (storage root only). Both refuse anything else.
export function fileAddressFor(kind: Transport["kind"], path: string): string {
  return kind === "window"
    ? `asset://localhost/${encodeURIComponent(path)}`
    : `/files/${encodeURIComponent(path)}`;
}

export function fileAddress(path: string): string {
  return fileAddressFor(transport.kind, path);
}

// Asks for the stored file at `address` (from `fileAddress`), with the proof
// of access the bridge wants, which an address alone cannot carry.
export function fetchFile(address: string): Promise<Response> {
  return transport.fetchFile(address);
}
