// A search handed to the search page: the top bar and the palette put the text
// here, and the search page takes it over and empties it again.
import { createStore } from "zustand/vanilla";

export interface SearchStoreState {
  query: string;
  setQuery(query: string): void;
}

export const searchStore = createStore<SearchStoreState>()((set) => ({
  query: "",
  setQuery: (query) => set({ query }),
}));
