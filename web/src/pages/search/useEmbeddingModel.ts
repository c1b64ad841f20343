import { useEffect, useState } from "react";
import { EMBEDDING_MODEL, modelNamesMatch } from "../../core/ai/models";
import { aiApi } from "../../core/bridge/api";

// Whether the embedding model is installed, asked on mount and on every
// window focus; a failed answer counts as not installed.
export function useEmbeddingModel(): boolean {
  const [installed, setInstalled] = useState(false);
  useEffect(() => {
    let live = true;
    const check = () =>
      aiApi.checkOllama().then(
        (names) =>
          live && setInstalled(modelNamesMatch(names, EMBEDDING_MODEL)),
        () => live && setInstalled(false),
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
