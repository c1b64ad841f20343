import { useEffect, useState } from "react";
import { searchStore } from "../../core/stores/searchStore";

// The query the top bar or the palette handed over: taken once, on mount and
// whenever a new non-empty one arrives, and cleared from the store again.
export function useQueryHandOver(): [string, (query: string) => void] {
  const [query, setQuery] = useState(() => searchStore.getState().query);
  useEffect(() => {
    searchStore.getState().setQuery("");
    return searchStore.subscribe((state, previous) => {
      if (state.query === "" || state.query === previous.query) return;
      setQuery(state.query);
      searchStore.getState().setQuery("");
    });
  }, []);
  return [query, setQuery];
}
