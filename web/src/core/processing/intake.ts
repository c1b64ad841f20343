// Files taken into the inbox from the top bar, the palette, a drop on the
// window or the workbench: saved one after the other, each failure told by
// its own toast, and every saved file handed on for processing.
import type { QueryClient } from "@tanstack/react-query";
import { inboxApi } from "../bridge/api";
import { startInboxProcessing } from "./engine";
import { isDuplicateError } from "../bridge/errors";
import { isProgramGone } from "../bridge/transport";
import { coalescedRefresh } from "../app/coalescedRefresh";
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

// Past this many files of one outcome (already in the Inbox, failed,
// mended), one summary toast tells them instead of one toast per file.
export const FEW_FILES = 3;
export const INTAKE_SUMMARY_TOAST_MS = 6000;

type Outcome = "mended" | "duplicate" | "failed";

const OUTCOME_TOASTS: Record<
  Outcome,
  { one: string; summary: string; variant: NewToast["variant"] }
> = {
  mended: {
    one: "inbox.mended_toast",
    summary: "inbox.mended_summary",
    variant: "info",
  },
  duplicate: {
    one: "inbox.duplicate_toast",
    summary: "inbox.duplicates_summary",
    variant: "info",
  },
  failed: {
    one: "inbox.ingest_failed",
    summary: "inbox.ingest_failed_summary",
    variant: "error",
  },
};

// The names of the first few files, and how many more there are.
function namesOf(paths: readonly string[], t: Translate): string {
  const names = paths.slice(0, FEW_FILES).map(fileNameOf).join(", ");
  const more = paths.length - FEW_FILES;
  return more > 0 ? t("inbox.summary_names", { names, count: more }) : names;
}

function reportOutcome(
  outcome: Outcome,
  paths: readonly string[],
  t: Translate,
  deps: IntakeDeps,
) {
  const look = OUTCOME_TOASTS[outcome];
  if (paths.length > FEW_FILES) {
    deps.toast({
      message: t(look.summary, { count: paths.length }),
      variant: look.variant,
      detail: namesOf(paths, t),
      duration: INTAKE_SUMMARY_TOAST_MS,
    });
    return;
  }
  for (const path of paths)
    deps.toast({
      message: t(look.one),
      variant: look.variant,
      detail: fileNameOf(path),
      duration: INTAKE_FAILURE_TOAST_MS,
    });
}

// Saves each file into the inbox and answers how many were saved. Without a
// storage root nothing happens. The lists that show the inbox are refreshed
// together while files come in, not once per file. When the program stops
// answering, the files left are not tried: one toast says how many.
export async function ingestIntoInbox(
  paths: readonly string[],
  queryClient: QueryClient,
  t: Translate,
  deps: IntakeDeps = liveIntakeDeps,
): Promise<number> {
  const storageRoot = deps.storageRoot();
  if (!storageRoot) return 0;
  const sidecarPort = deps.sidecarPort();
  const refresher = coalescedRefresh(queryClient);
  const refreshInbox = () => refresher.request([queryKeys.inboxDocs()]);
  const outcomes: Record<Outcome, string[]> = {
    mended: [],
    duplicate: [],
    failed: [],
  };
  let saved = 0;
  let notTried = 0;
  for (const [index, path] of paths.entries()) {
    const started = deps.now();
    try {
      const document = await deps.ingest(path, storageRoot);
      refreshInbox();
      if (document.mended) {
        // The file was already in the Inbox, damaged on disk: nothing new to process.
        outcomes.mended.push(path);
        continue;
      }
      deps.recordSaveMs(deps.now() - started);
      saved += 1;
      deps.handOff(document, sidecarPort, refreshInbox);
    } catch (error) {
      if (isProgramGone(error)) {
        notTried = paths.length - index;
        break;
      }
      outcomes[isDuplicateError(error) ? "duplicate" : "failed"].push(path);
    }
  }
  for (const outcome of Object.keys(outcomes) as Outcome[])
    reportOutcome(outcome, outcomes[outcome], t, deps);
  if (saved > 0)
    deps.toast({
      message: t("inbox.saved_toast", { count: saved }),
      variant: "info",
      duration: INTAKE_SAVED_TOAST_MS,
    });
  if (notTried > 0) {
    deps.toast({
      message: t("inbox.unreachable", { count: notTried }),
      variant: "error",
      detail: t("inbox.unreachable_hint"),
      duration: 0,
    });
    // The sidebar's health would otherwise say all is well until its next poll.
    refresher.request([queryKeys.allSystemHealth()]);
  }
  void refresher.flush();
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
