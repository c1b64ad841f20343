import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  Link,
  useLocation,
  useNavigate,
  useParams,
  useSearchParams,
} from "react-router-dom";
import { useStore } from "zustand";
import { QueryFailure } from "../../components/QueryFailure";
import { Skeleton } from "../../components/ui/Skeleton";
import { DocumentViewer } from "../../components/viewer/DocumentViewer";
import { refresh, refreshes, sharedChanges } from "../../core/app/changes";
import { recordPerfSample, sincePageLoad } from "../../core/app/perf";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import {
  BROWSE_FILES_EVENT,
  ROUTES,
  type NavigationState,
} from "../../core/app/routes";
import {
  commandGroups,
  conflictsApi,
  logActivity,
} from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";
import type { Document } from "../../core/bridge/types";
import {
  detectConflicts,
  unresolvedConflicts,
  type DataConflict,
} from "../../core/library/conflicts";
import { naOverrideMap } from "../../core/library/missingDocs";
import {
  builtInTemplates,
  requiredDocumentsOf,
} from "../../core/library/templates";
import { trashQueries } from "../../core/library/trash";
import { storeDocumentVectors } from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { ActivityTab } from "./ActivityTab";
import { ArchiveHeader } from "./ArchiveHeader";
import { ArchiveTabs, tabOf, type ArchiveTab } from "./ArchiveTabs";
import { Checklist } from "./Checklist";
import { DeleteArchiveDialog } from "./dialogs/DeleteArchiveDialog";
import { ExportDialog } from "./dialogs/ExportDialog";
import { NoModelDialog } from "./dialogs/NoModelDialog";
import { PhoneUploadDialog } from "./dialogs/PhoneUploadDialog";
import { FilesTab, ROWS_SHOWN } from "./FilesTab";
import { InsightsTab, type ConflictDecisionInput } from "./InsightsTab";
import { missingCount } from "./overview";
import { OverviewTab } from "./OverviewTab";
import { TasksTab } from "./TasksTab";
import { TrashedArchiveNotice } from "./TrashedArchiveNotice";
import { useArchiveDocuments } from "./useArchiveDocuments";
import { useArchiveFiles } from "./useArchiveFiles";
import { useIndexedAnnouncement } from "./useIndexedAnnouncement";
import { viewerEdits, type ViewerEditDeps } from "./viewerEdits";

const HIGHLIGHT_MS = 1800;
const SCROLL_DELAY_MS = 60;

// The page number of the address, when it is a whole number.
function pageParam(text: string | null): number | undefined {
  if (text === null || !/^\d+$/.test(text)) return undefined;
  return Number(text);
}

type Dialog = "export" | "phone" | "delete" | null;

// One client archive: its files with the viewer, its overview, tasks,
// activity and insights.
export function ArchivePage() {
  const { t } = useTranslation();
  const { id = "" } = useParams();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const [params, setParams] = useSearchParams();
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const shownAt = useRef(sincePageLoad());
  const archive = useQuery(sharedQueries.archive(id));
  // An old link or bookmark can lead to an archive in the trash.
  const trashed = useQuery(trashQueries.archives());
  const inTrash = trashed.data?.find((a) => a.id === id);
  const documents = useArchiveDocuments(id, ROWS_SHOWN);
  useIndexedAnnouncement(id, documents.all);
  const templates = useQuery({
    ...sharedQueries.templates(),
    enabled: Boolean(archive.data?.templateId),
  });
  const overrides = useQuery(sharedQueries.requiredDocOverrides(id));
  const resolutions = useQuery(sharedQueries.conflictResolutions(id));
  const [dialog, setDialog] = useState<Dialog>(null);
  const [highlightId, setHighlightId] = useState<string | null>(null);

  const arrival = useRef((location.state as NavigationState | null) ?? {});
  // A citation's excerpt stays while its document is open; the state that
  // brought it is gone once the address names the document.
  const [excerpt, setExcerpt] = useState(arrival.current.citationExcerpt);
  useEffect(() => {
    const state = location.state as NavigationState | null;
    if (state?.citationExcerpt !== undefined) setExcerpt(state.citationExcerpt);
  }, [location.key, location.state]);

  useEffect(() => {
    appStore.getState().trackArchiveVisit(id);
    shownAt.current = sincePageLoad();
  }, [id]);

  const recorded = useRef<string | null>(null);
  useEffect(() => {
    if (!archive.data || recorded.current === id) return;
    recorded.current = id;
    recordPerfSample("archiveOpen", sincePageLoad() - shownAt.current);
  }, [archive.data, id]);

  // Arriving with a document to open: the address names it from now on.
  useEffect(() => {
    const expanded = arrival.current.expandedDocId;
    if (!expanded || params.has("doc")) return;
    navigate(
      `${location.pathname}?tab=files&doc=${encodeURIComponent(expanded)}`,
      { replace: true, state: null },
    );
    // Only on arrival.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const tab = tabOf(params.get("tab"));
  const openId = params.get("doc");
  const page = pageParam(params.get("page"));
  const docs = useMemo(() => documents.all ?? [], [documents.all]);
  const open = documents.shown?.find((d) => d.id === openId);

  const template = useMemo(
    () =>
      (templates.data ?? builtInTemplates).find(
        (tpl) => tpl.id === archive.data?.templateId,
      ),
    [templates.data, archive.data?.templateId],
  );
  const entries = useMemo(
    () => (template ? requiredDocumentsOf(template) : []),
    [template],
  );
  const presentTypes = useMemo(
    () =>
      new Set(docs.flatMap((d) => (d.documentType ? [d.documentType] : []))),
    [docs],
  );
  const na = useMemo(
    () => naOverrideMap(overrides.data ?? []).get(id) ?? new Set<string>(),
    [overrides.data, id],
  );
  const naReasons = useMemo(
    () =>
      new Map(
        (overrides.data ?? [])
          .filter((o) => o.status === "na")
          .map((o) => [o.docKey, o.reason ?? ""]),
      ),
    [overrides.data],
  );
  const conflicts = useMemo(() => detectConflicts(docs), [docs]);
  const unresolved = useMemo(
    () => unresolvedConflicts(conflicts, resolutions.data ?? []),
    [conflicts, resolutions.data],
  );

  const editDeps: ViewerEditDeps = useMemo(
    () => ({
      api: commandGroups,
      archiveId: id,
      archiveName: () => archive.data?.name ?? "",
      sidecarPort: () => appStore.getState().sidecarPort,
      refresh: () => refresh(client, [queryKeys.documents(id)]),
      logActivity,
      storeVectors: storeDocumentVectors,
      log: (...parts) => console.error(...parts),
    }),
    [id, archive.data?.name, client],
  );
  const files = useArchiveFiles(archive.data, editDeps);
  const browse = useRef(files.browse);
  // The notice on screen tells why an archive in the trash takes no files.
  browse.current = inTrash ? async () => undefined : files.browse;
  useEffect(() => {
    const onBrowse = () => void browse.current();
    window.addEventListener(BROWSE_FILES_EVENT, onBrowse);
    return () => window.removeEventListener(BROWSE_FILES_EVENT, onBrowse);
  }, []);

  const chooseTab = (next: ArchiveTab) =>
    setParams(
      (prev) => {
        const p = new URLSearchParams(prev);
        p.set("tab", next);
        return p;
      },
      { replace: true },
    );
  const openDocument = (docId: string) => {
    setParams((prev) => {
      const next = new URLSearchParams(prev);
      next.set("tab", "files");
      next.set("doc", docId);
      next.delete("page");
      return next;
    });
    setHighlightId(docId);
    setTimeout(() => setHighlightId(null), HIGHLIGHT_MS);
    setTimeout(
      () =>
        document
          .querySelector(`[data-doc-id="${CSS.escape(docId)}"]`)
          ?.scrollIntoView({ block: "center" }),
      SCROLL_DELAY_MS,
    );
  };
  const close = () =>
    setParams((prev) => {
      const next = new URLSearchParams(prev);
      next.delete("doc");
      next.delete("page");
      return next;
    });

  const resolveConflict = async (
    conflict: DataConflict,
    { decision, chosenValue, note }: ConflictDecisionInput,
  ) => {
    try {
      await conflictsApi.resolve({
        archiveId: id,
        signature: conflict.id,
        fieldType: conflict.fieldType,
        decision,
        chosenValue,
        note,
      });
      await refresh(client, [queryKeys.conflictResolutions(id)]);
      if (decision === "choose" && chosenValue !== undefined && archive.data)
        await sharedChanges(client).updateArchive(id, {
          fields: { ...archive.data.fields, [conflict.fieldType]: chosenValue },
        });
      files.record("conflict_resolved", undefined, {
        field: conflict.fieldType,
        decision,
      });
    } catch (error) {
      console.error("[archive] conflict resolution failed:", errorText(error));
    }
  };

  if (archive.isPending || trashed.isPending)
    return (
      <div className="mx-auto max-w-5xl space-y-3" aria-busy="true">
        <Skeleton className="h-4 w-20" />
        <Skeleton className="h-8 w-64" />
        <Skeleton className="h-10 w-full" />
        <Skeleton className="h-24 w-full" />
      </div>
    );
  if (archive.isError) {
    const notFound = /no rows|not found/i.test(errorText(archive.error));
    return (
      <div className="mx-auto max-w-5xl">
        {notFound ? (
          <div className="py-16 text-center">
            <p className="text-lg font-medium">Archive not found.</p>
            <Link
              to={ROUTES.archives}
              className="mt-2 inline-block text-sm text-primary hover:underline"
            >
              {t("archive_detail.back")}
            </Link>
          </div>
        ) : (
          <QueryFailure
            error={archive.error}
            onRetry={() => void archive.refetch()}
          />
        )}
      </div>
    );
  }

  if (trashed.isError)
    return (
      <div className="mx-auto max-w-5xl">
        <QueryFailure
          error={trashed.error}
          onRetry={() => void trashed.refetch()}
        />
      </div>
    );
  if (inTrash) return <TrashedArchiveNotice archive={inTrash} />;

  const current = archive.data;
  // Which types are present needs every document.
  const checklist =
    template &&
    entries.length > 0 &&
    (documents.all ? (
      <Checklist
        archiveId={id}
        templateName={template.name}
        entries={entries}
        presentTypes={presentTypes}
        na={naReasons}
        canAdd={storageRoot !== ""}
        onAddFile={(type) => void files.addForType(type)}
      />
    ) : (
      <Skeleton className="h-24 w-full" />
    ));
  // Overview and Insights add up every document: they wait for all of them.
  const whole = (render: (all: Document[]) => ReactNode) =>
    documents.all ? (
      render(documents.all)
    ) : documents.error ? (
      <QueryFailure
        error={documents.error}
        onRetry={() => void documents.refetch()}
      />
    ) : (
      <Skeleton className="h-48 w-full" aria-busy="true" />
    );

  return (
    <div
      className="mx-auto max-w-5xl"
      data-testid="archive-page"
      data-documents-ready={documents.ready}
    >
      <ArchiveHeader
        archive={current}
        missing={documents.all ? missingCount(entries, presentTypes, na) : 0}
        canUpload={storageRoot !== ""}
        canExport={storageRoot !== "" && docs.length > 0}
        onAddFiles={() => void files.browse()}
        onAskAi={() => navigate(ROUTES.ai, { state: { scopeArchiveId: id } })}
        onMobileUpload={() => setDialog("phone")}
        onExport={() => setDialog("export")}
        onDelete={() => setDialog("delete")}
      />
      <ArchiveTabs
        active={tab}
        fileCount={documents.count ?? 0}
        onChoose={chooseTab}
      />
      <div
        className="mt-5"
        role="tabpanel"
        aria-label={t(`archive_detail.tab_${tab}`)}
      >
        {tab === "files" && (
          <FilesTab
            archiveId={id}
            documents={documents}
            openId={openId}
            highlightId={highlightId}
            checklist={checklist}
            files={files}
            onOpen={(doc) => openDocument(doc.id)}
          />
        )}
        {tab === "overview" &&
          whole((all) => (
            <OverviewTab
              archive={current}
              documents={all}
              template={template}
              checklist={checklist}
              unresolvedCount={unresolved.length}
              onOpenDocument={openDocument}
              onTab={chooseTab}
            />
          ))}
        {tab === "tasks" && <TasksTab archiveId={id} />}
        {tab === "activity" && <ActivityTab archiveId={id} />}
        {tab === "insights" &&
          whole((all) => (
            <InsightsTab
              archiveId={id}
              documents={all}
              conflicts={conflicts}
              resolutions={resolutions.data ?? []}
              onResolve={resolveConflict}
              onOpenDocument={openDocument}
            />
          ))}
      </div>

      {open && (
        <DocumentViewer
          key={open.id}
          doc={open}
          storageRoot={storageRoot}
          onClose={close}
          initialPage={page}
          highlight={page !== undefined ? excerpt : undefined}
          onRerunAi={() => void files.rerun(open)}
          rerunning={files.rerunning.has(open.id)}
          onRestored={() => {
            files.record("file_restored", open.id, { filename: open.filename });
            // The replaced version's suggestions are gone, the restored one's come.
            void refresh(client, [
              queryKeys.documents(id),
              ...refreshes.reminder(),
            ]);
            close();
          }}
          {...viewerEdits(open, editDeps)}
        />
      )}
      {files.noModelPaths && (
        <NoModelDialog
          onClose={files.closeNoModel}
          onSettings={() => {
            files.closeNoModel();
            navigate(ROUTES.settings);
          }}
          onUploadAnyway={files.uploadWithoutModel}
        />
      )}
      {dialog === "export" && (
        <ExportDialog
          archiveId={id}
          archiveName={current.name}
          documents={docs}
          onClose={() => setDialog(null)}
          onExported={(count) => files.record("export", undefined, { count })}
        />
      )}
      {dialog === "phone" && (
        <PhoneUploadDialog
          archiveId={id}
          onReceived={files.receivedFromPhone}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "delete" && (
        <DeleteArchiveDialog
          name={current.name}
          count={documents.count ?? 0}
          onClose={() => setDialog(null)}
          onDelete={async () => {
            await sharedChanges(client).trashArchive(id);
            navigate(ROUTES.archives);
          }}
        />
      )}
    </div>
  );
}
