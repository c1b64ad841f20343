// Filing inbox documents into archives: one at a time, by suggestion, or in a
// batch that refreshes the lists once at its end. A filing is done when the
// library has moved the file; indexing it for search by meaning waits its
// turn behind the model's work and is not waited for.
import type { Archive, Document } from "../../core/bridge/types";

export interface FilingDeps {
  storageRoot(): string;
  assign(
    documentId: string,
    archiveId: string,
    storageRoot: string,
  ): Promise<Document>;
  indexFiled(document: Document, archiveId: string, archiveName: string): void;
  refresh(): Promise<void> | void;
  filed(doc: Document, archiveName: string): void;
  failed(doc: Document, error: string): void;
}

export const NO_STORAGE_ROOT = "no storage root";

// Files one document; answers whether it went in. `refresh` is left to a
// batch when it files several.
export async function fileDocument(
  doc: Document,
  archive: Pick<Archive, "id" | "name">,
  deps: FilingDeps,
  refresh = true,
): Promise<boolean> {
  try {
    const root = deps.storageRoot();
    if (!root) throw NO_STORAGE_ROOT;
    const filed = await deps.assign(doc.id, archive.id, root);
    deps.indexFiled(filed, archive.id, archive.name);
    if (refresh) await deps.refresh();
    deps.filed(doc, archive.name);
    return true;
  } catch (error) {
    deps.failed(doc, typeof error === "string" ? error : String(error));
    return false;
  }
}

// Files each pair in turn; single failures do not stop the run.
export async function fileBatch(
  pairs: readonly { doc: Document; archive: Pick<Archive, "id" | "name"> }[],
  deps: FilingDeps,
): Promise<number> {
  let filed = 0;
  for (const { doc, archive } of pairs)
    if (await fileDocument(doc, archive, deps, false)) filed += 1;
  await deps.refresh();
  return filed;
}
