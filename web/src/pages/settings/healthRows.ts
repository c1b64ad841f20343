// The Components card: one status per local service. The checks ask
// different services and run at once, each failure deciding only its own row.
import {
  modelCatalogue,
  modelNamesMatch,
  EMBEDDING_MODEL,
} from "../../core/ai/models";
import type { SidecarHealth } from "../../core/bridge/sidecar";
import type { Json } from "../../core/bridge/types";

export type HealthStatus = "checking" | "ok" | "warn" | "fail";

export const HEALTH_ROWS = [
  "ollama",
  "chatModel",
  "embedModel",
  "sidecar",
  "storage",
  "bundle",
] as const;
export type HealthRow = (typeof HEALTH_ROWS)[number];

export type HealthState = Record<HealthRow, HealthStatus>;

// A detail line under a row: a translation key and its values, or a text.
export type BundleDetail =
  | { key: "settings.diag_bundle_failed"; count: number }
  | { key: "settings.diag_manifest_missing" }
  | { key: "settings.diag_unreachable" }
  | { text: string }
  | null;

export interface HealthReport {
  rows: HealthState;
  modelCount: number;
  ocrReady: boolean;
  cjkPdfReady: boolean;
  bundleDetail: BundleDetail;
}

export const checkingRows: HealthState = {
  ollama: "checking",
  chatModel: "checking",
  embedModel: "checking",
  sidecar: "checking",
  storage: "checking",
  bundle: "checking",
};

export interface HealthChecks {
  models(): Promise<string[]>;
  sidecar(): Promise<SidecarHealth>;
  validateStorage(root: string): Promise<boolean>;
  componentReport(): Promise<Json>;
}

const member = (value: unknown, key: string): unknown =>
  value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)[key]
    : undefined;

function bundleRow(report: Json | undefined): {
  status: HealthStatus;
  detail: BundleDetail;
} {
  if (report === undefined)
    return { status: "fail", detail: { key: "settings.diag_unreachable" } };
  const raw = member(report, "status");
  const status: HealthStatus =
    raw === "ok" || raw === "warn" || raw === "fail" ? raw : "fail";
  if (member(report, "manifestFound") !== true)
    return { status, detail: { key: "settings.diag_manifest_missing" } };
  const components = member(report, "components");
  const failed = Array.isArray(components)
    ? components.filter((c) => member(c, "status") === "fail").length
    : 0;
  if (failed > 0)
    return {
      status,
      detail: { key: "settings.diag_bundle_failed", count: failed },
    };
  const target = member(report, "target");
  return {
    status,
    detail: typeof target === "string" && target ? { text: target } : null,
  };
}

async function storageStatus(
  storageRoot: string,
  checks: HealthChecks,
): Promise<HealthStatus> {
  if (!storageRoot) return "warn";
  return (await checks.validateStorage(storageRoot).catch(() => false))
    ? "ok"
    : "fail";
}

// Answers once every check has ended, so the rows change together.
export async function runHealthChecks(
  storageRoot: string,
  checks: HealthChecks,
): Promise<HealthReport> {
  const [models, sidecar, storage, report] = await Promise.all([
    checks.models().catch(() => null),
    checks
      .sidecar()
      .catch(() => ({ ok: false, ocrReady: false, cjkPdfReady: true })),
    storageStatus(storageRoot, checks),
    checks.componentReport().catch(() => undefined),
  ]);
  const installed = (id: string) =>
    models !== null && modelNamesMatch(models, id);
  const bundle = bundleRow(report);
  return {
    rows: {
      ollama: models ? "ok" : "fail",
      chatModel: !models
        ? "fail"
        : modelCatalogue.some((m) => installed(m.id))
          ? "ok"
          : "warn",
      embedModel: !models ? "fail" : installed(EMBEDDING_MODEL) ? "ok" : "warn",
      sidecar: !sidecar.ok ? "fail" : sidecar.cjkPdfReady ? "ok" : "warn",
      storage,
      bundle: bundle.status,
    },
    modelCount: models?.length ?? 0,
    ocrReady: sidecar.ok && sidecar.ocrReady,
    cjkPdfReady: !sidecar.ok || sidecar.cjkPdfReady,
    bundleDetail: bundle.detail,
  };
}
