// The models Settings offers, with what each needs of the machine: the
// first-run choices and one larger model, and the embedding model apart.
import { EMBEDDING_MODEL } from "../../core/ai/models";
import {
  ONBOARDING_MODELS,
  type OnboardingModel,
} from "../../core/app/onboarding";

export type ModelCard = Omit<OnboardingModel, "descKey"> & { descKey?: string };

export const chatModelCards: readonly ModelCard[] = [
  ...ONBOARDING_MODELS,
  {
    id: "qwen3:30b",
    label: "Qwen 3 · 30B (MoE)",
    descKey: "settings.model_30b_desc",
    sizeGB: 19,
    ramGB: 32,
    vramGB: 24,
  },
];

export const embeddingModelCard: ModelCard = {
  id: EMBEDDING_MODEL,
  label: "BGE-M3",
  sizeGB: 1.2,
  ramGB: 2,
  vramGB: 2,
};
