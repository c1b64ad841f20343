// Where each waiting document stands in the processing queue, and how far the
// OCR of a running one has got, both keyed by document id.
import { createStore } from "zustand/vanilla";

export interface QueuePosition {
  pos: number; // 1-based place, the running head included
  total: number;
}

export interface PageProgress {
  page: number;
  total: number;
}

export interface OcrProgressStoreState {
  positions: Record<string, QueuePosition>;
  pages: Record<string, PageProgress>;
  // Replaces the whole map: the queue republishes every place after a change.
  setPositions(positions: Record<string, QueuePosition>): void;
  setPageProgress(documentId: string, progress: PageProgress): void;
  clearPageProgress(documentId: string): void;
}

export const ocrProgressStore = createStore<OcrProgressStoreState>()((set) => ({
  positions: {},
  pages: {},
  setPositions: (positions) => set({ positions }),
  setPageProgress: (documentId, progress) =>
    set((s) => ({ pages: { ...s.pages, [documentId]: progress } })),
  clearPageProgress: (documentId) =>
    set((s) => {
      if (!(documentId in s.pages)) return s;
      const pages = { ...s.pages };
      delete pages[documentId];
      return { pages };
    }),
}));
