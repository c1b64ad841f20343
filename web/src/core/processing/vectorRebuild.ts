// The rebuild of the vector index after a restore: backups hold no vector
// index, so the program marks a restored library (the setting below) and the
// page stores the vectors of every processed document again from its stored
// text, in the background, as one "reindex" job whose progress the
// processing centre and the top bar show. Only a finished rebuild clears the
// mark: one cut short by a reload starts again at the next page load.
import type { CommandGroups } from "../bridge/api";
import { errorText } from "../bridge/errors";

export const VECTOR_REBUILD_SETTING = "vector_index_rebuild";

export interface VectorRebuildDeps {
  api: Pick<CommandGroups, "settingsApi" | "documentsApi" | "jobsApi">;
  // Stores the document's vectors; resolves once they are stored.
  reindex(documentId: string): Promise<void>;
  // Keeps the job renewed while it runs; answers the way to let it go.
  hold(jobId: string): () => void;
  jobsChanged(): void;
}

// Rebuilds the index when the library is marked; answers whether it did.
export async function rebuildVectorsIfPending(
  deps: VectorRebuildDeps,
): Promise<boolean> {
  const { settingsApi, documentsApi, jobsApi } = deps.api;
  const settings = await settingsApi.getAll();
  if (settings[VECTOR_REBUILD_SETTING] !== "pending") return false;
  const documents = (await documentsApi.listAllWithoutText()).filter(
    (d) => d.ocrStatus === "done",
  );
  const job = await jobsApi.create({
    jobType: "reindex",
    stage: "index",
    payload: { source: "restore", documents: documents.length },
  });
  const release = deps.hold(job.id);
  try {
    await jobsApi.update(job.id, {
      status: "running",
      stage: "index",
      progress: 0,
    });
    deps.jobsChanged();
    for (const [i, doc] of documents.entries()) {
      await deps.reindex(doc.id);
      await jobsApi.update(job.id, {
        status: "running",
        progress: (i + 1) / documents.length,
      });
    }
    await settingsApi.update(VECTOR_REBUILD_SETTING, "done");
    await jobsApi.update(job.id, { status: "succeeded", stage: "complete" });
  } catch (error) {
    await jobsApi
      .update(job.id, { status: "failed", error: errorText(error) })
      .catch(() => undefined);
  } finally {
    release();
    deps.jobsChanged();
  }
  return true;
}
