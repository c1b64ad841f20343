import {
  keepPreviousData,
  useQuery,
  useQueryClient,
} from "@tanstack/react-query";
import { WorkbenchTabs } from "../../components/layout/WorkbenchTabs";
import {
  AlertCircle,
  CheckCircle2,
  Clock,
  FolderOpen,
  ListChecks,
  Loader2,
  RefreshCw,
  RotateCcw,
  XCircle,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { QueryFailure } from "../../components/QueryFailure";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { refresh, refreshes } from "../../core/app/changes";
import { dateFormatter } from "../../core/app/format";
import { busyInterval, queryKeys, sharedQueries } from "../../core/app/queries";
import { archivePath, type NavigationState } from "../../core/app/routes";
import { archivesApi, documentsApi, jobsApi } from "../../core/bridge/api";
import { errorMessage } from "../../core/bridge/errors";
import type { JobStatus, ProcessingJob } from "../../core/bridge/types";
import {
  requeueProcessing,
  runInboxPipeline,
  triggerOcr,
} from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { ocrProgressStore } from "../../core/stores/ocrProgressStore";
import { pushToast } from "../../core/stores/toastStore";
import { stageLabel, titleCase } from "../../core/library/stageLabel";
import { failureSentenceKey } from "../../core/processing/failureSentence";
import { retryJob, type RetryDeps } from "./retry";

const FILTERS = [
  "all",
  "queued",
  "running",
  "failed",
  "cancelled",
  "succeeded",
] as const;
type Filter = (typeof FILTERS)[number];

const STATUS_LOOK: Record<
  JobStatus,
  { icon: LucideIcon; badge: BadgeVariant }
> = {
  queued: { icon: Clock, badge: "neutral" },
  running: { icon: Loader2, badge: "info" },
  succeeded: { icon: CheckCircle2, badge: "success" },
  failed: { icon: AlertCircle, badge: "danger" },
  cancelled: { icon: XCircle, badge: "secondary" },
};
// "succeeded" reads "Done".
const statusKey = (status: string) =>
  status === "succeeded" ? "done" : status;

const working = (jobs: ProcessingJob[]) =>
  jobs.some((j) => j.status === "queued" || j.status === "running");

export function ProcessingPage() {
  const { t, i18n } = useTranslation();
  // One formatter for every card: making one costs more than a render.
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

  const jobs = useQuery({
    ...sharedQueries.processingJobs(),
    refetchInterval: busyInterval(working),
  });
  const all = jobs.data ?? [];
  // Only the jobs' documents are read for their names, each set once; a job
  // of a document added since asks again, a purged one never gets a name.
  const documentIds = useMemo(
    () =>
      [
        ...new Set(all.flatMap((j) => (j.documentId ? [j.documentId] : []))),
      ].sort(),
    [all],
  );
  const documents = useQuery({
    ...sharedQueries.documentsByIds(documentIds),
    enabled: jobs.isSuccess,
    placeholderData: keepPreviousData,
  });
  const archives = useQuery(sharedQueries.archives());
  const pages = useStore(ocrProgressStore, (s) => s.pages);
  const [retrying, setRetrying] = useState<ReadonlySet<string>>(new Set());
  const [cancelling, setCancelling] = useState<ReadonlySet<string>>(new Set());

  const counts = useMemo(() => {
    const c: Record<string, number> = { all: all.length };
    for (const job of all) c[job.status] = (c[job.status] ?? 0) + 1;
    return c;
  }, [all]);
  const shown = filter === "all" ? all : all.filter((j) => j.status === filter);
  const failed = all.filter((j) => j.status === "failed");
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

  const errorSentence = (error: string) => {
    const key = failureSentenceKey(error);
    return key ? t(key) : error;
  };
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
    refreshDocuments: () =>
      void refresh(client, [["documents"], queryKeys.inboxDocs()]),
    refreshReminders: () => void refresh(client, refreshes.reminder()),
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
  const retryAll = async () => {
    for (const job of failed) await retry(job);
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

  return (
    <div
      className="mx-auto max-w-5xl"
      data-testid="processing-page"
      data-ready={jobs.isSuccess}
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
          {failed.length > 0 && (
            <Button
              variant="secondary"
              disabled={retrying.size > 0}
              onClick={() => void retryAll()}
            >
              <RotateCcw className="h-4 w-4" />
              {t("processing.retry_all", { count: failed.length })}
            </Button>
          )}
          <Button variant="secondary" onClick={() => void jobs.refetch()}>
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
            <span className="tabular-nums opacity-75">{counts[f] ?? 0}</span>
          </button>
        ))}
      </div>

      <div className="mt-4 space-y-2">
        {jobs.isPending ? (
          [0, 1, 2, 3].map((i) => <Skeleton key={i} className="h-24 w-full" />)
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
          shown.map((job) => {
            const look = STATUS_LOOK[job.status] ?? STATUS_LOOK.queued;
            const Icon = look.icon;
            const archive = job.archiveId
              ? archiveName.get(job.archiveId)
              : undefined;
            return (
              <article
                key={job.id}
                data-testid="job-card"
                data-status={job.status}
                className="rounded-lg border border-border bg-card px-4 py-3 shadow-card"
              >
                <div className="flex flex-wrap items-center gap-2">
                  <Icon
                    className={cn(
                      "h-4 w-4 text-muted-foreground",
                      job.status === "running" && "animate-spin",
                    )}
                    aria-hidden
                  />
                  <Badge variant={look.badge}>
                    {t(`processing.status_${statusKey(job.status)}`)}
                  </Badge>
                  <span className="text-sm font-medium">
                    {titleCase(job.jobType)}
                  </span>
                  <span className="text-sm text-muted-foreground">
                    {stageLabel(job, pages, t)}
                  </span>
                </div>
                {job.status === "running" && (
                  <div
                    className="mt-2 h-1.5 overflow-hidden rounded-full bg-muted"
                    role="progressbar"
                    aria-valuenow={Math.round(job.progress * 100)}
                    aria-valuemin={0}
                    aria-valuemax={100}
                  >
                    <div
                      className="h-full bg-primary transition-[width]"
                      style={{ width: `${Math.round(job.progress * 100)}%` }}
                    />
                  </div>
                )}
                <p className="mt-2 truncate text-sm">
                  {(job.documentId && docName.get(job.documentId)) ||
                    t("processing.unknown_document")}
                  {archive && (
                    <span className="text-muted-foreground"> · {archive}</span>
                  )}
                </p>
                {job.error && (
                  <p
                    className="mt-1 break-words text-xs text-danger"
                    title={job.error}
                  >
                    {errorSentence(job.error)}
                  </p>
                )}
                <div className="mt-2 flex flex-wrap items-center justify-between gap-2">
                  <p className="text-xs text-muted-foreground">
                    {t("processing.updated")} {formatDate(job.updatedAt)} ·{" "}
                    {t("processing.attempts", {
                      attempts: job.attempts,
                      max: job.maxAttempts,
                    })}
                  </p>
                  <div className="flex gap-1.5">
                    {job.status === "failed" && (
                      <Button
                        size="xs"
                        loading={retrying.has(job.id)}
                        onClick={() => void retry(job)}
                      >
                        <RotateCcw className="h-3.5 w-3.5" />
                        {t("processing.retry")}
                      </Button>
                    )}
                    {job.archiveId && (
                      <Button
                        variant="secondary"
                        size="xs"
                        onClick={() => navigate(archivePath(job.archiveId!))}
                      >
                        <FolderOpen className="h-3.5 w-3.5" />
                        {t("processing.open_archive")}
                      </Button>
                    )}
                    {(job.status === "queued" || job.status === "running") && (
                      <Button
                        variant="ghost"
                        size="xs"
                        disabled={cancelling.has(job.id)}
                        onClick={() => void cancel(job)}
                      >
                        {t("common.cancel")}
                      </Button>
                    )}
                  </div>
                </div>
              </article>
            );
          })
        )}
      </div>
    </div>
  );
}
