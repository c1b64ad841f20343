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
}

export interface SearchState {
  hits: MergedHit[];
  searching: boolean;
  // The trimmed query the hits answer.
  query: string;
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

  const stop = () => {
    newest += 1;
    cancelWait?.();
    cancelWait = null;
  };

  const start = (inputs: SearchInputs) => {
    stop();
    const run = newest;
    const query = inputs.query.trim();
    if (query === "") {
      publish({ hits: [], searching: false, query });
      return;
    }
    publish({ hits: [], searching: true, query });
    cancelWait = deps.later(() => {
      cancelWait = null;
      deps.onSent?.();
      deps
        .search({
          query,
          limit: searchLimit(inputs.filter),
          storageRoot: inputs.storageRoot,
          sidecarPort: inputs.sidecarPort,
          bgeInstalled: inputs.bgeInstalled,
          priority: "high",
          label: SEARCH_LABEL,
        })
        .catch(() => [] as MergedHit[])
        .then((hits) => {
          if (run === newest) publish({ hits, searching: false, query });
        });
    }, SEARCH_WAIT_MS);
  };

  return { start, stop };
}

export const timerLater = (run: () => void, ms: number) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};
