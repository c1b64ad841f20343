// The first-run flow's work apart from its screens: the language, the storage
// folder, model downloads and the encryption that completes it.
import { invoke as liveInvoke, type Invoke } from "../bridge/commands";
import { errorMessage } from "../bridge/errors";
import { pullModel as livePull, type PullCallbacks } from "../bridge/ollama";
import { aiStore, type AiStore } from "../stores/aiStore";
import { appStore, type AppStore, type Language } from "../stores/appStore";

export const ONBOARDING_STEPS = 5;

export const ONBOARDING_LANGUAGES: readonly { code: Language; name: string }[] =
  [
    { code: "en", name: "English" },
    { code: "zh-CN", name: "中文" },
    { code: "fr", name: "Français" },
  ];

export interface OnboardingModel {
  id: string;
  label: string;
  descKey: string;
  sizeGB: number;
  ramGB: number;
  vramGB: number;
}

export const ONBOARDING_MODELS: readonly OnboardingModel[] = [
  {
    id: "qwen3:4b-nothink",
    label: "Qwen 3 · 4B",
    descKey: "settings.model_4b_desc",
    sizeGB: 2.5,
    ramGB: 6,
    vramGB: 4,
  },
  {
    id: "qwen3:8b",
    label: "Qwen 3 · 8B",
    descKey: "settings.model_8b_desc",
    sizeGB: 5.2,
    ramGB: 10,
    vramGB: 8,
  },
  {
    id: "qwen3:14b",
    label: "Qwen 3 · 14B",
    descKey: "settings.model_14b_desc",
    sizeGB: 9.3,
    ramGB: 16,
    vramGB: 12,
  },
];

export type DownloadState =
  | { phase: "idle" }
  | { phase: "pulling"; percent: number | null }
  | { phase: "done" }
  | { phase: "failed"; message: string };

export interface OnboardingDeps {
  invoke: Invoke;
  app: AppStore;
  ai: AiStore;
  pull(baseUrl: string, model: string, callbacks: PullCallbacks): Promise<void>;
}

export const liveOnboardingDeps: OnboardingDeps = {
  invoke: liveInvoke,
  app: appStore,
  ai: aiStore,
  pull: (baseUrl, model, callbacks) => livePull(baseUrl, model, callbacks),
};

const ignore = () => undefined;

// Step 0: the language is in force and kept, even when the write fails.
export async function chooseLanguage(
  language: Language,
  changeLanguage: (language: Language) => Promise<void>,
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<void> {
  await changeLanguage(language);
  deps.app.getState().setLanguage(language);
  await deps
    .invoke("update_setting", { key: "language", value: language })
    .catch(ignore);
}

// Step 2: rejects with the command's text when the folder cannot be used.
export async function saveStorageFolder(
  path: string,
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<void> {
  await deps.invoke("set_storage_root", { path });
  deps.app.getState().setStorageRoot(path);
}

// Step 3: downloads `model` from the page's model server, reporting each
// state. Every time the model is marked done (the server's "success" line,
// and the end of the stream that carried it) it becomes the active model and
// `onDone` runs; a stream cut short by the server is a failure.
export async function downloadModel(
  model: string,
  onState: (state: DownloadState) => void,
  onDone: () => void,
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<void> {
  const markDone = () => {
    onState({ phase: "done" });
    deps.ai.getState().setActiveModel(model);
    void deps
      .invoke("update_setting", { key: "active_model", value: model })
      .catch(ignore);
    onDone();
  };
  onState({ phase: "pulling", percent: null });
  try {
    await deps.pull(deps.app.getState().ollamaBaseUrl, model, {
      onProgress: (percent) => onState({ phase: "pulling", percent }),
      onSuccess: markDone,
    });
    markDone();
  } catch (error) {
    onState({ phase: "failed", message: errorMessage(error) });
  }
}

// Entering step 4: a fresh key each time.
export function generateKey(
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<string> {
  return deps.invoke<string>("generate_db_key");
}

// Entering step 4: whether a system keyring answers, so that the key can be
// remembered on this device. A failed question counts as no keyring.
export function canRememberKey(
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<boolean> {
  return deps
    .invoke<boolean>("secret_store_available")
    .then((answers) => answers === true)
    .catch(() => false);
}

export interface OnboardingOutcome {
  // The user asked to remember the key and no keyring took it: the key is
  // theirs alone to keep, and the page says so before it moves on.
  keyNotStored: boolean;
}

// Step 4's confirmation: encrypts, then records that onboarding is complete.
// Rejects with the first failing command's text.
export async function completeOnboarding(
  key: string,
  remember: boolean,
  deps: OnboardingDeps = liveOnboardingDeps,
): Promise<OnboardingOutcome> {
  const outcome = await deps.invoke<{ keyRemembered?: boolean } | null>(
    "setup_encryption",
    { key, remember },
  );
  await deps.invoke("update_setting", {
    key: "onboarding_complete",
    value: "true",
  });
  return { keyNotStored: remember && outcome?.keyRemembered !== true };
}
