// Changes that several pages make, with the steps each takes and the cached
// lists it refreshes afterwards. A refresh of a key reaches every query whose
// key begins with it.
import type { QueryClient, QueryKey } from "@tanstack/react-query";
import {
  archivesApi,
  documentsApi,
  logActivity,
  notificationsApi,
  overridesApi,
  remindersApi,
  savedViewsApi,
  templatesApi,
  type NewActivity,
} from "../bridge/api";
import { queryKeys } from "./queries";
import { vectorDbPath, vectorDelete } from "../bridge/sidecar";
import { appStore } from "../stores/appStore";
import type {
  CreateArchivePayload,
  CreateSavedViewPayload,
  CreateTemplatePayload,
  NewReminder,
  UpdateArchivePayload,
  UploadDocumentPayload,
} from "../bridge/types";

const remindersAndCount = () => [
  queryKeys.reminders(),
  queryKeys.tasksDueCount(),
];

// What each change refreshes.
export const refreshes = {
  reminder: remindersAndCount,
  notificationsRead: () => [queryKeys.notifications()],
  archivePinned: () => [queryKeys.archiveSummaries()],
  archiveCreated: () => [queryKeys.archives(), queryKeys.archiveSummaries()],
  archiveUpdated: (id: string) => [queryKeys.archives(), queryKeys.archive(id)],
  archiveTrashed: () => [
    queryKeys.archives(),
    queryKeys.archiveSummaries(),
    ["documents"],
    queryKeys.reminders(),
    queryKeys.relations(),
    queryKeys.trash(),
  ],
  fileImported: (archiveId: string) => [queryKeys.documents(archiveId)],
  documentTrashed: (archiveId: string | undefined) => [
    ...(archiveId ? [queryKeys.documents(archiveId)] : []),
    ["documents"],
    queryKeys.archiveSummaries(),
    queryKeys.inboxDocs(),
    queryKeys.relationSuggestions(),
    queryKeys.trash(),
  ],
  templates: () => [queryKeys.templates()],
  requiredDocOverrides: () => [["required-doc-overrides"]],
  savedViews: (page: string) => [queryKeys.savedViews(page)],
  // A job's end can change a document's state and leave a notification.
  jobsChanged: () => [
    queryKeys.processingJobs(),
    queryKeys.inboxDocs(),
    queryKeys.notifications(),
    queryKeys.unreadCount(),
  ],
} satisfies Record<string, (...args: never[]) => QueryKey[]>;

export function refresh(
  client: QueryClient,
  keys: readonly QueryKey[],
): Promise<void> {
  return Promise.all(
    keys.map((queryKey) => client.invalidateQueries({ queryKey })),
  ).then(() => undefined);
}

// The commands the shared changes send, and where the page's services are.
export interface ChangeOps {
  reminders: typeof remindersApi;
  notifications: Pick<typeof notificationsApi, "markRead" | "markAllRead">;
  archives: Pick<
    typeof archivesApi,
    "setPinned" | "create" | "update" | "delete"
  >;
  documents: Pick<typeof documentsApi, "ingest" | "delete">;
  templates: Pick<typeof templatesApi, "create" | "delete">;
  overrides: Pick<typeof overridesApi, "set" | "clear">;
  savedViews: Pick<typeof savedViewsApi, "create" | "delete">;
  logActivity(entry: NewActivity): void;
  vectorDelete(
    sidecarPort: number,
    documentId: string,
    dbPath: string,
  ): Promise<void>;
  storageRoot(): string;
  sidecarPort(): number;
}

export const liveChangeOps: ChangeOps = {
  reminders: remindersApi,
  notifications: notificationsApi,
  archives: archivesApi,
  documents: documentsApi,
  templates: templatesApi,
  overrides: overridesApi,
  savedViews: savedViewsApi,
  logActivity,
  vectorDelete: (port, id, dbPath) => vectorDelete(port, id, dbPath),
  storageRoot: () => appStore.getState().storageRoot,
  sidecarPort: () => appStore.getState().sidecarPort,
};

// The activity each closing step of a reminder leaves, by kind only.
export const REMINDER_ACTIVITY = {
  reject: "suggestion_rejected",
  complete: "task_completed",
  dismiss: "task_dismissed",
} as const;

export function sharedChanges(
  client: QueryClient,
  ops: ChangeOps = liveChangeOps,
) {
  // Runs the command, then refreshes; a failed command refreshes nothing.
  const then =
    <A extends unknown[], R>(
      run: (...args: A) => Promise<R>,
      keys: (...args: A) => QueryKey[],
    ) =>
    async (...args: A): Promise<R> => {
      const result = await run(...args);
      await refresh(client, keys(...args));
      return result;
    };

  const closeReminder = <A extends unknown[]>(
    run: (id: string, ...rest: A) => Promise<unknown>,
    kind: (typeof REMINDER_ACTIVITY)[keyof typeof REMINDER_ACTIVITY],
  ) =>
    then(async (id: string, ...rest: A) => {
      await run(id, ...rest);
      ops.logActivity({ kind });
    }, remindersAndCount);

  return {
    createReminder: then(
      (r: NewReminder) => ops.reminders.create(r),
      remindersAndCount,
    ),
    updateReminder: then(
      (id: string, title: string, dueDate: string, notes?: string) =>
        ops.reminders.update(id, title, dueDate, notes),
      remindersAndCount,
    ),
    deleteReminder: then(
      (id: string) => ops.reminders.remove(id),
      remindersAndCount,
    ),
    acceptReminder: then(
      (id: string) => ops.reminders.accept(id),
      remindersAndCount,
    ),
    rejectReminder: closeReminder(
      (id) => ops.reminders.reject(id),
      REMINDER_ACTIVITY.reject,
    ),
    completeReminder: closeReminder(
      (id) => ops.reminders.complete(id),
      REMINDER_ACTIVITY.complete,
    ),
    dismissReminder: closeReminder(
      (id, reason: string) => ops.reminders.dismiss(id, reason),
      REMINDER_ACTIVITY.dismiss,
    ),
    snoozeReminder: then(
      (id: string, until: string) => ops.reminders.snooze(id, until),
      remindersAndCount,
    ),

    markNotificationRead: then(
      (id: string) => ops.notifications.markRead(id),
      refreshes.notificationsRead,
    ),
    markAllNotificationsRead: then(
      () => ops.notifications.markAllRead(),
      refreshes.notificationsRead,
    ),

    setArchivePinned: then(
      (id: string, pinned: boolean) => ops.archives.setPinned(id, pinned),
      refreshes.archivePinned,
    ),
    createArchive: then(
      (payload: CreateArchivePayload) => ops.archives.create(payload),
      refreshes.archiveCreated,
    ),
    updateArchive: then(
      (id: string, payload: UpdateArchivePayload) =>
        ops.archives.update(id, payload),
      (id) => refreshes.archiveUpdated(id),
    ),
    // The archive's documents leave the vector index too, when there is one.
    trashArchive: then(async (id: string) => {
      const documentIds = await ops.archives.delete(id);
      const root = ops.storageRoot();
      if (root) {
        for (const documentId of documentIds)
          void ops.vectorDelete(
            ops.sidecarPort(),
            documentId,
            vectorDbPath(root),
          );
      }
      ops.logActivity({ kind: "archive_trashed", archiveId: id });
      return documentIds;
    }, refreshes.archiveTrashed),

    importFile: then(
      (payload: UploadDocumentPayload) =>
        ops.documents.ingest(payload, ops.storageRoot()),
      (payload) => refreshes.fileImported(payload.archiveId),
    ),
    // `archiveId` is the archive whose list shows the document, if any.
    trashDocument: then(
      async (documentId: string, _archiveId?: string) => {
        const root = ops.storageRoot();
        if (root)
          await ops.vectorDelete(
            ops.sidecarPort(),
            documentId,
            vectorDbPath(root),
          );
        await ops.documents.delete(documentId);
      },
      (_documentId, archiveId) => refreshes.documentTrashed(archiveId),
    ),

    createTemplate: then(
      (payload: CreateTemplatePayload) => ops.templates.create(payload),
      refreshes.templates,
    ),
    deleteTemplate: then(
      (id: string) => ops.templates.delete(id),
      refreshes.templates,
    ),

    setRequiredDocOverride: then(
      (archiveId: string, docKey: string, status: string, reason?: string) =>
        ops.overrides.set(archiveId, docKey, status, reason),
      refreshes.requiredDocOverrides,
    ),
    clearRequiredDocOverride: then(
      (archiveId: string, docKey: string) =>
        ops.overrides.clear(archiveId, docKey),
      refreshes.requiredDocOverrides,
    ),

    createSavedView: then(
      (payload: CreateSavedViewPayload) => ops.savedViews.create(payload),
      (payload) => refreshes.savedViews(payload.page),
    ),
    deleteSavedView: then(
      (id: string, _page: string) => ops.savedViews.delete(id),
      (_id, page) => refreshes.savedViews(page),
    ),
  };
}

export type SharedChanges = ReturnType<typeof sharedChanges>;
