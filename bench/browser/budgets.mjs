// The page's own budgets: the timings it records of itself with
// `recordPerfSample`, each figure named after its metric and held to a fifth
// of the time the page allows it.

const BUDGETS_MS = {
  coldStart: 3000,
  uploadSafeSave: 1000,
  exactSearch: 300,
  archiveOpen: 500,
};
const MARGIN = 5;

// The samples the page has stored for `metric`, oldest first (at most 20).
export function pageSamples(page, metric) {
  return page.evaluate(
    (metric) =>
      JSON.parse(localStorage.getItem("kestrova:perf-samples") ?? "{}")[
        metric
      ] ?? [],
    metric,
  );
}

// Forgets the page's samples of `metric`, so the next one it records is the
// only one.
export function forgetPageSamples(page, metric) {
  return page.evaluate((metric) => {
    const samples = JSON.parse(
      localStorage.getItem("kestrova:perf-samples") ?? "{}",
    );
    delete samples[metric];
    localStorage.setItem("kestrova:perf-samples", JSON.stringify(samples));
  }, metric);
}

// Resolves with the page's first sample of `metric` after
// `forgetPageSamples`, once it is recorded.
export async function recordedPageSample(page, metric) {
  // An object, so a sample of 0 ms still ends the wait.
  const handle = await page.waitForFunction((metric) => {
    const list = JSON.parse(
      localStorage.getItem("kestrova:perf-samples") ?? "{}",
    )[metric];
    return list?.length > 0 && { ms: list[0] };
  }, metric);
  return (await handle.jsonValue()).ms;
}

export function budgetFigure(metric, samplesMs, detail) {
  return {
    name: `budget ${metric} (${detail})`,
    samplesMs,
    targetMs: BUDGETS_MS[metric] / MARGIN,
  };
}
