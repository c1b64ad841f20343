// The shared queries of the page's query cache: their keys, where their data
// comes from and how often they refresh by themselves. Keys are lists, and
// refreshing a key refreshes every query whose key begins with it.
import {
  infiniteQueryOptions,
  QueryClient,
  queryOptions,
} from "@tanstack/react-query";
import {
  activityApi,
  archivesApi,
  conflictsApi,
  chatApi,
  documentsApi,
  inboxApi,
  jobsApi,
  notificationsApi,
  overridesApi,
  relationsApi,
  remindersApi,
  savedViewsApi,
  templatesApi,
} from "../bridge/api";
import { systemHealth } from "./health";
import type {
  JobCursor,
  JobStatus,
  ProcessingJob,
  Template,
} from "../bridge/types";
import { builtInTemplates } from "../library/templates";

export const STALE_MS = 30_000;
export const POLL_MS = 30_000;
export const HEALTH_POLL_MS = 60_000;
// While work is visibly under way, a page may poll faster.
export const BUSY_POLL_MS = 3_000;

export const JOBS_LIMIT = 200;
// A page of the Work Inbox's list: enough to fill a tall window twice.
export const JOB_PAGE = 100;
// The most jobs the program answers at once.
export const MAX_JOB_PAGE = 500;
export const NOTIFICATIONS_LIMIT = 50;
export const ACTIVITY_LIMIT = 50;
// The program answers this many summaries when asked for no more; the first
// page is smaller, enough to fill the window.
export const FIRST_SUMMARY_PAGE = 60;
export const SUMMARY_PAGE = 500;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: { queries: { retry: 1, staleTime: STALE_MS } },
  });
}

export const queryKeys = {
  // Without a limit, the prefix of every length asked for.
  activity: (archiveId: string | undefined, limit?: number) =>
    limit === undefined
      ? (["activity", archiveId] as const)
      : (["activity", archiveId, limit] as const),
  allActivity: (kind: string | undefined, limit: number = ACTIVITY_LIMIT) =>
    ["activity", "all", kind ?? "*", limit] as const,
  reminders: () => ["reminders"] as const,
  // Under the reminders, so what refreshes them refreshes these.
  suggestedReminderCount: () => ["reminders", "suggested-count"] as const,
  archiveReminders: (archiveId: string | undefined) =>
    ["reminders", "archive", archiveId] as const,
  tasksDueCount: () => ["tasks-due-count"] as const,
  systemHealth: (
    storageRoot: string,
    sidecarPort: number,
    modelServer: string,
  ) => ["system-health", storageRoot, sidecarPort, modelServer] as const,
  allSystemHealth: () => ["system-health"] as const,
  processingJobs: () => ["processing-jobs"] as const,
  // Under the jobs, so that what refreshes them refreshes these.
  jobCounts: () => ["processing-jobs", "counts"] as const,
  jobPages: (status: JobStatus | undefined) =>
    ["processing-jobs", "pages", status ?? "all"] as const,
  inboxDocs: () => ["inbox-docs"] as const,
  // Under the inbox, so what refreshes the inbox refreshes it.
  inboxCount: () => ["inbox-docs", "count"] as const,
  notifications: () => ["notifications"] as const,
  unreadCount: () => ["notifications", "unread-count"] as const,
  archives: () => ["archives"] as const,
  archive: (id: string | undefined) => ["archives", id] as const,
  archiveSummaries: () => ["archive-summaries"] as const,
  documents: (archiveId: string | undefined) =>
    ["documents", archiveId] as const,
  // Under the archive's documents, so what refreshes them refreshes these.
  firstDocuments: (archiveId: string | undefined, limit: number) =>
    ["documents", archiveId, "first", limit] as const,
  documentCount: (archiveId: string | undefined) =>
    ["documents", archiveId, "count"] as const,
  allDocuments: () => ["documents", "all"] as const,
  briefDocuments: () => ["documents", "all", "brief"] as const,
  documentsByIds: (ids: readonly string[]) =>
    ["documents", "all", "by-ids", ids] as const,
  filedValues: (lists: readonly string[], matching: readonly string[]) =>
    ["documents", "all", "filed-values", lists, matching] as const,
  reportItems: () => ["documents", "report-items"] as const,
  templates: () => ["templates"] as const,
  requiredDocOverrides: (archiveId: string | undefined) =>
    ["required-doc-overrides", archiveId] as const,
  conflictResolutions: (archiveId: string | undefined) =>
    ["conflict-resolutions", archiveId] as const,
  allRequiredDocOverrides: () => ["required-doc-overrides", "all"] as const,
  savedViews: (page: string) => ["saved-views", page] as const,
  keywordTotal: (query: string) => ["keyword-total", query] as const,
  chatConversations: () => ["chat-conversations"] as const,
  // Refreshed by shared changes; owned by the pages that read them.
  relations: () => ["relations"] as const,
  relationSuggestions: () => ["relations", "suggestions"] as const,
  trash: () => ["trash"] as const,
};

const polled = {
  refetchInterval: POLL_MS,
  refetchOnWindowFocus: true,
} as const;

// Queries that need an id stay idle without one.
const needs = (id: string | undefined): id is string => Boolean(id);

export const sharedQueries = {
  activity: (archiveId: string | undefined, limit: number = ACTIVITY_LIMIT) =>
    queryOptions({
      queryKey: queryKeys.activity(archiveId, limit),
      queryFn: () => activityApi.list(archiveId!, limit),
      enabled: needs(archiveId),
    }),
  conflictResolutions: (archiveId: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.conflictResolutions(archiveId),
      queryFn: () => conflictsApi.list(archiveId!),
      enabled: needs(archiveId),
    }),
  allActivity: (kind?: string, limit: number = ACTIVITY_LIMIT) =>
    queryOptions({
      queryKey: queryKeys.allActivity(kind, limit),
      queryFn: () => activityApi.listAll(kind, limit),
    }),
  reminders: () =>
    queryOptions({
      queryKey: queryKeys.reminders(),
      queryFn: () => remindersApi.list(),
    }),
  // An archive's Tasks tab shows its reminders alone: read alone, so what
  // its refreshes read does not grow with the rest of the library.
  archiveReminders: (archiveId: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.archiveReminders(archiveId),
      queryFn: () => remindersApi.list(archiveId!),
      enabled: needs(archiveId),
    }),
  // The frame and the workbench show how many suggestions wait for an
  // answer, on every page: counted by the program rather than read whole.
  suggestedReminderCount: () =>
    queryOptions({
      queryKey: queryKeys.suggestedReminderCount(),
      queryFn: () => remindersApi.suggestedCount(),
      ...polled,
    }),
  tasksDueCount: () =>
    queryOptions({
      queryKey: queryKeys.tasksDueCount(),
      queryFn: () => remindersApi.dueTaskCount(),
      ...polled,
    }),
  systemHealth: (
    storageRoot: string,
    sidecarPort: number,
    modelServer: string,
  ) =>
    queryOptions({
      queryKey: queryKeys.systemHealth(storageRoot, sidecarPort, modelServer),
      queryFn: () => systemHealth(storageRoot, sidecarPort),
      refetchInterval: HEALTH_POLL_MS,
      refetchOnWindowFocus: true,
      staleTime: STALE_MS,
    }),
  processingJobs: () =>
    queryOptions({
      queryKey: queryKeys.processingJobs(),
      queryFn: () => jobsApi.list(undefined, JOBS_LIMIT),
      ...polled,
    }),
  // The library's true count of jobs in each status.
  jobCounts: () =>
    queryOptions({
      queryKey: queryKeys.jobCounts(),
      queryFn: () => jobsApi.counts(),
      ...polled,
    }),
  // Every job (of one status), newest change first, a page at a time: each
  // page is read after the last job of the one before, so none repeats.
  jobPages: (status: JobStatus | undefined) =>
    infiniteQueryOptions({
      queryKey: queryKeys.jobPages(status),
      queryFn: ({ pageParam }) =>
        jobsApi.list(status, JOB_PAGE, pageParam ?? undefined),
      initialPageParam: null as JobCursor | null,
      getNextPageParam: nextJobPage(JOB_PAGE),
    }),
  inboxDocs: () =>
    queryOptions({
      queryKey: queryKeys.inboxDocs(),
      queryFn: () => inboxApi.list(),
      ...polled,
    }),
  // The frame and the workbench show how many files wait, on every page:
  // counted by the program rather than read whole.
  inboxCount: () =>
    queryOptions({
      queryKey: queryKeys.inboxCount(),
      queryFn: () => inboxApi.count(),
      ...polled,
    }),
  notifications: () =>
    queryOptions({
      queryKey: queryKeys.notifications(),
      queryFn: () => notificationsApi.list(NOTIFICATIONS_LIMIT),
      ...polled,
    }),
  unreadCount: () =>
    queryOptions({
      queryKey: queryKeys.unreadCount(),
      queryFn: () => notificationsApi.unreadCount(),
      ...polled,
    }),
  archives: () =>
    queryOptions({
      queryKey: queryKeys.archives(),
      queryFn: () => archivesApi.list(),
    }),
  relations: () =>
    queryOptions({
      queryKey: queryKeys.relations(),
      queryFn: () => relationsApi.list(),
    }),
  relationSuggestions: () =>
    queryOptions({
      queryKey: queryKeys.relationSuggestions(),
      queryFn: () => relationsApi.suggestions(),
    }),
  archive: (id: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.archive(id),
      queryFn: () => archivesApi.get(id!),
      enabled: needs(id),
    }),
  // Every archive's summary, in the list's default order: a small first
  // page shows the top of the list while the rest is read.
  archiveSummaries: () =>
    infiniteQueryOptions({
      queryKey: queryKeys.archiveSummaries(),
      queryFn: ({ pageParam }) =>
        archivesApi.summaries(pageParam.limit, pageParam.offset),
      initialPageParam: { limit: FIRST_SUMMARY_PAGE, offset: 0 },
      getNextPageParam: nextPageOf(SUMMARY_PAGE),
    }),
  documents: (archiveId: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.documents(archiveId),
      queryFn: () => documentsApi.list(archiveId!),
      enabled: needs(archiveId),
    }),
  firstDocuments: (archiveId: string | undefined, limit: number) =>
    queryOptions({
      queryKey: queryKeys.firstDocuments(archiveId, limit),
      queryFn: () => documentsApi.list(archiveId!, limit),
      enabled: needs(archiveId),
    }),
  documentCount: (archiveId: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.documentCount(archiveId),
      queryFn: () => documentsApi.count(archiveId!),
      enabled: needs(archiveId),
    }),
  allDocuments: () =>
    queryOptions({
      queryKey: queryKeys.allDocuments(),
      queryFn: () => documentsApi.listAll(),
    }),
  // Every document as a brief line, a small first page (enough to fill the
  // window) and then large ones, so a large library shows its newest
  // documents at once while the rest arrives.
  briefDocuments: () =>
    infiniteQueryOptions({
      queryKey: queryKeys.briefDocuments(),
      queryFn: ({ pageParam }) =>
        documentsApi.listBrief(pageParam.limit, pageParam.offset),
      initialPageParam: { limit: FIRST_BRIEF_PAGE, offset: 0 },
      getNextPageParam: nextPageOf(NEXT_BRIEF_PAGE),
    }),
  documentsByIds: (ids: readonly string[]) =>
    queryOptions({
      queryKey: queryKeys.documentsByIds(ids),
      queryFn: () => documentsApi.listByIdsWithoutText(ids),
    }),
  filedValues: (lists: readonly string[], matching: readonly string[]) =>
    queryOptions({
      queryKey: queryKeys.filedValues(lists, matching),
      queryFn: () => documentsApi.listFiledValues(lists, matching),
    }),
  reportItems: () =>
    queryOptions({
      queryKey: queryKeys.reportItems(),
      queryFn: () => documentsApi.listReportItems(),
    }),
  // Every template, the built-in ones (defined in the page) first: each
  // reader of the key gets the same list and picks what it shows.
  templates: () =>
    queryOptions({
      queryKey: queryKeys.templates(),
      queryFn: async (): Promise<Template[]> => [
        ...builtInTemplates,
        ...(await templatesApi.list()),
      ],
    }),
  requiredDocOverrides: (archiveId: string | undefined) =>
    queryOptions({
      queryKey: queryKeys.requiredDocOverrides(archiveId),
      queryFn: () => overridesApi.list(archiveId!),
      enabled: needs(archiveId),
    }),
  allRequiredDocOverrides: () =>
    queryOptions({
      queryKey: queryKeys.allRequiredDocOverrides(),
      queryFn: () => overridesApi.listAll(),
    }),
  savedViews: (page: string) =>
    queryOptions({
      queryKey: queryKeys.savedViews(page),
      queryFn: () => savedViewsApi.list(page),
    }),
  chatConversations: () =>
    queryOptions({
      queryKey: queryKeys.chatConversations(),
      queryFn: () => chatApi.listConversations(),
    }),
};

// Paged lists: a first page, then pages of one size asked for in turn until
// one comes back short.
export const FIRST_BRIEF_PAGE = 100;
export const NEXT_BRIEF_PAGE = 5000;

interface PageParam {
  limit: number;
  offset: number;
}

// The page after `last` in pages of `size`, or none when `last` came back
// short.
export function nextPageOf(size: number) {
  return (
    last: readonly unknown[],
    _pages: unknown,
    param: PageParam,
  ): PageParam | undefined =>
    last.length < param.limit
      ? undefined
      : { limit: size, offset: param.offset + last.length };
}

// The job after which the page that follows `last` starts; none after a
// short page.
export function nextJobPage(size: number) {
  return (last: readonly ProcessingJob[]): JobCursor | undefined => {
    const end = last[last.length - 1];
    return last.length < size || !end
      ? undefined
      : { updatedAt: end.updatedAt, id: end.id };
  };
}

// The rows of the pages read so far, each once: a row that moved down
// between two reads (another was added or raised above it) comes back in
// the next page.
export function rowsOfPages<T extends { id: string }>(
  pages: readonly (readonly T[])[] | undefined,
): T[] {
  const seen = new Set<string>();
  const rows: T[] = [];
  for (const page of pages ?? [])
    for (const row of page) {
      if (seen.has(row.id)) continue;
      seen.add(row.id);
      rows.push(row);
    }
  return rows;
}

// A polling interval that speeds up while `busy` holds for the data at hand,
// for the workbench's jobs and the inbox page's documents.
export function busyInterval<T>(busy: (data: T) => boolean) {
  return (query: { state: { data?: T } }): number =>
    query.state.data !== undefined && busy(query.state.data)
      ? BUSY_POLL_MS
      : POLL_MS;
}
