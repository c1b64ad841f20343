import { CheckCircle2, FileQuestion, Printer } from "lucide-react";
import { useId, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { archivePath } from "../../core/app/routes";
import { missingDocRows } from "../../core/library/missingDocs";
import type { ReportData } from "../../core/library/reportData";
import { ReportChip } from "./ReportChip";
import { missingCounts } from "./reportViews";

// Per archive with a template, the document types it still lacks.
export function MissingReport({
  report,
  onPrint,
}: {
  report: ReportData;
  onPrint: () => void;
}) {
  const { t } = useTranslation();
  const optionalId = useId();
  const [showOptional, setShowOptional] = useState(false);
  const rows = useMemo(
    () =>
      missingDocRows(
        report.archives,
        report.documents,
        report.templates,
        report.naOverrides,
      ),
    [report],
  );
  const { templated, complete, critical } = missingCounts(
    report.archives,
    rows,
  );
  // Template names and labels are translation keys, else shown as written.
  const label = (key: string) => t(key, { defaultValue: key });

  return (
    <div className="space-y-4">
      <div className="no-print flex flex-wrap items-center justify-between gap-3">
        <label
          htmlFor={optionalId}
          className="flex items-center gap-2 text-sm text-foreground"
        >
          <input
            id={optionalId}
            type="checkbox"
            className="h-4 w-4 accent-primary"
            checked={showOptional}
            onChange={(e) => setShowOptional(e.target.checked)}
          />
          {t("reports.missing.show_optional")}
        </label>
        <Button variant="secondary" onClick={onPrint}>
          <Printer className="h-4 w-4" />
          {t("reports.print")}
        </Button>
      </div>

      {templated > 0 && (critical > 0 || complete > 0) && (
        <div className="flex flex-wrap gap-2">
          {critical > 0 && (
            <ReportChip tone="danger">
              {t("reports.missing.critical_count", { count: critical })}
            </ReportChip>
          )}
          {complete > 0 && (
            <ReportChip tone="success">
              {t("reports.missing.complete_count", { count: complete })}
            </ReportChip>
          )}
        </div>
      )}

      {templated === 0 ? (
        <EmptyState
          icon={FileQuestion}
          title={t("reports.missing.no_templates_title")}
          description={t("reports.missing.no_templates_desc")}
        />
      ) : rows.length === 0 ? (
        <EmptyState
          icon={CheckCircle2}
          title={t("reports.missing.all_complete_title")}
          description={t("reports.missing.all_complete_desc")}
        />
      ) : (
        <ul className="grid gap-3 md:grid-cols-2 print:block print:space-y-3">
          {rows.map((row) => (
            <li
              key={row.archiveId}
              data-testid="missing-card"
              className="break-inside-avoid rounded-lg border border-border bg-card p-4 shadow-card"
            >
              <div className="flex flex-wrap items-center gap-2">
                <Link
                  to={archivePath(row.archiveId)}
                  className="min-w-0 break-words font-medium [overflow-wrap:anywhere] hover:underline"
                >
                  {row.archiveName}
                </Link>
                <ArchiveTypeChip type={row.archiveType} />
              </div>
              <p className="mt-0.5 text-xs text-muted-foreground">
                {label(row.templateName)}
              </p>
              <div className="mt-2 flex flex-wrap gap-1.5">
                {row.missingRequired.length > 0 && (
                  <Badge variant="danger">
                    {t("reports.missing.required_missing", {
                      count: row.missingRequired.length,
                    })}
                  </Badge>
                )}
                {row.missingOptional.length > 0 && (
                  <Badge variant="neutral">
                    {t("reports.missing.optional_missing", {
                      count: row.missingOptional.length,
                    })}
                  </Badge>
                )}
              </div>
              <ul className="mt-3 space-y-1 text-sm">
                {row.missingRequired.map((entry) => (
                  <MissingEntry
                    key={entry}
                    label={label(entry)}
                    mark={t("common.required")}
                    required
                  />
                ))}
                {showOptional &&
                  row.missingOptional.map((entry) => (
                    <MissingEntry
                      key={entry}
                      label={label(entry)}
                      mark={t("common.optional")}
                    />
                  ))}
              </ul>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function MissingEntry({
  label,
  mark,
  required = false,
}: {
  label: string;
  mark: string;
  required?: boolean;
}) {
  return (
    <li className="flex items-center justify-between gap-2">
      <span className="min-w-0 break-words [overflow-wrap:anywhere]">
        {label}
      </span>
      <span
        className={
          required
            ? "text-xs font-medium text-danger"
            : "text-xs text-muted-foreground"
        }
      >
        {mark}
      </span>
    </li>
  );
}
