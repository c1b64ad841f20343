// What the archive page does with files: taking them in (picker, drop,
// checklist, phone), starting their processing, re-running the model and
// moving them to the trash, with the page-lifetime sets the rows show.
import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { refresh, refreshes, sharedChanges } from "../../core/app/changes";
import { coalescedRefresh } from "../../core/app/coalescedRefresh";
import { recordPerfSample } from "../../core/app/perf";
import { queryKeys } from "../../core/app/queries";
import { ROUTES } from "../../core/app/routes";
import { documentsApi, logActivity } from "../../core/bridge/api";
import { pickFile, pickFiles } from "../../core/bridge/commands";
import { errorMessage, errorText } from "../../core/bridge/errors";
import type { Archive, Document } from "../../core/bridge/types";
import {
  enqueueArchiveProcessing,
  hasCatalogueModel,
  runClassification,
  runFieldDiscovery,
} from "../../core/processing/engine";
import { fileNameOf } from "../../core/processing/intake";
import {
  needsChatModel,
  uploadExtensions,
  type ClassSuggestion,
  type TriggerOcrOptions,
} from "../../core/processing/pipelines";
import { aiStore } from "../../core/stores/aiStore";
import { appStore } from "../../core/stores/appStore";
import { pushToast } from "../../core/stores/toastStore";
import { rerunDocumentAi } from "./rerun";
import { reindexDocument, type ViewerEditDeps } from "./viewerEdits";

export interface PendingUpload {
  localId: string;
  filename: string;
  status: "uploading" | "error";
  detail?: string;
}

const DUPLICATE_TOAST_MS = 3000;
const ACTIVITY_REFRESH_MS = 150;

export const FILE_FILTERS = [
  {
    name: "Supported files",
    extensions: uploadExtensions.map((e) => e.slice(1)),
  },
  { name: "All files", extensions: ["*"] },
];

const withItem = <T>(set: ReadonlySet<T>, item: T, on: boolean) => {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
};

export function useArchiveFiles(
  archive: Archive | undefined,
  editDeps: ViewerEditDeps,
) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const archiveId = archive?.id ?? "";
  const [pending, setPending] = useState<PendingUpload[]>([]);
  const [aiUnavailable, setAiUnavailable] = useState<ReadonlySet<string>>(
    new Set(),
  );
  const [suggestions, setSuggestions] = useState<
    Record<string, ClassSuggestion>
  >({});
  const [rerunning, setRerunning] = useState<ReadonlySet<string>>(new Set());
  const rerunLock = useRef(new Set<string>());
  const [sidecarMissing, setSidecarMissing] = useState(false);
  const [noModelPaths, setNoModelPaths] = useState<string[] | null>(null);

  const refreshDocuments = () =>
    refresh(client, [queryKeys.documents(archiveId)]);
  // Files arriving and every step of their pipelines ask for the lists again;
  // the asks are gathered, so a large upload reads the archive's list a few
  // times a second at most rather than once per file and step.
  const streaming = coalescedRefresh(client);
  const requestDocuments = () =>
    streaming.request([queryKeys.documents(archiveId)]);
  const record = (
    kind: string,
    documentId?: string,
    detail?: Record<string, string | number>,
  ) => {
    logActivity({ archiveId, documentId, kind, detail });
    setTimeout(
      () => void refresh(client, [queryKeys.activity(archiveId)]),
      ACTIVITY_REFRESH_MS,
    );
  };

  // The callbacks every start of the archive pipeline shares.
  const pipelineHooks = (): Omit<
    TriggerOcrOptions,
    "doc" | "jobId" | "storageRoot" | "sidecarPort"
  > => ({
    archiveId,
    archiveName: archive?.name ?? "",
    onInvalidate: requestDocuments,
    onAiUnavailable: (id) => setAiUnavailable((s) => withItem(s, id, true)),
    onSidecarMissing: () => setSidecarMissing(true),
    onClassSuggestion: (id, suggestion) =>
      setSuggestions((s) => ({ ...s, [id]: suggestion })),
    onClassSuggestionClear: (id) =>
      setSuggestions((s) => {
        const next = { ...s };
        delete next[id];
        return next;
      }),
    onRemindersChanged: () => streaming.request(refreshes.reminder()),
  });

  const upload = async (paths: readonly string[], skipAi: boolean) => {
    const storageRoot = appStore.getState().storageRoot;
    const entries = paths.map((path) => ({
      localId: crypto.randomUUID(),
      filename: fileNameOf(path),
      status: "uploading" as const,
    }));
    setPending((p) => [...p, ...entries]);
    const drop = (localId: string) =>
      setPending((p) => p.filter((e) => e.localId !== localId));
    await Promise.all(
      paths.map(async (sourcePath, i) => {
        const { localId, filename } = entries[i];
        const started = performance.now();
        try {
          const doc = await documentsApi.ingest(
            { archiveId, sourcePath },
            storageRoot,
          );
          recordPerfSample("uploadSafeSave", performance.now() - started);
          drop(localId);
          if (doc.mended) {
            // Already in the archive, damaged on disk: nothing new to process.
            pushToast({
              message: t("archive_detail.mended"),
              detail: filename,
              variant: "info",
              duration: DUPLICATE_TOAST_MS,
            });
            return;
          }
          record("file_added", doc.id, { filename: doc.filename });
          requestDocuments();
          enqueueArchiveProcessing({
            ...pipelineHooks(),
            source: "archive_detail_upload",
            doc,
            skipAi,
          });
        } catch (error) {
          const text = errorText(error);
          if (text.startsWith("duplicate:")) {
            drop(localId);
            pushToast({
              message: t("archive_detail.already_exists"),
              detail: filename,
              variant: "info",
              duration: DUPLICATE_TOAST_MS,
            });
          } else
            setPending((p) =>
              p.map((e) =>
                e.localId === localId
                  ? { ...e, status: "error", detail: errorMessage(error) }
                  : e,
              ),
            );
        }
      }),
    );
  };

  const addFiles = async (paths: readonly string[]) => {
    if (paths.length === 0) return;
    if (needsChatModel(paths) && !(await hasCatalogueModel())) {
      setNoModelPaths([...paths]);
      return;
    }
    await upload(paths, false);
  };

  const browse = async () => {
    if (!appStore.getState().storageRoot) return;
    try {
      await addFiles(await pickFiles({ filters: FILE_FILTERS }));
    } catch (error) {
      pushToast({ message: errorMessage(error), variant: "error" });
    }
  };

  const addForType = async (documentType: string) => {
    const storageRoot = appStore.getState().storageRoot;
    if (!storageRoot) return;
    try {
      const path = await pickFile({ filters: FILE_FILTERS });
      if (!path) return;
      const doc = await documentsApi.ingest(
        { archiveId, sourcePath: path },
        storageRoot,
      );
      if (doc.mended) {
        pushToast({
          message: t("archive_detail.mended"),
          variant: "info",
          duration: DUPLICATE_TOAST_MS,
        });
        return;
      }
      record("file_added", doc.id, { filename: doc.filename });
      await documentsApi
        .updateClassification(doc.id, documentType)
        .catch(() => undefined);
      await refreshDocuments();
      enqueueArchiveProcessing({
        ...pipelineHooks(),
        source: "checklist_add",
        doc,
        chosenType: documentType,
      });
    } catch (error) {
      if (errorText(error).startsWith("duplicate:"))
        pushToast({
          message: t("archive_detail.already_exists"),
          variant: "info",
          duration: DUPLICATE_TOAST_MS,
        });
      else console.error("[archive] checklist add failed:", error);
    }
  };

  // A file the phone sent: its own job, like the engine gives every upload.
  const receivedFromPhone = (doc: Document) => {
    requestDocuments();
    record("file_added", doc.id, { filename: doc.filename });
    enqueueArchiveProcessing({
      ...pipelineHooks(),
      source: "lan_upload",
      doc,
    });
  };

  const rerun = async (doc: Document) => {
    if (rerunLock.current.has(doc.id)) return;
    if (!(await hasCatalogueModel())) {
      navigate(ROUTES.settings);
      return;
    }
    if (!doc.ocrText?.trim()) return;
    rerunLock.current.add(doc.id);
    setRerunning((s) => withItem(s, doc.id, true));
    try {
      await rerunDocumentAi(doc, {
        api: { documentsApi },
        model: aiStore.getState().activeModel,
        classify: runClassification,
        discover: runFieldDiscovery,
        log: (...parts) => console.error(...parts),
      });
      setAiUnavailable((s) => withItem(s, doc.id, false));
      await refreshDocuments();
      void reindexDocument(doc.id, editDeps);
    } catch (error) {
      console.error("[archive] re-run failed:", error);
    } finally {
      rerunLock.current.delete(doc.id);
      setRerunning((s) => withItem(s, doc.id, false));
    }
  };

  const acceptSuggestion = async (doc: Document) => {
    const suggestion = suggestions[doc.id];
    if (!suggestion) return;
    await documentsApi.updateClassification(
      doc.id,
      suggestion.type,
      suggestion.summary,
    );
    setSuggestions((s) => {
      const next = { ...s };
      delete next[doc.id];
      return next;
    });
    await refreshDocuments();
    record("suggestion_accepted", doc.id, { documentType: suggestion.type });
    void reindexDocument(doc.id, editDeps);
  };

  const trash = async (doc: Document) => {
    record("file_deleted", doc.id, { filename: doc.filename });
    await sharedChanges(client).trashDocument(doc.id, archiveId);
  };

  return {
    pending,
    dismissPending: (localId: string) =>
      setPending((p) => p.filter((e) => e.localId !== localId)),
    aiUnavailable,
    suggestions,
    rerunning,
    sidecarMissing,
    noModelPaths,
    closeNoModel: () => setNoModelPaths(null),
    uploadWithoutModel: () => {
      const paths = noModelPaths ?? [];
      setNoModelPaths(null);
      void upload(paths, true);
    },
    addFiles,
    browse,
    addForType,
    receivedFromPhone,
    rerun,
    acceptSuggestion,
    trash,
    record,
  };
}

export type ArchiveFiles = ReturnType<typeof useArchiveFiles>;
