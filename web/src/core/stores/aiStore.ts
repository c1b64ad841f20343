// The language model the page works with: classification, summaries, field
// discovery and extraction, and the chat when that model is installed.
import { createStore } from "zustand/vanilla";

export const DEFAULT_ACTIVE_MODEL = "qwen3:8b";

export interface AiStoreState {
  activeModel: string;
  setActiveModel(model: string): void;
}

export const createAiStore = () =>
  createStore<AiStoreState>()((set) => ({
    activeModel: DEFAULT_ACTIVE_MODEL,
    setActiveModel: (activeModel) => set({ activeModel }),
  }));

export type AiStore = ReturnType<typeof createAiStore>;

export const aiStore: AiStore = createAiStore();
