import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { searchStore } from "../../core/stores/searchStore";
import { readSearchAddress, searchAddress } from "./searchAddress";
import type { SearchFilter } from "./searchFilter";

// The page's query and filter, kept in the address (replacing its entry, so
// typing leaves no trail in the history) and read from it on mount. A query
// the top bar or the palette handed over wins: taken on mount and whenever a
// new non-empty one arrives, and cleared from the store again.
export function useSearchInAddress() {
  const navigate = useNavigate();
  const { search } = useLocation();
  const [start] = useState(() => readSearchAddress(search));
  const [query, setQuery] = useState(
    () => searchStore.getState().query || start.query,
  );
  const [filter, setFilter] = useState<SearchFilter>(start.filter);

  useEffect(() => {
    searchStore.getState().setQuery("");
    return searchStore.subscribe((state, previous) => {
      if (state.query === "" || state.query === previous.query) return;
      setQuery(state.query);
      searchStore.getState().setQuery("");
    });
  }, []);

  const address = searchAddress(query, filter);
  useEffect(() => {
    if (address !== search) navigate({ search: address }, { replace: true });
    // Only a change of the page's own search writes the address.
  }, [address]);

  return { query, setQuery, filter, setFilter };
}
