// After the user's document types change: the labels and the prompts read
// them again, and so does the type list of Settings.
import type { QueryClient } from "@tanstack/react-query";
import { forgetCustomDocTypes } from "../../core/ai/classification";
import { refreshDocTypeLabels } from "../../i18n";

export const customDocTypesKey = ["custom-doc-types"] as const;

export async function docTypesChanged(queryClient: QueryClient): Promise<void> {
  forgetCustomDocTypes();
  await refreshDocTypeLabels(true);
  await queryClient.invalidateQueries({ queryKey: customDocTypesKey });
}
