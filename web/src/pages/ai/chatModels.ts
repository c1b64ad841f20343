// Which model answers, which the model menu offers and how it names them,
// and the archives the scope menu offers.
import {
  EMBEDDING_MODEL,
  modelCatalogue,
  modelNamesMatch,
  type ModelTier,
} from "../../core/ai/models";
import type { Archive } from "../../core/bridge/types";

export const SCOPE_MENU_ARCHIVES = 10;

const isEmbedding = (name: string) => modelNamesMatch([EMBEDDING_MODEL], name);

// The active model when installed, else the first installed model that can
// chat (the embedding model cannot), else the active model.
export function modelToUse(
  active: string,
  installed: readonly string[],
): string {
  if (modelNamesMatch(installed, active)) return active;
  return installed.find((name) => !isEmbedding(name)) ?? active;
}

export function chatModels(installed: readonly string[]): string[] {
  return installed.filter((name) => !isEmbedding(name));
}

const TIER_KEYS: Record<ModelTier, string> = {
  lite: "ai_chat.model_fast",
  standard: "ai_chat.model_balanced",
  pro: "ai_chat.model_high",
  max: "ai_chat.model_max",
};

// The translation key of the model's tier name; none for other models.
export function modelTierKey(name: string): string | undefined {
  const model = modelCatalogue.find((m) => modelNamesMatch([m.id], name));
  return model && TIER_KEYS[model.tier];
}

// The recently visited archives that still exist, most recent first, then
// the others in list order; ten at most.
export function scopeMenuArchives(
  archives: readonly Archive[],
  recentIds: readonly string[],
): Archive[] {
  const byId = new Map(archives.map((a) => [a.id, a]));
  const recent = recentIds.flatMap((id) => byId.get(id) ?? []);
  const rest = archives.filter((a) => !recent.includes(a));
  return [...recent, ...rest].slice(0, SCOPE_MENU_ARCHIVES);
}
