// Running the language-model steps of one stored document again: a new type,
// summary and tags, then fields found for that type beside the user's own.
import type { ClassifyDocument } from "../../core/ai/classification";
import type { DiscoveredField } from "../../core/ai/prompts";
import type { CommandGroups } from "../../core/bridge/api";
import type { Document, Json } from "../../core/bridge/types";
import { discoveredToAdditional } from "../../core/processing/extractedFields";

export interface RerunDeps {
  api: Pick<CommandGroups, "documentsApi">;
  model: string;
  classify: ClassifyDocument;
  discover(
    text: string,
    documentType: string,
    model: string,
  ): Promise<DiscoveredField[]>;
  log(...parts: unknown[]): void;
}

const isObject = (v: unknown): v is Record<string, Json> =>
  v !== null && typeof v === "object" && !Array.isArray(v);

// The stored fields with the user's additional fields kept and every newly
// found field whose key the user has not taken added after them.
export function withDiscovered(
  stored: Json,
  found: readonly DiscoveredField[],
): Json {
  const fields = isObject(stored) ? stored : {};
  const additional = Array.isArray(fields.additional) ? fields.additional : [];
  const kept = additional.filter(
    (a) => isObject(a) && isObject(a.field) && a.field.source === "user",
  );
  const keptKeys = new Set(kept.map((a) => (isObject(a) ? a.key : null)));
  const fresh = discoveredToAdditional(
    found.filter((f) => !keptKeys.has(f.key)),
  );
  return { ...fields, additional: [...kept, ...(fresh as unknown as Json[])] };
}

// Does nothing for a document without text. A failed discovery keeps the
// stored fields as they are; a failed store rejects.
export async function rerunDocumentAi(
  doc: Pick<Document, "id" | "ocrText" | "extractedFields">,
  deps: RerunDeps,
): Promise<void> {
  const text = doc.ocrText ?? "";
  if (text.trim() === "") return;
  const { documentsApi } = deps.api;
  let documentType: string | undefined;
  await deps.classify(
    doc.id,
    text,
    deps.model,
    async (id, type, summary, tags) => {
      await documentsApi.updateClassification(id, type, summary);
      await documentsApi.updateTags(id, JSON.stringify(tags));
      documentType = type;
    },
  );
  if (documentType === undefined) return;
  let found: DiscoveredField[];
  try {
    found = await deps.discover(text, documentType, deps.model);
  } catch (error) {
    deps.log("[AI] re-run field discovery failed; fields kept:", error);
    return;
  }
  await documentsApi.updateFields(
    doc.id,
    JSON.stringify(withDiscovered(doc.extractedFields, found)),
  );
}
