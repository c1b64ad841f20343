import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { useReportData } from "../../components/useReportData";
import { Skeleton } from "../../components/ui/Skeleton";
import { TabBar } from "../../components/ui/TabBar";
import { sharedChanges } from "../../core/app/changes";
import { formatDate } from "../../core/app/format";
import type { NavigationState } from "../../core/app/routes";
import { localDateIn } from "../../core/library/expiry";
import { ExpiryReport } from "./ExpiryReport";
import { MissingReport } from "./MissingReport";
import { usePrintAll } from "./usePrintAll";

type Report = "expiry" | "missing";

// Two printable overviews over every archive: what expires, and what is
// missing.
export function ReportsPage() {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const changes = useMemo(() => sharedChanges(client), [client]);
  const arrivedWith = (location.state as NavigationState | null)?.tab;
  const [tab, setTab] = useState<Report>(
    arrivedWith === "missing" ? "missing" : "expiry",
  );
  useEffect(() => {
    if (!arrivedWith) return;
    setTab(arrivedWith === "missing" ? "missing" : "expiry");
    navigate(location.pathname, { replace: true, state: null });
  }, [arrivedWith, navigate, location.pathname]);

  const { archives, documents, templates, overrides, report } = useReportData();
  const lists = [archives, documents, templates, overrides];
  const failed = lists.find((q) => q.isError);
  const loading = lists.some((q) => q.isPending && !q.isError);
  const { printing, print } = usePrintAll();

  return (
    <div
      className="mx-auto max-w-5xl pb-10"
      data-testid="reports-page"
      data-loaded={!loading && !failed ? "true" : undefined}
    >
      <div className="no-print">
        <h1 className="text-2xl font-semibold tracking-tight">
          {t("reports.title")}
        </h1>
        <p className="mt-1 text-sm text-muted-foreground">
          {t("reports.subtitle")}
        </p>
      </div>
      <p className="print-only mb-4 text-lg font-semibold">
        {t(`reports.tab_${tab}`)} · {formatDate(localDateIn(0), i18n.language)}
      </p>
      <TabBar
        className="no-print mt-5"
        label={t("reports.title")}
        panelId="reports-panel"
        value={tab}
        onChange={setTab}
        tabs={(["expiry", "missing"] as const).map((id) => ({
          id,
          label: t(`reports.tab_${id}`),
        }))}
      />
      <div
        id="reports-panel"
        role="tabpanel"
        aria-labelledby={`reports-panel-tab-${tab}`}
        className="mt-5 print:mt-0"
      >
        {failed ? (
          <QueryFailure
            error={failed.error}
            onRetry={() => {
              for (const q of lists) if (q.isError) void q.refetch();
            }}
          />
        ) : loading ? (
          <div className="space-y-2">
            {[0, 1, 2, 3, 4, 5].map((i) => (
              <Skeleton key={i} className="h-12 w-full" />
            ))}
          </div>
        ) : tab === "expiry" ? (
          <ExpiryReport
            report={report}
            changes={changes}
            printing={printing}
            onPrint={print}
          />
        ) : (
          <MissingReport report={report} onPrint={print} />
        )}
      </div>
    </div>
  );
}
