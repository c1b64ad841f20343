import {
  keepPreviousData,
  useInfiniteQuery,
  useQuery,
  useQueryClient,
} from "@tanstack/react-query";
import { WorkbenchTabs } from "../../components/layout/WorkbenchTabs";
import { ListChecks, RefreshCw, RotateCcw } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { QueryFailure } from "../../components/QueryFailure";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { refresh } from "../../core/app/changes";
import { dateFormatter } from "../../core/app/format";
import {
  BUSY_POLL_MS,
  MAX_JOB_PAGE,
  POLL_MS,
  queryKeys,
  rowsOfPages,
  sharedQueries,
} from "../../core/app/queries";
import { archivePath, type NavigationState } from "../../core/app/routes";
import { archivesApi, documentsApi, jobsApi } from "../../core/bridge/api";
import { errorMessage } from "../../core/bridge/errors";
import type { JobCounts, ProcessingJob } from "../../core/bridge/types";
import {
  requeueProcessing,
  runInboxPipeline,
  triggerOcr,
} from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { ocrProgressStore } from "../../core/stores/ocrProgressStore";
import { pushToast } from "../../core/stores/toastStore";
import { JobCard } from "./JobCard";
import { retryJob, retryRefreshes, type RetryDeps } from "./retry";
import { retryEveryFailedJob } from "./retryAll";
import { WordSpace } from "../../components/ui/WordSpace";

const FILTERS = [
  "all",
  "queued",
  "running",
  "failed",
  "cancelled",
  "succeeded",
] as const;
type Filter = (typeof FILTERS)[number];

// A card's height before it is measured: one line of error text.
const CARD_ESTIMATE = 132;

const working = (counts: JobCounts | undefined) =>
  (counts?.queued ?? 0) + (counts?.running ?? 0) > 0;

export function ProcessingPage() {
  const { t, i18n } = useTranslation();
  const formatDate = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const arrivedWith = (location.state as NavigationState | null)?.filter;
  const [filter, setFilter] = useState<Filter>(arrivedWith ?? "all");
  useEffect(() => {
    if (arrivedWith)
      navigate(location.pathname, { replace: true, state: null });
  }, [arrivedWith, navigate, location.pathname]);

  // The library's own counts; the list shows its jobs a page at a time, so
  // what each refresh reads does not grow with the number of jobs.
  const counts = useQuery({
    ...sharedQueries.jobCounts(),
    refetchInterval: (query) =>
      working(query.state.data) ? BUSY_POLL_MS : POLL_MS,
  });
  const busy = working(counts.data);
  const jobs = useInfiniteQuery({
    ...sharedQueries.jobPages(filter === "all" ? undefined : filter),
    refetchInterval: busy ? BUSY_POLL_MS : POLL_MS,
    placeholderData: keepPreviousData,
  });
  const { hasNextPage, isFetchingNextPage, fetchNextPage } = jobs;
  const shown = useMemo(() => rowsOfPages(jobs.data?.pages), [jobs.data]);
  const readMore = useCallback(() => {
    if (hasNextPage && !isFetchingNextPage) void fetchNextPage();
  }, [hasNextPage, isFetchingNextPage, fetchNextPage]);

  // Only the shown jobs' documents are read for their names, each set once; a
  // job of a document added since asks again, a purged one never gets a name.
  const documentIds = useMemo(
    () =>
      [
        ...new Set(shown.flatMap((j) => (j.documentId ? [j.documentId] : []))),
      ].sort(),
    [shown],
  );
  const documents = useQuery({
    ...sharedQueries.documentsByIds(documentIds),
    enabled: jobs.isSuccess && documentIds.length > 0,
    placeholderData: keepPreviousData,
  });
  const archives = useQuery(sharedQueries.archives());
  const pages = useStore(ocrProgressStore, (s) => s.pages);
  const [retrying, setRetrying] = useState<ReadonlySet<string>>(new Set());
  const [cancelling, setCancelling] = useState<ReadonlySet<string>>(new Set());
  // While "Retry failed" runs: how many of how many are done.
  const [retryingAll, setRetryingAll] = useState<{
    done: number;
    total: number;
  } | null>(null);

  const count = (f: Filter) =>
    f === "all" ? (counts.data?.all ?? 0) : (counts.data?.[f] ?? 0);
  const failedCount = counts.data?.failed ?? 0;
  const docName = useMemo(() => {
    const names = new Map<string, string>();
    for (const d of documents.data ?? [])
      names.set(d.id, d.title || d.filename);
    return names;
  }, [documents.data]);
  const archiveName = useMemo(
    () => new Map((archives.data ?? []).map((a) => [a.id, a.name])),
    [archives.data],
  );

  const refreshJobs = () => refresh(client, [queryKeys.processingJobs()]);
  const setFlag = (set: typeof setRetrying, id: string, on: boolean) =>
    set((prev) => {
      const next = new Set(prev);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const retryDeps: RetryDeps = {
    storageRoot: () => appStore.getState().storageRoot,
    sidecarPort: () => appStore.getState().sidecarPort,
    getDocument: documentsApi.get,
    getArchive: archivesApi.get,
    cancelJob: (job, error) =>
      jobsApi.update(job.id, {
        status: "cancelled",
        stage: job.stage ?? "queued",
        error,
      }),
    requeue: requeueProcessing,
    runInboxPipeline,
    triggerOcr,
    ...retryRefreshes(client),
    sidecarMissing: () =>
      pushToast({
        message: t("processing.retry_sidecar_missing"),
        variant: "error",
        duration: 4000,
      }),
  };

  const retry = async (job: ProcessingJob) => {
    if (retrying.has(job.id)) return;
    setFlag(setRetrying, job.id, true);
    try {
      const outcome = await retryJob(job, retryDeps);
      if (outcome.kind === "document-gone")
        pushToast({
          message: t("processing.retry_doc_missing"),
          variant: "warn",
          duration: 3500,
        });
      if (outcome.kind === "read-failed")
        pushToast({
          message: t("processing.retry_failed"),
          detail: outcome.error,
          variant: "error",
        });
      await refreshJobs();
    } finally {
      setFlag(setRetrying, job.id, false);
    }
  };
  // Every failed job of the library, one after the other; what could not be
  // retried is told once for all, and the lists are refreshed once at the end.
  const retryAll = async () => {
    setRetryingAll({ done: 0, total: failedCount });
    try {
      const summary = await retryEveryFailedJob({
        listFailed: (size, after) => jobsApi.list("failed", size, after),
        pageSize: MAX_JOB_PAGE,
        retry: (job) => retryJob(job, retryDeps),
        progress: (done, total) => setRetryingAll({ done, total }),
      });
      if (summary.gone > 0)
        pushToast({
          message: t("processing.retry_all_gone", { count: summary.gone }),
          variant: "warn",
          duration: 3500,
        });
      if (summary.unread > 0)
        pushToast({
          message: t("processing.retry_all_unread", { count: summary.unread }),
          variant: "error",
        });
    } catch (error) {
      pushToast({
        message: t("processing.retry_failed"),
        detail: errorMessage(error),
        variant: "error",
      });
    } finally {
      setRetryingAll(null);
      await refreshJobs();
    }
  };
  const cancel = async (job: ProcessingJob) => {
    setFlag(setCancelling, job.id, true);
    try {
      await jobsApi.update(job.id, {
        status: "cancelled",
        stage: job.stage ?? "queued",
        error: t(
          job.status === "running"
            ? "processing.cancelled_while_running"
            : "processing.cancelled_by_user",
        ),
      });
      await refreshJobs();
    } catch (error) {
      pushToast({ message: errorMessage(error), variant: "error" });
    } finally {
      setFlag(setCancelling, job.id, false);
    }
  };
  const openArchive = (archiveId: string) => navigate(archivePath(archiveId));

  return (
    <div
      className="mx-auto max-w-5xl"
      data-testid="processing-page"
      data-ready={jobs.isSuccess && counts.isSuccess}
    >
      <WorkbenchTabs />
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">
            {t("nav.processing")}
          </h1>
          <p className="mt-1 text-sm text-muted-foreground">
            {t("processing.subtitle")}
          </p>
        </div>
        <div className="flex gap-2">
          {(failedCount > 0 || retryingAll) && (
            <Button
              variant="secondary"
              disabled={retrying.size > 0 || retryingAll !== null}
              loading={retryingAll !== null}
              onClick={() => void retryAll()}
            >
              {!retryingAll && <RotateCcw className="h-4 w-4" />}
              <span className="tabular-nums">
                {retryingAll
                  ? t("processing.retrying_all", {
                      done: retryingAll.done,
                      count: retryingAll.total,
                    })
                  : t("processing.retry_all", { count: failedCount })}
              </span>
            </Button>
          )}
          <Button
            variant="secondary"
            onClick={() => void refresh(client, [queryKeys.processingJobs()])}
          >
            <RefreshCw className="h-4 w-4" />
            {t("common.refresh")}
          </Button>
        </div>
      </div>

      <div
        className="mt-5 flex flex-wrap gap-2"
        role="group"
        aria-label={t("processing.filter_label")}
      >
        {FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            aria-pressed={filter === f}
            onClick={() => setFilter(f)}
            className={cn(
              "inline-flex h-8 items-center gap-1.5 rounded-full border px-3 text-sm transition-colors",
              "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
              filter === f
                ? "border-primary bg-primary text-primary-foreground"
                : "border-border bg-card text-foreground hover:bg-secondary",
            )}
          >
            {t(`processing.filter_${f === "succeeded" ? "done" : f}`)}
            <span className="tabular-nums opacity-75">
              <WordSpace />
              {count(f)}
            </span>
          </button>
        ))}
      </div>

      <div className="mt-4">
        {jobs.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-24 w-full" />
            ))}
          </div>
        ) : jobs.isError ? (
          <QueryFailure
            error={jobs.error}
            onRetry={() => void jobs.refetch()}
          />
        ) : shown.length === 0 ? (
          <EmptyState
            className="bg-card"
            icon={ListChecks}
            title={t("processing.empty_title")}
            description={t("processing.empty_desc")}
          />
        ) : (
          <WindowVirtualList
            items={shown}
            estimateSize={CARD_ESTIMATE}
            getKey={(job) => job.id}
            label={t("processing.list_label")}
            overscan={6}
            onEndReached={readMore}
            renderItem={(job) => (
              <div className="pb-2">
                <JobCard
                  job={job}
                  documentName={
                    job.documentId ? docName.get(job.documentId) : undefined
                  }
                  archiveName={
                    job.archiveId ? archiveName.get(job.archiveId) : undefined
                  }
                  pages={job.documentId ? pages[job.documentId] : undefined}
                  formatDate={formatDate}
                  retrying={retrying.has(job.id)}
                  cancelling={cancelling.has(job.id)}
                  onRetry={retry}
                  onOpenArchive={openArchive}
                  onCancel={cancel}
                />
              </div>
            )}
          />
        )}
        {isFetchingNextPage && <Skeleton className="h-24 w-full" aria-hidden />}
      </div>
    </div>
  );
}
