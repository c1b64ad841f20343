// The redacted diagnostic bundle a user copies for support: the state of the
// services and budgets, with no document text, no real path and no host of
// the user's network.
import { errorText } from "../../core/bridge/errors";
import type {
  ActivityEntry,
  Json,
  ProcessingJob,
  RuntimeConfig,
  Settings,
} from "../../core/bridge/types";
import type { HealthState } from "./healthRows";
import type { PerfRow } from "./perfTable";

export type Endpoint =
  { protocol: string; host: string; port: string | null } | { invalid: true };

const LOCAL_HOSTS = new Set(["127.0.0.1", "localhost"]);

// Protocol, a loopback host name or "[redacted-host]", and the port.
export function endpointOf(url: string): Endpoint {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { invalid: true };
  }
  return {
    protocol: parsed.protocol.replace(/:$/, ""),
    host: LOCAL_HOSTS.has(parsed.hostname)
      ? parsed.hostname
      : "[redacted-host]",
    port: parsed.port || null,
  };
}

// 32-bit FNV-1a over the UTF-16 code units, 8 hexadecimal digits; none for
// an empty text.
export function fingerprint(text: string): string | null {
  if (text === "") return null;
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

const PATH_START = String.raw`(?:[A-Za-z]:[\\/]|/)`;
// A path between quotes or brackets may hold blanks: it runs to the mark
// that closes it.
const ENCLOSED = [
  ['"', '"'],
  ["'", "'"],
  ["“", "”"],
  ["‘", "’"],
  ["«", "»"],
  ["(", ")"],
  ["[", "]"],
  ["<", ">"],
].map(([open, close]) => {
  const o = open!.replace(/[[\]()]/g, "\\$&");
  const c = close!.replace(/[[\]()]/g, "\\$&");
  return {
    pattern: new RegExp(`${o}${PATH_START}[^${c}\\n]*${c}`, "g"),
    replacement: `${open}[path]${close}`,
  };
});
// Anywhere else a path ends at the next blank.
const BARE_PATH = new RegExp(`(?<![\\w\\]])${PATH_START}\\S*`, "g");

export function scrubPaths(text: string): string {
  let scrubbed = text;
  for (const { pattern, replacement } of ENCLOSED)
    scrubbed = scrubbed.replace(pattern, replacement);
  return scrubbed.replace(BARE_PATH, "[path]");
}

export const ERROR_KIND_CHARS = 120;

export function errorKind(error: string): string {
  return scrubPaths(error).slice(0, ERROR_KIND_CHARS);
}

const SECRET_KEY = /key|token|secret|password|email/i;

export function configuredKeys(settings: Settings): string[] {
  return Object.keys(settings)
    .filter((key) => !SECRET_KEY.test(key))
    .sort();
}

export function storagePart(root: string): Json {
  if (!root) return { configured: false };
  return {
    configured: true,
    depth: root.split(/[/\\]/).filter((part) => part !== "").length,
    fingerprint: fingerprint(root),
  };
}

const member = (value: unknown, key: string): unknown =>
  value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)[key]
    : undefined;

// The component report with each path hidden and each message scrubbed.
export function redactedComponents(report: Json): Json {
  const components = member(report, "components");
  if (!Array.isArray(components)) return report;
  return {
    ...(report as Record<string, Json>),
    components: components.map((component) => {
      const entry = { ...(component as Record<string, Json>) };
      if (typeof entry.path === "string") entry.path = "[path]";
      if (typeof entry.message === "string")
        entry.message = scrubPaths(entry.message);
      return entry;
    }),
  };
}

export interface BundleSources {
  runtime(): Promise<RuntimeConfig>;
  componentReport(): Promise<Json>;
  settings(): Promise<Settings>;
  recentJobs(): Promise<ProcessingJob[]>;
  recentActivity(): Promise<ActivityEntry[]>;
}

export interface BundleContext {
  now: Date;
  userAgent: string;
  language: string;
  timezone: string;
  health: HealthState;
  performance: readonly PerfRow[];
  storageRoot: string;
}

const failure = (error: unknown) => ({ error: scrubPaths(errorText(error)) });

export const REDACTED = [
  "storage paths",
  "document/archive ids",
  "document text",
  "OCR/extracted fields",
  "remote Ollama hostnames",
  "activity detail (only event kind + time kept)",
];

function runtimePart(config: RuntimeConfig): Json {
  return {
    sidecarPort: config.sidecarPort,
    ollama: endpointOf(config.ollamaUrl),
    bundledOllama: endpointOf(config.bundledOllamaUrl),
    usingCustomOllama: config.ollamaUrl !== config.bundledOllamaUrl,
  };
}

function settingsPart(settings: Settings): Json {
  const custom = settings.ollama_custom_url ?? "";
  return {
    language: settings.language ?? null,
    theme: settings.theme ?? null,
    reminderAdvanceDays: settings.reminder_advance_days ?? null,
    ollamaMode: settings.ollama_mode ?? null,
    hasCustomOllamaUrl: custom.trim() !== "",
    customOllamaEndpoint: custom.trim() ? endpointOf(custom) : null,
    configuredKeys: configuredKeys(settings),
  };
}

function jobPart(job: ProcessingJob): Json {
  const entry: Record<string, Json> = {
    id: fingerprint(job.id),
    type: job.jobType,
    status: job.status,
    stage: job.stage,
    progress: job.progress,
    attempts: job.attempts,
    hasError: Boolean(job.error),
  };
  if (job.error) entry.errorKind = errorKind(job.error);
  entry.createdAt = job.createdAt;
  entry.updatedAt = job.updatedAt;
  return entry;
}

// The bundle as two-space indented JSON; a part that cannot be read is
// replaced, never fails the whole.
export async function buildDiagnosticBundle(
  context: BundleContext,
  sources: BundleSources,
): Promise<string> {
  const [runtime, report, settings, jobs, activity] = await Promise.all([
    sources.runtime().then(runtimePart, failure),
    sources.componentReport().then(redactedComponents, failure),
    sources.settings().catch(() => ({}) as Settings),
    sources.recentJobs().catch(() => [] as ProcessingJob[]),
    sources.recentActivity().catch(() => [] as ActivityEntry[]),
  ]);
  const bundle = {
    generatedAt: context.now.toISOString(),
    app: {
      name: "Kestrova",
      userAgent: context.userAgent,
      language: context.language,
      timezone: context.timezone,
    },
    runtime,
    health: context.health,
    performance: context.performance.map((row) => ({
      metric: row.metric,
      budgetMs: row.budgetMs,
      median: row.median,
      p95: row.p95,
      count: row.count,
      status: row.status,
    })),
    storage: storagePart(context.storageRoot),
    settings: settingsPart(settings),
    components: report,
    recentJobs: jobs.map(jobPart),
    recentActivity: activity.map((entry) => ({
      kind: entry.kind,
      createdAt: entry.createdAt,
    })),
    privacy: { redacted: REDACTED },
  };
  return JSON.stringify(bundle, null, 2);
}
