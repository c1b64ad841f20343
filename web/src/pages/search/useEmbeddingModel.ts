import { useEffect, useState } from "react";
import { EMBEDDING_MODEL, modelNamesMatch } from "../../core/ai/models";
import { aiApi } from "../../core/bridge/api";

// Whether the model server lists the embedding model, under its bare name or
// its ":latest" tag; a failed answer counts as not installed.
export function embeddingModelInstalled(
  installedModels: () => Promise<string[]>,
): Promise<boolean> {
  return installedModels().then(
    (names) => modelNamesMatch(names, EMBEDDING_MODEL),
    () => false,
  );
}

// The same, asked on mount and on every window focus.
export function useEmbeddingModel(): boolean {
  const [installed, setInstalled] = useState(false);
  useEffect(() => {
    let live = true;
    const check = () =>
      embeddingModelInstalled(aiApi.checkOllama).then(
        (yes) => live && setInstalled(yes),
      );
    void check();
    window.addEventListener("focus", check);
    return () => {
      live = false;
      window.removeEventListener("focus", check);
    };
  }, []);
  return installed;
}
