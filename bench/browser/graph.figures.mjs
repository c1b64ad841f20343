// The relation graph on the bench library, opened from the insights page's
// card with an empty query cache: a few dozen relations among its archives
// and the strongest suggestions from their documents' shared facts, drawn as
// clusters while the other archives wait behind the toggle, on an unchanged
// library and just after a change; and the memory its renderer holds once
// drawn.
import { rendererMiB } from "./memory.mjs";
import { clickToReady, freshFrame } from "./timing.mjs";

const RELATIONS = 40;
const GRAPH_READY =
  '[data-testid="graph-page"] .react-flow__node .react-flow__handle';

export default async function graphFigures({ page, address, invoke, samples }) {
  const origin = new URL(address).origin;
  const archives = await invoke("list_archives");
  // Pairs and small chains across the whole list, each pair once: a small
  // library wraps around, and a cached one already holds them from a run before.
  const related = new Set(
    (await invoke("list_relations")).map(
      (r) => `${r.fromArchiveId} ${r.toArchiveId}`,
    ),
  );
  const step = Math.max(1, Math.floor(archives.length / (RELATIONS + 1)));
  for (let i = 0; i < RELATIONS; ++i) {
    const from = archives[(i * step) % archives.length];
    const to =
      archives[(i * step + (i % 3 === 0 ? step : 1)) % archives.length];
    const pair = `${from.id} ${to.id}`;
    if (from.id === to.id || related.has(pair)) continue;
    related.add(pair);
    await invoke("create_relation", {
      payload: {
        fromArchiveId: from.id,
        toArchiveId: to.id,
        relationType: "business",
      },
    });
  }

  // Opened again on an unchanged library, the program answers the
  // suggestions it read last; after any change it reads them afresh.
  const changed = [];
  const graph = [];
  const memory = [];
  const open = async () => {
    await freshFrame(page, origin);
    await page.locator('aside a[href="/insights"]').click();
    await page.locator('main a[href="/graph"]').waitFor();
    return clickToReady(page, 'main a[href="/graph"]', GRAPH_READY);
  };
  for (let i = 0; i < samples; ++i) {
    await invoke("update_setting", { key: "bench_marker", value: String(i) });
    changed.push(await open());
    graph.push(await open());
    memory.push(await rendererMiB(page));
  }
  return [
    {
      name: `relation graph drawn, ${RELATIONS} relations`,
      samplesMs: graph,
      targetMs: 1000,
    },
    {
      name: `relation graph drawn after a change of the library, ${RELATIONS} relations`,
      samplesMs: changed,
      targetMs: 1000,
    },
    {
      name: `renderer memory with the relation graph drawn, ${RELATIONS} relations`,
      largest: Math.max(...memory),
      unit: "MiB",
      target: 1024,
    },
  ];
}
