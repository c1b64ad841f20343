import { Check, CircleCheck, CircleX, Copy, TriangleAlert } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Spinner } from "../../components/ui/Spinner";
import { readPerfSamples, type PerfMetric } from "../../core/app/perf";
import { pageStorage, STORAGE_KEYS } from "../../core/app/storageKeys";
import {
  activityApi,
  aiApi,
  jobsApi,
  runtimeApi,
  settingsApi,
  systemApi,
} from "../../core/bridge/api";
import { sidecarHealth } from "../../core/bridge/sidecar";
import { announce } from "../../core/stores/announcerStore";
import { appStore } from "../../core/stores/appStore";
import { buildDiagnosticBundle } from "./bundle";
import { holdOnce } from "./heldReport";
import {
  checkingRows,
  HEALTH_ROWS,
  runHealthChecks,
  type BundleDetail,
  type HealthReport,
  type HealthRow,
  type HealthStatus,
} from "./healthRows";
import { Card, SectionFrame } from "./parts";
import { perfRows, type PerfRow, type PerfStatus } from "./perfTable";

const ROW_LABELS: Record<HealthRow, string> = {
  ollama: "settings.diag_ollama",
  chatModel: "settings.diag_chat_model",
  embedModel: "settings.diag_embed_model",
  sidecar: "settings.diag_sidecar",
  storage: "settings.diag_storage",
  bundle: "settings.diag_bundle",
};
const PERF_LABELS: Record<PerfMetric, string> = {
  coldStart: "settings.perf_cold_start",
  uploadSafeSave: "settings.perf_upload",
  exactSearch: "settings.perf_search",
  archiveOpen: "settings.perf_archive_open",
};
const PERF_BADGES: Record<PerfStatus, BadgeVariant> = {
  ok: "success",
  warn: "warning",
  fail: "danger",
  none: "neutral",
};

function StatusIcon({ status }: { status: HealthStatus }) {
  const { t } = useTranslation();
  const label = t(`settings.diag_status_${status}`);
  if (status === "checking")
    return <Spinner className="h-4 w-4 text-muted-foreground" label={label} />;
  const Icon =
    status === "ok" ? CircleCheck : status === "warn" ? TriangleAlert : CircleX;
  const tone =
    status === "ok"
      ? "text-success"
      : status === "warn"
        ? "text-warning"
        : "text-danger";
  return <Icon className={`h-4 w-4 ${tone}`} aria-label={label} role="img" />;
}

function useRowDetail() {
  const { t } = useTranslation();
  return (
    row: HealthRow,
    status: HealthStatus,
    report: HealthReport,
  ): string => {
    if (status === "checking") return "";
    switch (row) {
      case "ollama":
        return status === "ok"
          ? t("settings.diag_models_count", { count: report.modelCount })
          : t("settings.diag_not_running");
      case "chatModel":
      case "embedModel":
        return status === "warn" ? t("settings.diag_none_installed") : "";
      case "sidecar": {
        if (status === "fail") return t("settings.diag_not_running");
        const ocr = report.ocrReady
          ? t("settings.diag_ocr_ready")
          : t("settings.diag_ocr_loading");
        return report.cjkPdfReady
          ? ocr
          : `${ocr} · ${t("settings.diag_cjk_cmaps_missing")}`;
      }
      case "storage":
        return status === "fail"
          ? t("settings.diag_unreachable")
          : status === "warn"
            ? t("settings.not_configured")
            : "";
      case "bundle":
        return bundleText(report.bundleDetail, t);
    }
  };
}

function bundleText(
  detail: BundleDetail,
  t: (key: string, options?: Record<string, unknown>) => string,
): string {
  if (!detail) return "";
  if ("text" in detail) return detail.text;
  return "count" in detail
    ? t(detail.key, { count: detail.count })
    : t(detail.key);
}

const heldReport = holdOnce(() => runtimeApi.getComponentDiagnostics());

const initialReport: HealthReport = {
  rows: checkingRows,
  modelCount: 0,
  ocrReady: false,
  cjkPdfReady: true,
  bundleDetail: null,
};

export function DiagnosticsSection() {
  const { t, i18n } = useTranslation();
  const detail = useRowDetail();
  const root = useStore(appStore, (s) => s.storageRoot);
  const sidecarPort = useStore(appStore, (s) => s.sidecarPort);
  const [report, setReport] = useState<HealthReport>(initialReport);
  const [running, setRunning] = useState(false);
  const [perf, setPerf] = useState<PerfRow[]>(() =>
    perfRows(readPerfSamples()),
  );
  const [checked, setChecked] = useState(false);
  const [bundle, setBundle] = useState<string | null>(null);
  const [copying, setCopying] = useState(false);
  const [copied, setCopied] = useState(false);

  const run = useCallback(
    async (refresh: boolean) => {
      setRunning(true);
      setReport((r) => ({ ...r, rows: checkingRows }));
      const next = await runHealthChecks(root, {
        models: () => aiApi.checkOllama(),
        sidecar: () => sidecarHealth(sidecarPort),
        validateStorage: (path) => systemApi.validate(path),
        componentReport: () => heldReport(refresh),
      });
      setReport(next);
      setPerf(perfRows(readPerfSamples()));
      setRunning(false);
      setChecked(true);
      if (!refresh) return;
      const attention = HEALTH_ROWS.filter(
        (row) => next.rows[row] !== "ok",
      ).length;
      announce(
        attention === 0
          ? i18n.t("settings.diagnostics_refreshed_ok")
          : i18n.t("settings.diagnostics_refreshed_attention", {
              count: attention,
            }),
      );
    },
    [root, sidecarPort, i18n],
  );

  useEffect(() => {
    void run(false);
    const onFocus = () => void run(false);
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [run]);

  const resetPerf = () => {
    try {
      pageStorage()?.removeItem(STORAGE_KEYS.perfSamples);
    } catch {
      // Storage out of reach holds nothing to remove.
    }
    setPerf(perfRows(readPerfSamples()));
  };

  const copy = async () => {
    setCopying(true);
    setCopied(false);
    const text = await buildDiagnosticBundle(
      {
        now: new Date(),
        userAgent: navigator.userAgent,
        language: appStore.getState().language,
        timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
        health: report.rows,
        performance: perf,
        storageRoot: root,
      },
      {
        runtime: () => runtimeApi.getRuntimeConfig(),
        componentReport: () => heldReport(false),
        settings: () => settingsApi.getAll(),
        recentJobs: () => jobsApi.list(undefined, 20),
        recentActivity: () => activityApi.listAll(undefined, 50),
      },
    );
    setBundle(text);
    setCopying(false);
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
    } catch {
      // The text is on screen to copy by hand.
    }
  };

  return (
    <SectionFrame
      id="diagnostics"
      title={t("settings.diagnostics")}
      description={t("settings.diagnostics_desc")}
      ready={checked}
    >
      <Card
        title={t("settings.diagnostics_components")}
        actions={
          // Refused while a run goes on, yet kept focused: a keyboard user
          // who pressed it hears the outcome where they are.
          <Button
            variant="secondary"
            size="xs"
            aria-disabled={running || undefined}
            className="aria-disabled:opacity-50"
            onClick={() => {
              if (!running) void run(true);
            }}
          >
            {t("settings.diagnostics_refresh")}
          </Button>
        }
      >
        <ul className="divide-y divide-border">
          {HEALTH_ROWS.map((row) => {
            const status = report.rows[row];
            return (
              <li
                key={row}
                data-health-row={row}
                data-status={status}
                className="flex items-center gap-3 py-2"
              >
                <StatusIcon status={status} />
                <span className="flex-1 text-sm">{t(ROW_LABELS[row])}</span>
                <span className="text-xs text-muted-foreground">
                  {detail(row, status, report)}
                </span>
              </li>
            );
          })}
        </ul>
      </Card>
      <Card
        title={t("settings.perf_budgets")}
        actions={
          <Button variant="ghost" size="xs" onClick={resetPerf}>
            {t("settings.perf_reset")}
          </Button>
        }
      >
        <ul className="divide-y divide-border">
          {perf.map((row) => (
            <li
              key={row.metric}
              data-perf-row={row.metric}
              className="flex items-center gap-3 py-2"
            >
              <div className="min-w-0 flex-1">
                <p className="text-sm">{t(PERF_LABELS[row.metric])}</p>
                <p className="text-xs text-muted-foreground">
                  {row.median === null
                    ? t("settings.perf_no_data")
                    : t("settings.perf_median_vs_budget", {
                        median: row.median,
                        budget: row.budgetMs,
                      })}
                </p>
              </div>
              <Badge variant={PERF_BADGES[row.status]}>
                {t(`settings.perf_status_${row.status}`)}
              </Badge>
            </li>
          ))}
        </ul>
        <p className="mt-2 text-xs text-muted-foreground">
          {t("settings.perf_hint")}
        </p>
      </Card>
      <Card
        title={t("settings.diagnostic_bundle")}
        description={t("settings.diagnostic_bundle_desc")}
        actions={
          <Button
            variant="secondary"
            loading={copying}
            onClick={() => void copy()}
          >
            {copied ? (
              <Check className="h-4 w-4" />
            ) : (
              <Copy className="h-4 w-4" />
            )}
            {copied
              ? t("settings.diagnostic_copied")
              : t("settings.diagnostic_copy")}
          </Button>
        }
      >
        {bundle !== null && (
          <textarea
            readOnly
            aria-label={t("settings.diagnostic_bundle")}
            data-testid="diagnostic-bundle"
            value={bundle}
            className="h-64 w-full resize-y rounded-md border border-border bg-muted/40 p-2 font-mono text-[11px]"
          />
        )}
      </Card>
    </SectionFrame>
  );
}
