import type { UseQueryResult } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { Badge } from "../../components/ui/Badge";
import { QueryError } from "../../components/ui/QueryError";
import { archivePath } from "../../core/app/routes";
import type { ReportItem } from "../../core/bridge/types";
import type { ExpiryRow } from "../../core/library/expiry";
import { Panel } from "./Panel";
import { expiryPreview } from "./workbenchData";

function ExpiryChip({ days }: { days: number }) {
  const { t } = useTranslation();
  const text =
    days === 0
      ? t("workbench.due_today")
      : days < 0
        ? t("workbench.overdue_by", { count: -days, days: -days })
        : t("workbench.in_days", { count: days, days });
  return <Badge variant={days < 0 ? "danger" : "warning"}>{text}</Badge>;
}

export function ExpiringPanel({
  query,
  rows,
  loading,
}: {
  query: UseQueryResult<ReportItem[]>;
  rows: ExpiryRow[];
  loading: boolean;
}) {
  const { t } = useTranslation();
  if (query.isError)
    return (
      <div className="mt-6">
        <QueryError
          message="workbench.load_failed"
          error={query.error}
          onRetry={() => void query.refetch()}
        />
      </div>
    );
  if (loading || rows.length === 0) return null;
  const { shown, more } = expiryPreview(rows);
  const anyOverdue = rows.some((r) => r.days < 0);
  return (
    <div className="mt-6">
      <Panel
        title={t("workbench.expiring_title")}
        badge={
          <Badge variant={anyOverdue ? "danger" : "warning"}>
            {rows.length}
          </Badge>
        }
        viewAllTo="/reports"
        testId="expiring"
      >
        <ul className="divide-y divide-border">
          {shown.map((row) => (
            <li key={`${row.docId}:${row.archiveId}`}>
              <Link
                to={archivePath(row.archiveId)}
                state={{ expandedDocId: row.docId }}
                className="flex items-center gap-3 px-4 py-2.5 hover:bg-secondary focus-visible:bg-secondary focus-visible:outline-none"
              >
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm">{row.filename}</p>
                  <p className="truncate text-xs text-muted-foreground">
                    {row.archiveName}
                  </p>
                </div>
                <ExpiryChip days={row.days} />
              </Link>
            </li>
          ))}
        </ul>
        {more > 0 && (
          <p className="border-t border-border px-4 py-2 text-xs text-muted-foreground">
            {t("workbench.more", { count: more })}
          </p>
        )}
      </Panel>
    </div>
  );
}
