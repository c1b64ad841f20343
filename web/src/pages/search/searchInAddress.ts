// How the search page's query and filter follow the address. The page writes
// its search into the address as it changes; any other move of the address
// (a link, Back, the sidebar) brings the search the new entry holds. A query
// handed over by the top bar or the palette wins over the address it comes
// with, which holds no query of its own.
import { readSearchAddress, searchAddress } from "./searchAddress";
import type { SearchFilter } from "./searchFilter";

export interface SearchInAddress {
  // The address entry the search was last matched with.
  key: string;
  query: string;
  filter: SearchFilter;
  // A query was handed over since that entry: the next entry keeps it.
  handedOver: boolean;
}

// The search when the page opens on the entry `key` with `search` ("?…").
export function openedSearch(
  key: string,
  search: string,
  handedQuery: string,
): SearchInAddress {
  const { query, filter } = readSearchAddress(search);
  return { key, query: handedQuery || query, filter, handedOver: false };
}

export function handOverQuery(
  state: SearchInAddress,
  query: string,
): SearchInAddress {
  return { ...state, query, handedOver: true };
}

// The search once the address stands at the entry `key` with `search`;
// the same state while the entry is the one already matched.
export function followAddress(
  state: SearchInAddress,
  key: string,
  search: string,
): SearchInAddress {
  if (key === state.key) return state;
  // The page's own write of its search, or an entry that holds it already.
  if (search === searchAddress(state.query, state.filter))
    return { ...state, key, handedOver: false };
  const read = readSearchAddress(search);
  return {
    key,
    query: state.handedOver ? state.query : read.query,
    filter: read.filter,
    handedOver: false,
  };
}
