// The performance card: each metric's median and 95th percentile of the
// samples the page kept, against its budget.
import {
  PERF_TARGETS,
  type PerfMetric,
  type PerfSamples,
} from "../../core/app/perf";

export type PerfStatus = "none" | "ok" | "warn" | "fail";

export interface PerfRow {
  metric: PerfMetric;
  budgetMs: number;
  median: number | null;
  p95: number | null;
  count: number;
  status: PerfStatus;
}

// The p-th percentile of samples sorted ascending: the sample at
// ceil(p/100 × n) − 1, kept inside the list.
export function percentile(
  sorted: readonly number[],
  p: number,
): number | null {
  if (sorted.length === 0) return null;
  const n = sorted.length;
  const index = Math.max(0, Math.min(n - 1, Math.ceil((p / 100) * n) - 1));
  return sorted[index]!;
}

export function perfStatus(median: number | null, budget: number): PerfStatus {
  if (median === null) return "none";
  if (median <= budget) return "ok";
  if (median <= 1.5 * budget) return "warn";
  return "fail";
}

export function perfRows(samples: PerfSamples): PerfRow[] {
  return (Object.keys(PERF_TARGETS) as PerfMetric[]).map((metric) => {
    const sorted = [...(samples[metric] ?? [])].sort((a, b) => a - b);
    const budgetMs = PERF_TARGETS[metric];
    const median = percentile(sorted, 50);
    return {
      metric,
      budgetMs,
      median,
      p95: percentile(sorted, 95),
      count: sorted.length,
      status: perfStatus(median, budgetMs),
    };
  });
}
