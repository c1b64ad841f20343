// Re-classifying the documents no type fits yet, after the user added types.
import { hasCatalogueModel } from "../../core/ai/models";
import type { ClassifyDocument } from "../../core/ai/classification";
import type { CommandGroups } from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";
import type { Document } from "../../core/bridge/types";

function isUnclassified(doc: Pick<Document, "documentType">): boolean {
  return !doc.documentType || doc.documentType === "other";
}

export interface ReclassifyDeps {
  api: Pick<CommandGroups, "aiApi" | "documentsApi">;
  model: string;
  classify: ClassifyDocument;
  onProgress(done: number, total: number): void;
  log(...parts: unknown[]): void;
}

// Answers how many documents got a type; nothing runs without a chat model
// of the catalogue. One document's failure does not stop the others.
export async function reclassifyUntyped(deps: ReclassifyDeps): Promise<number> {
  if (!(await hasCatalogueModel(deps.api))) return 0;
  const { documentsApi } = deps.api;
  const untyped = (await documentsApi.listReportLines()).filter(isUnclassified);
  let done = 0;
  let typed = 0;
  deps.onProgress(0, untyped.length);
  for (const { id } of untyped) {
    try {
      const text = (await documentsApi.get(id)).ocrText ?? "";
      if (text.trim() !== "")
        await deps.classify(
          id,
          text,
          deps.model,
          async (docId, type, summary, tags) => {
            if (type === "other") return;
            await documentsApi.updateClassification(docId, type, summary);
            if (tags.length > 0)
              await documentsApi.updateTags(docId, JSON.stringify(tags));
            typed += 1;
          },
        );
    } catch (error) {
      deps.log("[reclassify] doc failed:", errorText(error));
    }
    done += 1;
    deps.onProgress(done, untyped.length);
  }
  return typed;
}
