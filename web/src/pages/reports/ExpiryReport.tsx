import { BellPlus, CalendarClock, Printer } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { cn } from "../../components/ui/cn";
import type { SharedChanges } from "../../core/app/changes";
import { dateFormatter } from "../../core/app/format";
import {
  archiveDocumentPath,
  archivePath,
  type NavigationState,
} from "../../core/app/routes";
import {
  expiryRows,
  type ExpiryBucket,
  type ExpiryRow,
} from "../../core/library/expiry";
import type { ReportData } from "../../core/library/reportData";
import { pushToast } from "../../core/stores/toastStore";
import { ReportChip } from "./ReportChip";
import { ALL_WINDOW, EXPIRY_WINDOWS, expiryStatus } from "./reportViews";

// Longer lists are drawn only where they are in view, except on paper.
export const VIRTUAL_FROM_ROWS = 200;
// A row's height in English; rows that wrap are measured once shown.
const ROW_HEIGHT = 60;

const BUCKET_BADGE: Record<ExpiryBucket, BadgeVariant> = {
  overdue: "danger",
  "30": "warning",
  "60": "warning",
  "90": "info",
  later: "neutral",
};
const BUCKET_ROW: Partial<Record<ExpiryBucket, string>> = {
  overdue: "bg-danger-muted/40",
  "30": "bg-warning-muted/40",
};
// Where the report is wide enough, and on paper, the fields of an entry
// stand in columns under one header. Narrower, each entry stacks its fields,
// each after its column's name, so that no name is cut short.
const HEADER =
  "hidden gap-3 px-4 [@container(min-width:48rem)]:grid print:grid [@container(min-width:48rem)]:grid-cols-[minmax(0,1.2fr)_minmax(0,1.6fr)_8rem_9rem_auto] print:grid-cols-[minmax(0,1.2fr)_minmax(0,1.6fr)_8rem_9rem_auto]";
const ROW =
  "grid grid-cols-[max-content_minmax(0,1fr)] items-baseline gap-x-3 gap-y-1.5 px-4 [@container(min-width:48rem)]:grid-cols-[minmax(0,1.2fr)_minmax(0,1.6fr)_8rem_9rem_auto] print:grid-cols-[minmax(0,1.2fr)_minmax(0,1.6fr)_8rem_9rem_auto] [@container(min-width:48rem)]:items-center print:items-center";
const CELL = "contents [@container(min-width:48rem)]:block print:block";
const CELL_NAME =
  "text-xs font-medium uppercase tracking-wide text-muted-foreground [@container(min-width:48rem)]:hidden print:hidden";
const REMIND_CELL =
  "no-print col-start-2 flex [@container(min-width:48rem)]:col-start-auto [@container(min-width:48rem)]:w-32 [@container(min-width:48rem)]:justify-end";
// Names wrap, a long file name without spaces too, rather than end in "…".
const WHOLE_NAME = "block break-words [overflow-wrap:anywhere] hover:underline";

export function ExpiryReport({
  report,
  changes,
  printing,
  onPrint,
}: {
  report: ReportData;
  changes: SharedChanges;
  printing: boolean;
  onPrint: () => void;
}) {
  const { t, i18n } = useTranslation();
  const [windowDays, setWindowDays] = useState<number>(90);
  const formatDay = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  const rows = useMemo(
    () => expiryRows(report.archives, report.documents, windowDays),
    [report.archives, report.documents, windowDays],
  );
  const overdue = rows.filter((r) => r.bucket === "overdue").length;

  const createReminder = (row: ExpiryRow) =>
    changes
      .createReminder({
        archiveId: row.archiveId,
        documentId: row.docId,
        reminderType: "expiry",
        title: t("reports.expiry.reminder_title", { name: row.filename }),
        dueDate: row.expiryDate,
      })
      .then(
        () => pushToast({ message: t("reports.expiry.reminder_created") }),
        (error) => {
          console.error("[reports] could not create a reminder", error);
          pushToast({
            message: t("reports.expiry.reminder_failed"),
            variant: "error",
          });
        },
      );

  const renderRow = (row: ExpiryRow) => (
    <ExpiryTableRow
      row={row}
      formatDay={formatDay}
      onRemind={() => void createReminder(row)}
    />
  );
  return (
    <div className="space-y-4">
      <div className="no-print flex flex-wrap items-center justify-between gap-3">
        <div
          className="flex items-center gap-1.5"
          role="group"
          aria-label={t("reports.expiry.window")}
        >
          <span className="mr-1 text-sm text-muted-foreground">
            {t("reports.expiry.window")}
          </span>
          {EXPIRY_WINDOWS.map((days) => (
            <Button
              key={days}
              size="xs"
              variant={days === windowDays ? "primary" : "secondary"}
              aria-pressed={days === windowDays}
              onClick={() => setWindowDays(days)}
            >
              {days === ALL_WINDOW
                ? t("reports.expiry.all")
                : t("reports.expiry.days_n", { n: days })}
            </Button>
          ))}
        </div>
        <Button variant="secondary" onClick={onPrint}>
          <Printer className="h-4 w-4" />
          {t("reports.print")}
        </Button>
      </div>

      {rows.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {overdue > 0 && (
            <ReportChip tone="danger">
              {t("reports.expiry.overdue_count", { count: overdue })}
            </ReportChip>
          )}
          <ReportChip tone="neutral">
            {t("reports.expiry.total_count", { count: rows.length })}
          </ReportChip>
        </div>
      )}

      {rows.length === 0 ? (
        <EmptyState
          icon={CalendarClock}
          title={t("reports.expiry.none_title")}
          description={t("reports.expiry.none_desc", { days: windowDays })}
        />
      ) : (
        <div
          className="rounded-lg border border-border bg-card [container-type:inline-size] print:border-0"
          data-testid="expiry-report"
          data-rows={rows.length}
        >
          <div
            className={cn(
              HEADER,
              "border-b border-border py-2 text-xs font-medium uppercase tracking-wide text-muted-foreground",
            )}
          >
            <span>{t("reports.expiry.col_archive")}</span>
            <span>{t("reports.expiry.col_document")}</span>
            <span>{t("reports.expiry.col_expiry")}</span>
            <span>{t("reports.expiry.col_status")}</span>
            <span className="no-print w-32" />
          </div>
          {rows.length > VIRTUAL_FROM_ROWS && !printing ? (
            <WindowVirtualList
              items={rows}
              estimateSize={ROW_HEIGHT}
              overscan={8}
              getKey={(row) => `${row.docId}:${row.archiveId}`}
              renderItem={renderRow}
              label={t("reports.tab_expiry")}
            />
          ) : (
            <ul aria-label={t("reports.tab_expiry")}>
              {rows.map((row) => (
                <li key={`${row.docId}:${row.archiveId}`}>{renderRow(row)}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

// One field of an entry: its column's name, shown only when the entry is
// stacked, and its value.
function Cell({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div className={CELL}>
      <span className={CELL_NAME}>{name}</span>
      <div className="min-w-0">{children}</div>
    </div>
  );
}

function ExpiryTableRow({
  row,
  formatDay,
  onRemind,
}: {
  row: ExpiryRow;
  formatDay: (date: string) => string;
  onRemind: () => void;
}) {
  const { t } = useTranslation();
  const status = expiryStatus(row.days);
  const docState: NavigationState = { expandedDocId: row.docId };
  return (
    <div
      data-testid="expiry-row"
      className={cn(
        ROW,
        "break-inside-avoid border-b border-border py-2.5 text-sm last:border-b-0",
        BUCKET_ROW[row.bucket],
      )}
    >
      <Cell name={t("reports.expiry.col_archive")}>
        <Link
          to={archivePath(row.archiveId)}
          className={cn(WHOLE_NAME, "font-medium")}
        >
          {row.archiveName}
        </Link>
        <ArchiveTypeChip type={row.archiveType} className="mt-1" />
      </Cell>
      <Cell name={t("reports.expiry.col_document")}>
        <Link
          to={archiveDocumentPath(row.archiveId, row.docId)}
          state={docState}
          title={t("reports.expiry.open_document")}
          className={WHOLE_NAME}
        >
          {row.filename}
        </Link>
        {row.documentType && (
          <span className="text-xs text-muted-foreground">
            {t(`document.type.${row.documentType}`, {
              defaultValue: row.documentType.replace(/_/g, " "),
            })}
          </span>
        )}
      </Cell>
      <Cell name={t("reports.expiry.col_expiry")}>
        <span className="tabular-nums">{formatDay(row.expiryDate)}</span>
      </Cell>
      <Cell name={t("reports.expiry.col_status")}>
        <Badge
          variant={BUCKET_BADGE[row.bucket]}
          className={row.bucket === "60" ? "opacity-75" : undefined}
        >
          {t(status.key, { count: status.count })}
        </Badge>
      </Cell>
      <span className={REMIND_CELL}>
        <Button variant="ghost" size="xs" onClick={onRemind}>
          <BellPlus className="h-3.5 w-3.5" />
          {t("reports.expiry.create_reminder")}
        </Button>
      </span>
    </div>
  );
}
