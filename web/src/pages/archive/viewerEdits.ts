// What the archive page does with the viewer's edits: each is stored, the
// archive's documents are read again and the document's search-by-meaning
// entry is written anew. A failed store rejects and does nothing more.
import type { CommandGroups } from "../../core/bridge/api";
import type { Document } from "../../core/bridge/types";
import {
  buildDocumentMetaText,
  buildDocumentSearchText,
  type ExtractedFields,
} from "../../core/processing/extractedFields";
import type { NewActivity } from "../../core/bridge/api";
import type { Pipelines } from "../../core/processing/pipelines";

export interface ViewerEditDeps {
  api: Pick<CommandGroups, "documentsApi">;
  archiveId: string;
  archiveName(): string;
  sidecarPort(): number;
  refresh(): Promise<void>;
  logActivity(entry: NewActivity): void;
  storeVectors: Pipelines["storeDocumentVectors"];
  log(...parts: unknown[]): void;
}

export async function reindexDocument(
  documentId: string,
  deps: ViewerEditDeps,
): Promise<void> {
  try {
    const { documentsApi } = deps.api;
    const doc = await documentsApi.get(documentId);
    const offsets = await documentsApi.getPageOffsets(documentId).then(
      (text) => (text === null ? undefined : (JSON.parse(text) as number[])),
      () => undefined,
    );
    const hasText = Boolean(doc.ocrText);
    await deps.storeVectors(
      doc.id,
      deps.archiveId,
      doc.filename,
      deps.archiveName(),
      hasText ? doc.ocrText! : buildDocumentSearchText(doc),
      deps.sidecarPort(),
      hasText ? offsets : undefined,
      hasText ? buildDocumentMetaText(doc) : undefined,
    );
  } catch (error) {
    deps.log("[viewer] re-index failed (non-fatal):", error);
  }
}

export function viewerEdits(doc: Document, deps: ViewerEditDeps) {
  const { documentsApi } = deps.api;
  const after = async (activity?: NewActivity) => {
    await deps.refresh();
    if (activity) deps.logActivity(activity);
    void reindexDocument(doc.id, deps);
  };
  return {
    onUpdateFields: async (fields: ExtractedFields) => {
      await documentsApi.updateFields(doc.id, JSON.stringify(fields));
      await after({
        archiveId: deps.archiveId,
        documentId: doc.id,
        kind: "field_changed",
        detail: { filename: doc.filename },
      });
    },
    onUpdateClassification: async (
      type: string | null,
      summary: string | null,
    ) => {
      await documentsApi.updateClassification(
        doc.id,
        type ?? undefined,
        summary ?? undefined,
      );
      await after();
    },
    onUpdateTags: async (tags: string[]) => {
      await documentsApi.updateTags(doc.id, JSON.stringify(tags));
      await after();
    },
    onUpdateMeta: async (title: string | null, description: string | null) => {
      await documentsApi.updateMeta(
        doc.id,
        title ?? undefined,
        description ?? undefined,
      );
      await after();
    },
  };
}
