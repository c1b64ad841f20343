// Files taken into the inbox from the top bar, the palette, a drop on the
// window or the workbench: saved one after the other, each failure told by
// its own toast, and every saved file handed on for processing.
import type { QueryClient } from "@tanstack/react-query";
import { inboxApi } from "../bridge/api";
import { startInboxProcessing } from "./engine";
import { isDuplicateError } from "../bridge/errors";
import { recordPerfSample } from "../app/perf";
import { queryKeys } from "../app/queries";
import { isArchivePage } from "../app/routes";
import { appStore } from "../stores/appStore";
import { pushToast, type NewToast } from "../stores/toastStore";
import type { Document, ImportedDocument } from "../bridge/types";

export type Translate = (
  key: string,
  values?: Record<string, unknown>,
) => string;

export const INTAKE_FAILURE_TOAST_MS = 3500;
export const INTAKE_SAVED_TOAST_MS = 3000;

// Starts the processing of a document just saved into the inbox: its job and
// the inbox pipeline. `refreshInbox` is for after each step.
export type InboxHandOff = (
  document: Document,
  sidecarPort: number,
  refreshInbox: () => void,
) => void;

let handOff: InboxHandOff | null = startInboxProcessing;

// Replaces the hand-off; null saves files without processing them.
export function setInboxHandOff(next: InboxHandOff | null): void {
  handOff = next;
}

export interface IntakeDeps {
  ingest(sourcePath: string, storageRoot: string): Promise<ImportedDocument>;
  storageRoot(): string;
  sidecarPort(): number;
  toast(toast: NewToast): void;
  recordSaveMs(ms: number): void;
  now(): number;
  handOff(
    document: Document,
    sidecarPort: number,
    refreshInbox: () => void,
  ): void;
}

export const liveIntakeDeps: IntakeDeps = {
  ingest: (sourcePath, storageRoot) => inboxApi.ingest(sourcePath, storageRoot),
  storageRoot: () => appStore.getState().storageRoot,
  sidecarPort: () => appStore.getState().sidecarPort,
  toast: (toast) => void pushToast(toast),
  recordSaveMs: (ms) => recordPerfSample("uploadSafeSave", ms),
  now: () => performance.now(),
  handOff: (document, port, refreshInbox) =>
    handOff?.(document, port, refreshInbox),
};

// The last part of a path, with Windows separators read as "/".
export function fileNameOf(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/");
  return parts[parts.length - 1] || path;
}

// Saves each file into the inbox and answers how many were saved. Without a
// storage root nothing happens.
export async function ingestIntoInbox(
  paths: readonly string[],
  queryClient: QueryClient,
  t: Translate,
  deps: IntakeDeps = liveIntakeDeps,
): Promise<number> {
  const storageRoot = deps.storageRoot();
  if (!storageRoot) return 0;
  const sidecarPort = deps.sidecarPort();
  const refreshInbox = () =>
    void queryClient.invalidateQueries({ queryKey: queryKeys.inboxDocs() });
  let saved = 0;
  for (const path of paths) {
    const started = deps.now();
    try {
      const document = await deps.ingest(path, storageRoot);
      if (document.mended) {
        // The file was already in the Inbox, damaged on disk: nothing new to process.
        refreshInbox();
        deps.toast({
          message: t("inbox.mended_toast"),
          variant: "info",
          detail: fileNameOf(path),
          duration: INTAKE_FAILURE_TOAST_MS,
        });
        continue;
      }
      deps.recordSaveMs(deps.now() - started);
      saved += 1;
      refreshInbox();
      deps.handOff(document, sidecarPort, refreshInbox);
    } catch (error) {
      const duplicate = isDuplicateError(error);
      deps.toast({
        message: t(duplicate ? "inbox.duplicate_toast" : "inbox.ingest_failed"),
        variant: duplicate ? "info" : "error",
        detail: fileNameOf(path),
        duration: INTAKE_FAILURE_TOAST_MS,
      });
    }
  }
  if (saved > 0)
    deps.toast({
      message: t("inbox.saved_toast", { count: saved }),
      variant: "info",
      duration: INTAKE_SAVED_TOAST_MS,
    });
  return saved;
}

// The shell reports files dragged onto the window with their paths.
export const DRAG_EVENTS = {
  enter: "kestrova://drag-enter",
  over: "kestrova://drag-over",
  leave: "kestrova://drag-leave",
  drop: "kestrova://drag-drop",
} as const;

export interface DragPayload {
  paths?: string[];
  position?: { x: number; y: number };
}

// An archive page takes drops itself; elsewhere files need a storage folder.
export function acceptsInboxDrop(
  pathname: string,
  storageRoot: string,
): boolean {
  return storageRoot !== "" && !isArchivePage(pathname);
}
