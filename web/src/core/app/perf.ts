// Timings the page keeps of itself, shown in Settings against their targets:
// per metric the last 20 whole-millisecond samples, in local storage.
import {
  pageStorage,
  readStorage,
  STORAGE_KEYS,
  writeStorage,
} from "./storageKeys";

export const PERF_TARGETS = {
  coldStart: 3000,
  uploadSafeSave: 1000,
  exactSearch: 300,
  archiveOpen: 500,
} as const;

export type PerfMetric = keyof typeof PERF_TARGETS;
export type PerfSamples = Partial<Record<PerfMetric, number[]>>;

export const MAX_SAMPLES_PER_METRIC = 20;
export const MAX_SAMPLE_MS = 600_000;

const METRICS = Object.keys(PERF_TARGETS) as PerfMetric[];

// The stored samples of the known metrics, numbers only; anything unreadable
// counts as no samples.
export function readPerfSamples(
  storage: Storage | undefined = pageStorage(),
): PerfSamples {
  const raw = readStorage(storage, STORAGE_KEYS.perfSamples);
  if (raw === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return {};
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed))
    return {};
  const samples: PerfSamples = {};
  for (const metric of METRICS) {
    const list = (parsed as Record<string, unknown>)[metric];
    if (!Array.isArray(list)) continue;
    samples[metric] = list.filter(
      (v): v is number => typeof v === "number" && Number.isFinite(v),
    );
  }
  return samples;
}

export function isRecordableSample(ms: number): boolean {
  return Number.isFinite(ms) && ms >= 0 && ms <= MAX_SAMPLE_MS;
}

export function recordPerfSample(
  metric: PerfMetric,
  ms: number,
  storage: Storage | undefined = pageStorage(),
): void {
  if (!isRecordableSample(ms)) return;
  const samples = readPerfSamples(storage);
  samples[metric] = [...(samples[metric] ?? []), Math.round(ms)].slice(
    -MAX_SAMPLES_PER_METRIC,
  );
  writeStorage(storage, STORAGE_KEYS.perfSamples, JSON.stringify(samples));
}

// Milliseconds since the page began to load.
export function sincePageLoad(): number {
  return typeof performance === "undefined" ? 0 : performance.now();
}
