import {
  AlertCircle,
  CheckCircle2,
  Clock,
  FolderOpen,
  Loader2,
  RotateCcw,
  XCircle,
  type LucideIcon,
} from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import type { JobStatus, ProcessingJob } from "../../core/bridge/types";
import { stageLabel, titleCase } from "../../core/library/stageLabel";
import { failureSentenceKey } from "../../core/processing/failureSentence";
import type { PageProgress } from "../../core/stores/ocrProgressStore";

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
export const statusKey = (status: string) =>
  status === "succeeded" ? "done" : status;

export interface JobCardProps {
  job: ProcessingJob;
  // The document's title or file name, once read.
  documentName: string | undefined;
  archiveName: string | undefined;
  // The OCR page progress of the job's document, while its OCR runs.
  pages: PageProgress | undefined;
  // Shared by every card: making a date formatter costs more than a render.
  formatDate(text: string): string;
  retrying: boolean;
  cancelling: boolean;
  onRetry(job: ProcessingJob): void;
  onOpenArchive(archiveId: string): void;
  onCancel(job: ProcessingJob): void;
}

// One job: its status, stage, progress and document, and what can be done
// with it. The card and each of its controls are named by the job's file, so
// that a reader moving from card to card or button to button hears which.
export const JobCard = memo(function JobCard({
  job,
  documentName,
  archiveName,
  pages,
  formatDate,
  retrying,
  cancelling,
  onRetry,
  onOpenArchive,
  onCancel,
}: JobCardProps) {
  const { t } = useTranslation();
  const look = STATUS_LOOK[job.status] ?? STATUS_LOOK.queued;
  const Icon = look.icon;
  const status = t(`processing.status_${statusKey(job.status)}`);
  const name = documentName || t("processing.unknown_document");
  const percent = Math.round(job.progress * 100);
  const errorKey = failureSentenceKey(job.error);
  const byPage = pages && job.documentId ? { [job.documentId]: pages } : {};
  return (
    <article
      data-testid="job-card"
      data-status={job.status}
      aria-label={t("processing.card_label", { name, status })}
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
        <Badge variant={look.badge}>{status}</Badge>
        <span className="text-sm font-medium">{titleCase(job.jobType)}</span>
        <span className="text-sm text-muted-foreground">
          {stageLabel(job, byPage, t)}
        </span>
      </div>
      {job.status === "running" && (
        <div
          className="mt-2 h-1.5 overflow-hidden rounded-full bg-muted"
          role="progressbar"
          aria-label={t("processing.progress_label", { name })}
          aria-valuenow={percent}
          aria-valuemin={0}
          aria-valuemax={100}
        >
          <div
            className="h-full bg-primary transition-[width]"
            style={{ width: `${percent}%` }}
          />
        </div>
      )}
      <p className="mt-2 truncate text-sm" title={name}>
        {name}
        {archiveName && (
          <span className="text-muted-foreground"> · {archiveName}</span>
        )}
      </p>
      {job.error && (
        <p className="mt-1 break-words text-xs text-danger" title={job.error}>
          {errorKey ? t(errorKey) : job.error}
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
              loading={retrying}
              aria-label={t("processing.retry_named", { name })}
              onClick={() => onRetry(job)}
            >
              <RotateCcw className="h-3.5 w-3.5" />
              {t("processing.retry")}
            </Button>
          )}
          {job.archiveId && (
            <Button
              variant="secondary"
              size="xs"
              aria-label={t("processing.open_archive_named", { name })}
              onClick={() => onOpenArchive(job.archiveId!)}
            >
              <FolderOpen className="h-3.5 w-3.5" />
              {t("processing.open_archive")}
            </Button>
          )}
          {(job.status === "queued" || job.status === "running") && (
            <Button
              variant="ghost"
              size="xs"
              disabled={cancelling}
              aria-label={t("processing.cancel_named", { name })}
              onClick={() => onCancel(job)}
            >
              {t("common.cancel")}
            </Button>
          )}
        </div>
      </div>
    </article>
  );
});
