import { useQueryClient } from "@tanstack/react-query";
import { CircleCheck, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { docTypesApi, commandGroups } from "../../core/bridge/api";
import { aiStore } from "../../core/stores/aiStore";
import { docTypesChanged } from "./docTypeChanges";
import { proposeDocTypeNames, typedProposal } from "./docTypeNaming";

// Under a template row whose type key the AI does not know yet.
export function RegisterHint({
  typeKey,
  name,
}: {
  typeKey: string;
  name: string;
}) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const model = useStore(aiStore, (s) => s.activeModel);
  const [state, setState] = useState<"hint" | "running" | "done">("hint");
  const register = async () => {
    setState("running");
    try {
      const proposed = await proposeDocTypeNames(name, model, commandGroups);
      const labels = proposed?.labels ?? typedProposal(name).labels;
      await docTypesApi.upsert(typeKey, JSON.stringify(labels));
      setState("done");
      await docTypesChanged(queryClient);
    } catch {
      setState("hint");
    }
  };
  if (state === "done")
    return (
      <p className="flex items-center gap-1.5 text-xs text-success">
        <CircleCheck className="h-3.5 w-3.5" />
        {t("doc_types.registered")}
      </p>
    );
  return (
    <p className="flex items-center gap-1.5 text-xs text-warning-muted-foreground">
      <TriangleAlert className="h-3.5 w-3.5 shrink-0" />
      {t("doc_types.unregistered_hint")}
      <button
        type="button"
        disabled={state === "running"}
        onClick={() => void register()}
        className="font-medium text-primary underline-offset-2 hover:underline disabled:opacity-60"
      >
        {state === "running"
          ? t("doc_types.translating")
          : t("doc_types.register")}
      </button>
    </p>
  );
}
