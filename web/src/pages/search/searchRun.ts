// The search page's runs: each change of the query or the filter restarts a
// 300 ms wait, and only the newest run may store its hits; an older run that
// is still waiting for its replies is dropped when they come.
import type { HybridSearchOptions, MergedHit } from "../../core/ai/retrieval";
import { searchLimit, type SearchFilter } from "./searchFilter";

export const SEARCH_WAIT_MS = 300;
export const SEARCH_LABEL = "search-vector-search";

export interface SearchInputs {
  query: string;
  filter: SearchFilter;
  storageRoot: string;
  sidecarPort: number;
  bgeInstalled: boolean;
  // Pages of hits asked for; one when left out.
  pages?: number;
}

export interface SearchState {
  hits: MergedHit[];
  searching: boolean;
  // The trimmed query the hits answer.
  query: string;
  // How many hits were asked for: a list this long may have left some out.
  limit: number;
}

export interface SearchRunDeps {
  search(options: HybridSearchOptions): Promise<MergedHit[]>;
  // Runs `run` after `ms`; answers the way to cancel it.
  later(run: () => void, ms: number): () => void;
  // Called when the wait is over and the search is sent.
  onSent?(): void;
}

export function createSearchRunner(
  deps: SearchRunDeps,
  publish: (state: SearchState) => void,
) {
  let newest = 0;
  let cancelWait: (() => void) | null = null;
  let shown: SearchState = { hits: [], searching: false, query: "", limit: 0 };
  const show = (state: SearchState) => {
    shown = state;
    publish(state);
  };

  const stop = () => {
    newest += 1;
    cancelWait?.();
    cancelWait = null;
  };

  const start = (inputs: SearchInputs) => {
    stop();
    const run = newest;
    const query = inputs.query.trim();
    const limit = searchLimit(inputs.filter, inputs.pages);
    if (query === "") {
      show({ hits: [], searching: false, query, limit });
      return;
    }
    // More pages of the same query keep the hits in view until the longer
    // list comes.
    const more = query === shown.query && (inputs.pages ?? 1) > 1;
    show({
      hits: more ? shown.hits : [],
      searching: true,
      query,
      limit: more ? shown.limit : limit,
    });
    cancelWait = deps.later(() => {
      cancelWait = null;
      deps.onSent?.();
      deps
        .search({
          query,
          limit,
          storageRoot: inputs.storageRoot,
          sidecarPort: inputs.sidecarPort,
          bgeInstalled: inputs.bgeInstalled,
          priority: "high",
          label: SEARCH_LABEL,
        })
        .catch(() => [] as MergedHit[])
        .then((hits) => {
          if (run === newest) show({ hits, searching: false, query, limit });
        });
    }, SEARCH_WAIT_MS);
  };

  return { start, stop };
}

export const timerLater = (run: () => void, ms: number) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};
