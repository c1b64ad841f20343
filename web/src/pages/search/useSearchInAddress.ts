import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { searchStore } from "../../core/stores/searchStore";
import { searchAddress } from "./searchAddress";
import type { SearchFilter } from "./searchFilter";
import {
  followAddress,
  handOverQuery,
  openedSearch,
  type SearchInAddress,
} from "./searchInAddress";

// The page's query and filter, kept in the address (replacing its entry, so
// typing leaves no trail in the history) and read from it on mount and
// whenever the address moves to another entry. A query the top bar or the
// palette handed over wins: taken on mount and whenever a new non-empty one
// arrives, and cleared from the store again.
export function useSearchInAddress() {
  const navigate = useNavigate();
  const { key, search } = useLocation();
  const [stored, setStored] = useState(() =>
    openedSearch(key, search, searchStore.getState().query),
  );
  // Matched while rendering, so that no effect sees the screen and the new
  // address disagree.
  const state = followAddress(stored, key, search);
  if (state !== stored) setStored(state);

  useEffect(() => {
    searchStore.getState().setQuery("");
    return searchStore.subscribe((next, previous) => {
      if (next.query === "" || next.query === previous.query) return;
      setStored((s) => handOverQuery(s, next.query));
      searchStore.getState().setQuery("");
    });
  }, []);

  const address = searchAddress(state.query, state.filter);
  useEffect(() => {
    if (address !== search) navigate({ search: address }, { replace: true });
    // Only a change of the page's own search writes the address.
  }, [address]);

  const update = (change: Partial<SearchInAddress>) =>
    setStored((s) => ({ ...s, ...change }));
  return {
    query: state.query,
    setQuery: (query: string) => update({ query }),
    filter: state.filter,
    setFilter: (filter: SearchFilter) => update({ filter }),
  };
}
