// The file behind a cited source, for opening it with the system's own
// program or copying it; none when the library has no storage root, the
// document is gone or its file is missing.
import type { CommandGroups } from "../../core/bridge/api";

export async function sourceFilePath(
  api: Pick<CommandGroups, "documentsApi" | "systemApi">,
  storageRoot: string,
  documentId: string,
): Promise<string | null> {
  if (!storageRoot) return null;
  try {
    const doc = await api.documentsApi.get(documentId);
    const path = `${storageRoot}/${doc.relativePath}`;
    return (await api.systemApi.fileExists(path)) ? path : null;
  } catch {
    return null;
  }
}
