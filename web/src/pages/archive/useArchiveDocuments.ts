import {
  useQuery,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { busyInterval, queryKeys, sharedQueries } from "../../core/app/queries";
import type { Document } from "../../core/bridge/types";

const working = (docs: Document[]) =>
  docs.some((d) => d.ocrStatus === "pending" || d.ocrStatus === "processing");

export interface ArchiveDocuments {
  // Every document, once read: what the tabs that add them up need.
  all: Document[] | undefined;
  // The rows the Files tab can show now: every document, or the first
  // `firstRows` while the whole list is still on its way.
  shown: Document[] | undefined;
  count: number | undefined;
  // The rows and the count are in (whole or first part).
  ready: boolean;
  // The whole list's failure: shown instead of the rows (the first ones
  // alone would read as the whole archive).
  error: unknown;
  refetch: () => unknown;
}

// Starts the reads an archive's page paints first, so that a click on a link
// to it has them on their way while the page it leaves is taken down.
export function prefetchArchiveOpen(
  client: QueryClient,
  archiveId: string,
  firstRows: number,
) {
  void client.prefetchQuery(sharedQueries.archive(archiveId));
  if (client.getQueryData(queryKeys.documents(archiveId)) !== undefined) return;
  void client.prefetchQuery(sharedQueries.firstDocuments(archiveId, firstRows));
  void client.prefetchQuery(sharedQueries.documentCount(archiveId));
}

// An archive's documents. Reading all of them can take a while on a big
// archive, so until they are in, the first `firstRows` and their number come
// from two short reads asked first: the Files tab paints from those.
export function useArchiveDocuments(
  archiveId: string,
  firstRows: number,
): ArchiveDocuments {
  const client = useQueryClient();
  // Read from the cache, not from the query below, so the short reads are
  // asked first; the page re-renders when the whole list arrives.
  const whole =
    client.getQueryData<Document[]>(queryKeys.documents(archiveId)) !==
    undefined;
  const first = useQuery({
    ...sharedQueries.firstDocuments(archiveId, firstRows),
    enabled: Boolean(archiveId) && !whole,
  });
  const count = useQuery({
    ...sharedQueries.documentCount(archiveId),
    enabled: Boolean(archiveId) && !whole,
  });
  // Asked once the first rows are shown, so its answer, long to read and
  // to add up, does not hold their first paint back.
  const all = useQuery({
    ...sharedQueries.documents(archiveId),
    enabled: Boolean(archiveId) && (whole || first.isFetched),
    refetchInterval: busyInterval(working),
  });
  if (all.data)
    return {
      all: all.data,
      shown: all.data,
      count: all.data.length,
      ready: true,
      error: all.error,
      refetch: all.refetch,
    };
  return {
    all: undefined,
    shown: first.data,
    count: count.data,
    ready: first.isSuccess && count.isSuccess,
    error: all.error,
    refetch: all.refetch,
  };
}
