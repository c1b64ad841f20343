// What the page itself holds about the running library: the frame's state,
// where the services listen and the user's choices. Filled at start-up and
// kept in memory only; the settings in the database are the lasting copy.
import { createStore } from "zustand/vanilla";

export const LANGUAGES = ["en", "zh-CN", "fr"] as const;
export type Language = (typeof LANGUAGES)[number];

export const THEMES = ["system", "light", "dark", "sepia"] as const;
export type Theme = (typeof THEMES)[number];

export function isLanguage(value: unknown): value is Language {
  return (LANGUAGES as readonly unknown[]).includes(value);
}

export function isTheme(value: unknown): value is Theme {
  return (THEMES as readonly unknown[]).includes(value);
}

export const DEFAULT_SIDECAR_PORT = 8765;
export const DEFAULT_OLLAMA_BASE_URL = "http://127.0.0.1:11434";
export const MAX_RECENT_ARCHIVES = 8;

export interface AppStoreState {
  sidebarOpen: boolean;
  storageRoot: string;
  sidecarPort: number;
  ollamaBaseUrl: string;
  language: Language;
  theme: Theme;
  recentArchiveIds: string[];
  setSidebarOpen(open: boolean): void;
  setStorageRoot(root: string): void;
  setSidecarPort(port: number): void;
  setOllamaBaseUrl(url: string): void;
  setLanguage(language: Language): void;
  setTheme(theme: Theme): void;
  setRecentArchiveIds(ids: string[]): void;
  // The archive just opened goes first, once, and the list keeps the newest 8.
  trackArchiveVisit(id: string): void;
}

export function withVisit(recent: readonly string[], id: string): string[] {
  return [id, ...recent.filter((other) => other !== id)].slice(
    0,
    MAX_RECENT_ARCHIVES,
  );
}

export const createAppStore = () =>
  createStore<AppStoreState>()((set) => ({
    sidebarOpen: true,
    storageRoot: "",
    sidecarPort: DEFAULT_SIDECAR_PORT,
    ollamaBaseUrl: DEFAULT_OLLAMA_BASE_URL,
    language: "en",
    theme: "system",
    recentArchiveIds: [],
    setSidebarOpen: (sidebarOpen) => set({ sidebarOpen }),
    setStorageRoot: (storageRoot) => set({ storageRoot }),
    setSidecarPort: (sidecarPort) => set({ sidecarPort }),
    setOllamaBaseUrl: (ollamaBaseUrl) => set({ ollamaBaseUrl }),
    setLanguage: (language) => set({ language }),
    setTheme: (theme) => set({ theme }),
    setRecentArchiveIds: (recentArchiveIds) =>
      set({ recentArchiveIds: recentArchiveIds.slice(0, MAX_RECENT_ARCHIVES) }),
    trackArchiveVisit: (id) =>
      set((s) => ({ recentArchiveIds: withVisit(s.recentArchiveIds, id) })),
  }));

export type AppStore = ReturnType<typeof createAppStore>;

export const appStore: AppStore = createAppStore();
