// What the page tells a screen reader without showing it: a status change
// that has no toast of its own (an item saved, a count of results). The last
// message stands until the next; each has its own serial, so the same words
// said twice are heard twice.
import { createStore } from "zustand/vanilla";

export interface Announcement {
  message: string;
  serial: number;
}

export interface AnnouncerState {
  last: Announcement | null;
  announce(message: string): void;
}

export function createAnnouncerStore() {
  return createStore<AnnouncerState>()((set, get) => ({
    last: null,
    announce: (message) => {
      if (message.trim() === "") return;
      set({ last: { message, serial: (get().last?.serial ?? 0) + 1 } });
    },
  }));
}

export const announcerStore = createAnnouncerStore();

// Says `message` politely, in the words given (already in the page's language).
export function announce(message: string): void {
  announcerStore.getState().announce(message);
}
