// The trash as the trash page and the settings page use it: its three cached
// lists and the actions that empty it, each followed by the page's own work
// (vectors back for what is restored, an activity entry) and one refresh of
// every list the item may reappear in or vanish from.
import {
  queryOptions,
  type QueryClient,
  type QueryKey,
} from "@tanstack/react-query";
import {
  archivesApi,
  documentsApi,
  logActivity,
  trashApi,
  type NewActivity,
} from "../bridge/api";
import { refresh } from "../app/changes";
import { queryKeys } from "../app/queries";
import { appStore } from "../stores/appStore";

export const trashKeys = {
  documents: () => [...queryKeys.trash(), "documents"] as const,
  archives: () => [...queryKeys.trash(), "archives"] as const,
  stats: () => [...queryKeys.trash(), "stats"] as const,
};

export const trashQueries = {
  documents: () =>
    queryOptions({
      queryKey: trashKeys.documents(),
      queryFn: () => documentsApi.listTrashed(),
    }),
  archives: () =>
    queryOptions({
      queryKey: trashKeys.archives(),
      queryFn: () => archivesApi.listTrashed(),
    }),
  stats: () =>
    queryOptions({
      queryKey: trashKeys.stats(),
      queryFn: () => trashApi.stats(),
    }),
};

// An item leaving the trash can show up, or stop showing, in any of these.
export const TRASH_REFRESHES: readonly QueryKey[] = [
  queryKeys.trash(),
  queryKeys.archives(),
  queryKeys.archiveSummaries(),
  ["documents"],
  queryKeys.reminders(),
  queryKeys.relations(),
  queryKeys.inboxDocs(),
];

export interface TrashOps {
  documents: Pick<typeof documentsApi, "restore" | "purge">;
  archives: Pick<typeof archivesApi, "restore" | "purge">;
  trash: Pick<typeof trashApi, "empty" | "stats">;
  // Puts a restored document's text back into the vector index; never fails.
  reindex(documentId: string, sidecarPort: number): Promise<void>;
  logActivity(entry: NewActivity): void;
  storageRoot(): string;
  sidecarPort(): number;
}

// The live operations; the re-index comes from the processing engine, which
// is loaded only when something is restored.
export const liveTrashOps: TrashOps = {
  documents: documentsApi,
  archives: archivesApi,
  trash: trashApi,
  reindex: async (documentId, sidecarPort) => {
    const { reindexDocumentVectors } = await import("../processing/engine");
    await reindexDocumentVectors(documentId, sidecarPort);
  },
  logActivity,
  storageRoot: () => appStore.getState().storageRoot,
  sidecarPort: () => appStore.getState().sidecarPort,
};

// A failed command rejects, writes no activity and refreshes nothing.
export function trashActions(
  client: QueryClient,
  ops: TrashOps = liveTrashOps,
) {
  const then =
    <A extends unknown[], R>(run: (...args: A) => Promise<R>) =>
    async (...args: A): Promise<R> => {
      const result = await run(...args);
      await refresh(client, TRASH_REFRESHES);
      return result;
    };
  const reindex = (documentId: string) =>
    ops.reindex(documentId, ops.sidecarPort()).catch(() => undefined);

  return {
    restoreDocument: then(async (id: string) => {
      await ops.documents.restore(id);
      await reindex(id);
      ops.logActivity({ kind: "file_restored", documentId: id });
    }),
    purgeDocument: then(async (id: string) => {
      await ops.documents.purge(id, ops.storageRoot());
      ops.logActivity({ kind: "file_purged", documentId: id });
    }),
    // The archive's documents come back with it, and into the index together.
    restoreArchive: then(async (id: string) => {
      const documentIds = await ops.archives.restore(id);
      await Promise.all(documentIds.map(reindex));
      ops.logActivity({ kind: "archive_restored", archiveId: id });
    }),
    purgeArchive: then(async (id: string) => {
      await ops.archives.purge(id, ops.storageRoot());
      ops.logActivity({ kind: "archive_purged", archiveId: id });
    }),
    // Answers how many items stayed in the trash: the program skips what it
    // cannot delete, and only the trash read again tells what is left.
    emptyTrash: then(async (): Promise<number> => {
      await ops.trash.empty(ops.storageRoot());
      const left = await ops.trash.stats();
      return left.documentCount + left.archiveCount;
    }),
  };
}

export type TrashActions = ReturnType<typeof trashActions>;

// Moves `items` to the trash one after the other with `trashOne`; a failure
// leaves that item where it is and goes on. Answers how many went.
export async function trashEach<T>(
  items: readonly T[],
  trashOne: (item: T) => Promise<unknown>,
): Promise<number> {
  let moved = 0;
  for (const item of items)
    await trashOne(item).then(
      () => (moved += 1),
      () => undefined,
    );
  return moved;
}
