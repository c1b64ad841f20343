// The language models the page offers, and their management on the model
// server: which are installed, downloads with progress and cancel, deletion,
// the active model, and which server the program and the page talk to.
import { createStore } from "zustand/vanilla";
import type { CommandGroups } from "../bridge/api";
import { errorMessage, errorText } from "../bridge/errors";
import {
  pullModel,
  refusedReplyText,
  type PullCallbacks,
} from "../bridge/ollama";
import type { ShellFetch } from "../bridge/shellFetch";
import { normaliseServerUrl } from "../app/startup";
import type { AiStore } from "../stores/aiStore";
import type { AppStore } from "../stores/appStore";

export const EMBEDDING_MODEL = "bge-m3";

export type ModelTier = "lite" | "standard" | "pro" | "max";

export interface CatalogueModel {
  id: string;
  displayName: string;
  sizeGB: number;
  recommendedRam: string;
  tier: ModelTier;
}

export const modelCatalogue: readonly CatalogueModel[] = [
  {
    id: "qwen3:4b-nothink",
    displayName: "Lightweight (Qwen3 4B)",
    sizeGB: 2.5,
    recommendedRam: "6GB+",
    tier: "lite",
  },
  {
    id: "qwen3:8b",
    displayName: "Balanced (Qwen3 8B)",
    sizeGB: 5.2,
    recommendedRam: "10GB+",
    tier: "standard",
  },
  {
    id: "qwen3:14b",
    displayName: "High Quality (Qwen3 14B)",
    sizeGB: 9.3,
    recommendedRam: "16GB+",
    tier: "pro",
  },
  {
    id: "qwen3:30b",
    displayName: "Top Tier (Qwen3 30B · MoE)",
    sizeGB: 19,
    recommendedRam: "32GB+",
    tier: "max",
  },
];

const withoutLatest = (name: string) => name.replace(/:latest$/, "");

// The server lists a model pulled without a tag as "<name>:latest".
export function modelNamesMatch(
  names: readonly string[],
  name: string,
): boolean {
  const wanted = withoutLatest(name);
  return names.some((other) => withoutLatest(other) === wanted);
}

// True when the model server answers and holds a model of the catalogue.
export async function hasCatalogueModel(
  api: Pick<CommandGroups, "aiApi">,
): Promise<boolean> {
  try {
    const installed = await api.aiApi.checkOllama();
    return modelCatalogue.some((model) => modelNamesMatch(installed, model.id));
  } catch {
    return false;
  }
}

// DELETE /api/delete; fails with "HTTP <status>" (and the server's own error
// text) when refused.
export async function deleteModelRequest(
  baseUrl: string,
  name: string,
  fetcher: ShellFetch,
): Promise<void> {
  const response = await fetcher(`${baseUrl}/api/delete`, {
    method: "DELETE",
    headers: { "Content-Type": "application/json" },
    // `model` is the documented field; servers of older versions read `name`.
    body: JSON.stringify({ model: name, name }),
  });
  if (!response.ok)
    throw new Error(
      await refusedReplyText(`HTTP ${response.status}`, response),
    );
  await response.body?.cancel();
}

export type DownloadPhase = "idle" | "pulling" | "done" | "error";

export interface DownloadState {
  phase: DownloadPhase;
  progress?: number; // whole percent while pulling, once known
  message?: string; // in phase "error"
}

export type OllamaMode = "bundled" | "custom";

// The two failure texts of a download, in the page's language.
export interface DownloadTexts {
  unreachable(): string;
  failed(message: string): string;
}

export const englishDownloadTexts: DownloadTexts = {
  unreachable: () =>
    "Couldn't reach the AI engine. Make sure Ollama is running, then try again.",
  failed: (message) => `Download failed: ${message}`,
};

export function downloadFailureMessage(
  error: unknown,
  texts: DownloadTexts,
): string {
  const text = errorText(error);
  return /failed to fetch|networkerror|load failed/i.test(text)
    ? texts.unreachable()
    : texts.failed(text);
}

export interface ModelManagerState {
  downloaded: string[];
  dlStates: Record<string, DownloadState>;
  deletingModel: string | null;
  ollamaMode: OllamaMode;
  customOllamaUrl: string;
  // The address of the server the program started or found, when known.
  localOllamaUrl: string | null;
  ollamaRuntimeSaving: boolean;
  ollamaRuntimeError: string | null;
  // Reads the installed models; a failed read keeps the list.
  refreshDownloaded(): Promise<void>;
  handleDownload(name: string): Promise<void>;
  handleCancelDownload(name: string): void;
  handleDeleteModel(name: string): Promise<void>;
  handleSelectModel(name: string): Promise<void>;
  // Reads the saved endpoint choice and the program's local address.
  loadEndpoint(): Promise<void>;
  setOllamaMode(mode: OllamaMode): void;
  setCustomOllamaUrl(url: string): void;
  handleSaveOllamaRuntime(): Promise<void>;
}

export interface ModelManagerDeps {
  api: Pick<CommandGroups, "aiApi" | "settingsApi" | "runtimeApi">;
  app: AppStore;
  ai: AiStore;
  fetch: ShellFetch;
  pull(
    baseUrl: string,
    model: string,
    callbacks: PullCallbacks,
    signal: AbortSignal,
  ): Promise<void>;
  texts: DownloadTexts;
  log(...parts: unknown[]): void;
}

export function initialDownloadStates(): Record<string, DownloadState> {
  const states: Record<string, DownloadState> = {};
  for (const model of modelCatalogue) states[model.id] = { phase: "idle" };
  states[EMBEDDING_MODEL] = { phase: "idle" };
  return states;
}

// The address the endpoint choice stands for: the custom one as typed, else
// the program's local server, else the page's current one.
export function selectedOllamaUrl(
  state: Pick<
    ModelManagerState,
    "ollamaMode" | "customOllamaUrl" | "localOllamaUrl"
  >,
  currentBase: string,
): string {
  if (state.ollamaMode === "custom")
    return normaliseServerUrl(state.customOllamaUrl);
  return state.localOllamaUrl ?? currentBase;
}

const ignore = () => undefined;

export function createModelManager(deps: ModelManagerDeps) {
  const aborts = new Map<string, AbortController>();
  const { aiApi, settingsApi, runtimeApi } = deps.api;

  return createStore<ModelManagerState>()((set, get) => {
    const setDownload = (name: string, state: DownloadState) =>
      set((s) => ({ dlStates: { ...s.dlStates, [name]: state } }));
    const markDownloaded = (name: string) => {
      setDownload(name, { phase: "done" });
      set((s) =>
        s.downloaded.includes(name)
          ? s
          : { downloaded: [...s.downloaded, name] },
      );
    };

    return {
      downloaded: [],
      dlStates: initialDownloadStates(),
      deletingModel: null,
      ollamaMode: "bundled",
      customOllamaUrl: "",
      localOllamaUrl: null,
      ollamaRuntimeSaving: false,
      ollamaRuntimeError: null,

      refreshDownloaded: async () => {
        try {
          set({ downloaded: await aiApi.checkOllama() });
        } catch {
          // The list read before stays.
        }
      },

      handleDownload: async (name) => {
        const controller = new AbortController();
        aborts.set(name, controller);
        setDownload(name, { phase: "pulling" });
        try {
          await deps.pull(
            deps.app.getState().ollamaBaseUrl,
            name,
            {
              onProgress: (progress) =>
                setDownload(name, { phase: "pulling", progress }),
              onSuccess: () => markDownloaded(name),
            },
            controller.signal,
          );
          markDownloaded(name);
        } catch (error) {
          setDownload(
            name,
            controller.signal.aborted
              ? { phase: "idle" }
              : {
                  phase: "error",
                  message: downloadFailureMessage(error, deps.texts),
                },
          );
        } finally {
          if (aborts.get(name) === controller) aborts.delete(name);
        }
      },

      handleCancelDownload: (name) => aborts.get(name)?.abort(),

      handleDeleteModel: async (name) => {
        set({ deletingModel: name });
        try {
          await deleteModelRequest(
            deps.app.getState().ollamaBaseUrl,
            name,
            deps.fetch,
          );
          set((s) => ({
            downloaded: s.downloaded.filter(
              (other) => !modelNamesMatch([other], name),
            ),
          }));
          setDownload(name, { phase: "idle" });
          if (deps.ai.getState().activeModel === name) {
            deps.ai.getState().setActiveModel("");
            await settingsApi.update("active_model", "").catch(ignore);
          }
        } catch (error) {
          deps.log("[Settings] delete model failed:", errorText(error));
        } finally {
          set({ deletingModel: null });
        }
      },

      handleSelectModel: async (name) => {
        deps.ai.getState().setActiveModel(name);
        try {
          await settingsApi.update("active_model", name);
        } catch (error) {
          deps.log(
            "[Settings] failed to persist active_model:",
            errorText(error),
          );
        }
      },

      loadEndpoint: async () => {
        const [settings, config] = await Promise.all([
          settingsApi.getAll().catch(() => ({}) as Record<string, string>),
          runtimeApi.getRuntimeConfig().catch(() => null),
        ]);
        set({
          ollamaMode: settings.ollama_mode === "custom" ? "custom" : "bundled",
          customOllamaUrl: settings.ollama_custom_url ?? "",
          localOllamaUrl: config?.bundledOllamaUrl || null,
        });
      },

      setOllamaMode: (ollamaMode) => set({ ollamaMode }),
      setCustomOllamaUrl: (customOllamaUrl) => set({ customOllamaUrl }),

      handleSaveOllamaRuntime: async () => {
        set({ ollamaRuntimeSaving: true, ollamaRuntimeError: null });
        const state = get();
        const url = selectedOllamaUrl(state, deps.app.getState().ollamaBaseUrl);
        try {
          await runtimeApi.setOllamaBaseUrl(url);
          deps.app.getState().setOllamaBaseUrl(url);
          await settingsApi.update("ollama_mode", state.ollamaMode);
          await settingsApi.update(
            "ollama_custom_url",
            normaliseServerUrl(state.customOllamaUrl),
          );
          // The test: a server that does not answer has no models, so the
          // capabilities that need one go off with the error shown.
          try {
            set({ downloaded: await aiApi.checkOllama() });
          } catch (error) {
            set({ downloaded: [] });
            throw error;
          }
        } catch (error) {
          set({ ollamaRuntimeError: errorMessage(error) });
        } finally {
          set({ ollamaRuntimeSaving: false });
        }
      },
    };
  });
}

export type ModelManager = ReturnType<typeof createModelManager>;

export function livePull(
  baseUrl: string,
  model: string,
  callbacks: PullCallbacks,
  signal: AbortSignal,
): Promise<void> {
  return pullModel(baseUrl, model, callbacks, { signal });
}
