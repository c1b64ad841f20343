import { AlertTriangle, FolderOpen, RotateCcw, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { BatchBar } from "../../components/BatchBar";
import { SelectAll } from "../../components/SelectAll";
import {
  BatchDeleteButton,
  BatchDeleteDialog,
} from "../../components/BatchDeleteDialog";
import { Button } from "../../components/ui/Button";
import { Skeleton } from "../../components/ui/Skeleton";
import { Spinner } from "../../components/ui/Spinner";
import { QueryFailure } from "../../components/QueryFailure";
import { WindowedList } from "../../components/WindowedList";
import { dateFormatter } from "../../core/app/format";
import { pickFolder } from "../../core/bridge/commands";
import { systemApi } from "../../core/bridge/api";
import type { Document } from "../../core/bridge/types";
import { trashEach } from "../../core/library/trash";
import { announce } from "../../core/stores/announcerStore";
import { appStore } from "../../core/stores/appStore";
import { hasCatalogueModel } from "../../core/processing/engine";
import { useNavigate } from "react-router-dom";
import { ROUTES } from "../../core/app/routes";
import { DocumentRow, type DocumentRowActions } from "./DocumentRow";
import { DropArea } from "./DropArea";
import type { ArchiveDocuments } from "./useArchiveDocuments";
import type { ArchiveFiles } from "./useArchiveFiles";

export const ROWS_SHOWN = 40;
const ROW_HEIGHT = 112;

export interface FilesTabProps {
  archiveId: string;
  documents: ArchiveDocuments;
  openId: string | null;
  highlightId: string | null;
  checklist: ReactNode;
  files: ArchiveFiles;
  onOpen: (doc: Document) => void;
}

function StorageBanner() {
  const { t } = useTranslation();
  const choose = async () => {
    try {
      const path = await pickFolder();
      if (!path) return;
      await systemApi.setRoot(path);
      appStore.getState().setStorageRoot(path);
    } catch (error) {
      console.error("[archive] storage folder failed:", error);
    }
  };
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-lg border border-warning-border bg-warning-muted px-4 py-3 text-sm text-warning-muted-foreground">
      <FolderOpen className="h-4 w-4" />
      <span className="flex-1">{t("archive_detail.no_storage")}</span>
      <Button size="sm" variant="secondary" onClick={() => void choose()}>
        {t("archive_detail.choose_folder")}
      </Button>
    </div>
  );
}

function SidecarBanner() {
  return (
    <div
      role="alert"
      className="rounded-lg border border-danger-border bg-danger-muted/60 px-4 py-3 text-sm"
    >
      <p className="flex items-center gap-2 font-medium text-danger">
        <AlertTriangle className="h-4 w-4" />
        OCR sidecar is not running — text extraction skipped
      </p>
      <p className="mt-1 text-xs text-muted-foreground">
        First-time setup (installs dependencies, ~1.5 GB):
      </p>
      <code className="mt-1 block rounded bg-muted px-2 py-1 text-xs">
        scripts/setup && cmake --build build --target kestrova-sidecar
      </code>
    </div>
  );
}

export function FilesTab({
  archiveId,
  documents,
  openId,
  highlightId,
  checklist,
  files,
  onOpen,
}: FilesTabProps) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const formatDate = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const docs = useMemo(() => documents.shown ?? [], [documents.shown]);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [batchBusy, setBatchBusy] = useState(false);

  // The selection follows the list: ids that left it are dropped.
  useEffect(() => {
    setSelected((prev) => {
      const ids = new Set(docs.map((d) => d.id));
      const kept = [...prev].filter((id) => ids.has(id));
      return kept.length === prev.size ? prev : new Set(kept);
    });
  }, [docs]);

  const chosen = docs.filter((d) => selected.has(d.id));
  const rerunnable = chosen.filter((d) => d.ocrText?.trim());
  const openIndex = docs.findIndex((d) => d.id === openId);

  // The rows' handlers read the latest props through a ref, so they stay
  // the same from render to render and the rows are not all drawn again.
  const latest = useRef({ files, onOpen, t });
  latest.current = { files, onOpen, t };
  const rowActions: DocumentRowActions = useMemo(
    () => ({
      toggle: (doc) =>
        setSelected((prev) => {
          const next = new Set(prev);
          if (next.has(doc.id)) next.delete(doc.id);
          else next.add(doc.id);
          return next;
        }),
      open: (doc) => latest.current.onOpen(doc),
      accept: (doc) =>
        void latest.current.files
          .acceptSuggestion(doc)
          .catch((e) => console.error(e)),
      remove: (doc) =>
        void latest.current.files.trash(doc).then(
          () =>
            announce(
              latest.current.t("trash.moved_document", {
                name: doc.title || doc.filename,
              }),
            ),
          (e) => console.error(e),
        ),
    }),
    [],
  );

  const batchRerun = async () => {
    if (!(await hasCatalogueModel())) {
      navigate(ROUTES.settings);
      return;
    }
    setBatchBusy(true);
    try {
      for (const doc of rerunnable) await files.rerun(doc);
    } finally {
      setBatchBusy(false);
      setSelected(new Set());
    }
  };
  const batchDelete = async () => {
    setBatchBusy(true);
    try {
      const moved = await trashEach(chosen, files.trash);
      if (moved > 0) announce(t("trash.moved_documents", { count: moved }));
    } finally {
      setBatchBusy(false);
      setSelected(new Set());
      setConfirmDelete(false);
    }
  };

  return (
    <div className="space-y-4" data-testid="files-tab">
      {checklist}
      {!storageRoot && <StorageBanner />}
      <DropArea
        enabled={storageRoot !== ""}
        onDrop={(paths) => void files.addFiles(paths)}
        onBrowse={() => void files.browse()}
      />
      {files.sidecarMissing && <SidecarBanner />}
      {files.pending.map((entry) => (
        <div
          key={entry.localId}
          data-testid="pending-upload"
          className="flex items-center gap-2 rounded-lg border border-border bg-card px-4 py-2 text-sm"
        >
          {entry.status === "uploading" ? (
            <Spinner className="h-4 w-4" />
          ) : (
            <AlertTriangle className="h-4 w-4 text-danger" />
          )}
          <span className="min-w-0 flex-1 truncate">{entry.filename}</span>
          <span className="text-xs text-muted-foreground">
            {entry.status === "uploading"
              ? t("archive_detail.uploading")
              : entry.detail || t("archive_detail.upload_failed")}
          </span>
          {entry.status === "error" && (
            <Button
              variant="ghost"
              size="icon"
              aria-label={t("common.close")}
              onClick={() => files.dismissPending(entry.localId)}
            >
              <X className="h-4 w-4" />
            </Button>
          )}
        </div>
      ))}
      {documents.error ? (
        <QueryFailure
          error={documents.error}
          onRetry={() => void documents.refetch()}
        />
      ) : !documents.ready ? (
        <div className="space-y-2" aria-busy="true">
          {[0, 1, 2].map((i) => (
            <Skeleton key={i} className="h-20 w-full" />
          ))}
        </div>
      ) : docs.length === 0 && files.pending.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">
          {t("archive_detail.no_documents")}
        </p>
      ) : (
        <div>
          {/* Selecting all of the first rows would not be all of them. */}
          {documents.all && (
            <SelectAll
              ids={documents.all.map((d) => d.id)}
              selected={selected}
              onChange={setSelected}
            />
          )}
          <WindowedList
            items={docs}
            initial={ROWS_SHOWN}
            resetKey={archiveId}
            keepVisible={openIndex}
            estimateSize={ROW_HEIGHT}
            getKey={(doc) => doc.id}
            label={t("archive_detail.tab_files")}
            keepFocus
            renderItem={(doc) => (
              <DocumentRow
                doc={doc}
                selected={selected.has(doc.id)}
                open={doc.id === openId}
                highlighted={doc.id === highlightId}
                suggestion={files.suggestions[doc.id]}
                aiUnavailable={files.aiUnavailable.has(doc.id)}
                formatDate={formatDate}
                actions={rowActions}
              />
            )}
          />
          <BatchBar
            count={chosen.length}
            onClear={() => setSelected(new Set())}
          >
            {rerunnable.length > 0 && (
              <Button
                size="sm"
                variant="secondary"
                loading={batchBusy}
                onClick={() => void batchRerun()}
              >
                <RotateCcw className="h-4 w-4" />
                {t("archive_detail.batch_rerun", { count: rerunnable.length })}
              </Button>
            )}
            <BatchDeleteButton
              disabled={batchBusy}
              onClick={() => setConfirmDelete(true)}
            />
          </BatchBar>
        </div>
      )}
      <BatchDeleteDialog
        open={confirmDelete}
        count={chosen.length}
        busy={batchBusy}
        onDelete={() => void batchDelete()}
        onClose={() => setConfirmDelete(false)}
      />
    </div>
  );
}
