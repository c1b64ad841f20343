import { useQuery } from "@tanstack/react-query";
import {
  AlertCircle,
  AlertTriangle,
  CheckCircle2,
  FolderPlus,
  Inbox,
  Info,
  Settings,
  Upload,
} from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { isUnreachable } from "../../core/bridge/transport";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { WorkbenchTabs } from "../../components/layout/WorkbenchTabs";
import { useAddActions } from "../../components/layout/useAddActions";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { QueryError } from "../../components/ui/QueryError";
import { SkeletonLines } from "../../components/ui/Skeleton";
import { cn } from "../../components/ui/cn";
import { systemApi } from "../../core/bridge/api";
import { expiryRows } from "../../core/library/expiry";
import { missingDocRows } from "../../core/library/missingDocs";
import { appStore } from "../../core/stores/appStore";
import { ExpiringPanel } from "./ExpiringPanel";
import { InProgressPanel } from "./InProgressPanel";
import { RecentArchivesPanel } from "./RecentArchivesPanel";
import { useWorkbenchQueries } from "./useWorkbenchQueries";
import {
  activeJobs,
  attentionItems,
  EXPIRY_WINDOW_DAYS,
  greetingKey,
  type AttentionItem,
  type Tone,
} from "./workbenchData";

const toneIcon: Record<Tone, typeof Info> = {
  red: AlertCircle,
  amber: AlertTriangle,
  info: Info,
};
const toneColour: Record<Tone, string> = {
  red: "text-danger",
  amber: "text-warning",
  info: "text-primary",
};

// The home page: what needs attention, what is under way, recent archives and
// documents about to expire.
export function WorkbenchPage() {
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  if (!storageRoot) return <StorageUnset />;
  return <Workbench storageRoot={storageRoot} />;
}

function StorageUnset() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <div className="flex h-full items-center justify-center">
      <EmptyState
        icon={Settings}
        title={t("workbench.storage_unset_title")}
        description={t("workbench.storage_unset_desc")}
        actions={
          <Button onClick={() => navigate("/settings")}>
            {t("workbench.open_settings")}
          </Button>
        }
      />
    </div>
  );
}

function Workbench({ storageRoot }: { storageRoot: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const add = useAddActions();
  const q = useWorkbenchQueries();
  const storageOk = useQuery({
    queryKey: ["storage-root-valid", storageRoot],
    queryFn: () => systemApi.validate(storageRoot),
    staleTime: Infinity,
    retry: false,
  });
  const { report } = q;
  const jobs = q.jobs.data ?? [];

  const expiry = useMemo(
    () => expiryRows(report.archives, report.documents, EXPIRY_WINDOW_DAYS),
    [report.archives, report.documents],
  );
  const missing = useMemo(
    () =>
      missingDocRows(
        report.archives,
        report.documents,
        report.templates,
        report.naOverrides,
      ),
    [report.archives, report.documents, report.templates, report.naOverrides],
  );
  const items = attentionItems({
    inboxCount: q.inbox.data ?? 0,
    jobs,
    failedCount: q.jobCounts.data?.failed,
    suggestedCount: q.suggested.data ?? 0,
    dueCount: q.dueCount.data ?? 0,
    expiry,
    missing,
  });
  const total = items.reduce((sum, item) => sum + item.count, 0);
  const active = activeJobs(jobs);
  const newUser =
    !report.loading &&
    q.archives.isSuccess &&
    q.inbox.isSuccess &&
    report.archives.length === 0 &&
    (q.inbox.data ?? 0) === 0;

  // Failed lists that the attention items read from: their panel says so, and
  // the summary claims nothing.
  const attentionSources = [
    q.inbox,
    q.jobs,
    q.suggested,
    q.dueCount,
    q.archives,
    q.documents,
  ];
  const failedSource = attentionSources.find((s) => s.isError);

  const summary = report.loading
    ? "…"
    : failedSource
      ? ""
      : [
          total > 0 ? t("workbench.summary_attention", { count: total }) : "",
          active.length > 0
            ? t("workbench.summary_processing", { count: active.length })
            : "",
        ]
          .filter(Boolean)
          .join(" · ") || t("workbench.nothing_today");

  return (
    <div
      className="mx-auto max-w-5xl"
      data-testid="workbench"
      data-loaded={q.settled ? "true" : undefined}
    >
      <WorkbenchTabs />
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">
            {t(greetingKey(new Date().getHours()))}
          </h1>
          <p
            className="mt-1 text-sm text-muted-foreground"
            data-testid="workbench-summary"
          >
            {summary}
          </p>
        </div>
        <Button onClick={add.uploadFiles}>
          <Upload className="h-4 w-4" />
          {t("workbench.add_files")}
        </Button>
      </div>

      {storageOk.isError || storageOk.data === false ? (
        <button
          type="button"
          onClick={() => navigate("/settings")}
          className="mt-4 flex w-full items-center gap-2 rounded-md bg-danger px-3 py-2 text-left text-sm font-medium text-danger-foreground"
        >
          <AlertCircle className="h-4 w-4" />
          {isUnreachable(storageOk.error)
            ? t("workbench.program_unreachable")
            : t("workbench.storage_inaccessible")}
        </button>
      ) : null}

      {newUser ? (
        <EmptyState
          className="mt-8 bg-card"
          icon={Inbox}
          title={t("workbench.new_user_title")}
          description={t("workbench.new_user_desc")}
          actions={
            <>
              <Button onClick={add.newArchive}>
                <FolderPlus className="h-4 w-4" />
                {t("workbench.new_archive")}
              </Button>
              <Button variant="secondary" onClick={add.uploadFiles}>
                <Upload className="h-4 w-4" />
                {t("workbench.add_files")}
              </Button>
            </>
          }
        />
      ) : (
        <>
          <section className="mt-8" aria-labelledby="attention-heading">
            <div className="mb-3 flex items-center gap-2">
              <h2 id="attention-heading" className="text-sm font-semibold">
                {t("workbench.attention_title")}
              </h2>
              {total > 0 && <Badge variant="primary">{total}</Badge>}
            </div>
            {failedSource ? (
              <QueryError
                message="workbench.load_failed"
                error={failedSource.error}
                onRetry={() =>
                  attentionSources
                    .filter((s) => s.isError)
                    .forEach((s) => void s.refetch())
                }
              />
            ) : report.loading ? (
              <SkeletonLines
                lines={3}
                className="rounded-lg border border-border bg-card p-4"
              />
            ) : items.length === 0 ? (
              <div className="flex items-center gap-3 rounded-lg border border-border bg-card p-4">
                <CheckCircle2 className="h-5 w-5 text-success" />
                <div>
                  <p className="text-sm font-medium">
                    {t("workbench.all_caught_up_title")}
                  </p>
                  <p className="text-sm text-muted-foreground">
                    {t("workbench.all_caught_up_desc")}
                  </p>
                </div>
              </div>
            ) : (
              <ul
                className="divide-y divide-border rounded-lg border border-border bg-card"
                data-testid="attention-list"
              >
                {items.map((item) => (
                  <AttentionRow key={item.key} item={item} />
                ))}
              </ul>
            )}
          </section>

          <div className="mt-6 grid gap-6 md:grid-cols-2">
            <InProgressPanel
              query={q.jobs}
              active={active}
              documents={report.documents}
            />
            <RecentArchivesPanel query={q.archives} />
          </div>

          <ExpiringPanel
            query={q.documents}
            rows={expiry}
            loading={report.loading}
          />
        </>
      )}
    </div>
  );
}

function AttentionRow({ item }: { item: AttentionItem }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const Icon = toneIcon[item.tone];
  return (
    <li
      className="flex items-center gap-3 px-4 py-3"
      data-testid={`attention-${item.key}`}
    >
      <Icon className={cn("h-4 w-4 shrink-0", toneColour[item.tone])} />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">
          {t(`workbench.attention_${item.key}`, { count: item.count })}
        </p>
        {item.detail && (
          <p
            className="truncate text-xs text-muted-foreground"
            title={item.detail}
          >
            {item.detailKey ? t(item.detailKey) : item.detail}
          </p>
        )}
      </div>
      <Button
        size="xs"
        variant="secondary"
        onClick={() => navigate(item.to, { state: item.state })}
      >
        {t(item.actionKey)}
      </Button>
    </li>
  );
}
