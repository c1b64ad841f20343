import {
  keepPreviousData,
  useQuery,
  useQueryClient,
} from "@tanstack/react-query";
import { WorkbenchTabs } from "../../components/layout/WorkbenchTabs";
import { FolderArchive, Inbox } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { ArchivePicker } from "../../components/ArchivePicker";
import { BatchBar } from "../../components/BatchBar";
import { SelectAll } from "../../components/SelectAll";
import {
  BatchDeleteButton,
  BatchDeleteDialog,
} from "../../components/BatchDeleteDialog";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import { QueryFailure } from "../../components/QueryFailure";
import { refresh, refreshes } from "../../core/app/changes";
import { coalescedRefresh } from "../../core/app/coalescedRefresh";
import { busyInterval, queryKeys, sharedQueries } from "../../core/app/queries";
import { ROUTES } from "../../core/app/routes";
import { documentsApi, inboxApi } from "../../core/bridge/api";
import { errorMessage, isDuplicateError } from "../../core/bridge/errors";
import type { Archive, Document } from "../../core/bridge/types";
import { indexFiledDocument } from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { trashEach } from "../../core/library/trash";
import { announce } from "../../core/stores/announcerStore";
import { pushToast } from "../../core/stores/toastStore";
import { fileBatch, fileDocument, type FilingDeps } from "./filing";
import { InboxRow } from "./InboxRow";
import { FILING_LISTS, suggestionsFor, valuesToMatch } from "./suggestions";

const ROW_HEIGHT = 104;
const REFUSAL_TOAST_MS = 8000;
const extracting = (docs: Document[]) =>
  docs.some((d) => d.ocrStatus === "pending" || d.ocrStatus === "processing");

// Who the picker files into the archive it returns.
type PickerFor = { kind: "one"; doc: Document } | { kind: "selection" } | null;

export function InboxPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const inbox = useQuery({
    ...sharedQueries.inboxDocs(),
    refetchInterval: busyInterval(extracting),
    refetchOnWindowFocus: true,
  });
  const archives = useQuery(sharedQueries.archives());
  const docs = useMemo(() => inbox.data ?? [], [inbox.data]);
  const wanted = useMemo(() => valuesToMatch(docs), [docs]);
  // Asked once the inbox is known, so the list is never held up behind it;
  // while a changed inbox is asked about, the last answer still serves.
  const filed = useQuery({
    ...sharedQueries.filedValues(FILING_LISTS, wanted),
    enabled: inbox.isSuccess,
    placeholderData: keepPreviousData,
  });
  const suggestions = useMemo(
    () => suggestionsFor(docs, archives.data ?? [], filed.data ?? []),
    [docs, archives.data, filed.data],
  );

  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [picker, setPicker] = useState<PickerFor>(null);
  const [batchBusy, setBatchBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);

  const liveSelection = docs.filter((d) => selected.has(d.id));
  const mark = (id: string, on: boolean) =>
    setBusy((prev) => {
      const next = new Set(prev);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const filingDeps: FilingDeps = {
    storageRoot: () => appStore.getState().storageRoot,
    assign: inboxApi.assign,
    indexFiled: (document, archiveId, archiveName) =>
      void indexFiledDocument(
        document,
        archiveId,
        archiveName,
        appStore.getState().sidecarPort,
        // A batch files many at once: their suggestions are read together.
        () => coalescedRefresh(client).request(refreshes.reminder()),
      ),
    refresh: () => refresh(client, [queryKeys.inboxDocs(), ["documents"]]),
    filed: (doc, archiveName) =>
      pushToast({
        message: t("inbox.filed_toast", { archive: archiveName }),
        detail: doc.title || doc.filename,
        variant: "info",
        duration: 3500,
      }),
    failed: (doc, error) =>
      pushToast(
        isDuplicateError(error)
          ? {
              message: t("inbox.duplicate_in_archive"),
              detail: doc.filename,
              variant: "warn",
              duration: 4000,
            }
          : {
              // Long enough to read why, and what to do about it.
              message: t("inbox.file_failed", { name: doc.filename }),
              detail: errorMessage(error),
              variant: "error",
              duration: REFUSAL_TOAST_MS,
            },
      ),
  };

  const fileOne = async (
    doc: Document,
    archive: Pick<Archive, "id" | "name">,
  ) => {
    mark(doc.id, true);
    await fileDocument(doc, archive, filingDeps);
    mark(doc.id, false);
  };

  const runBatch = async (run: () => Promise<unknown>) => {
    setBatchBusy(true);
    try {
      await run();
    } finally {
      setBatchBusy(false);
      setSelected(new Set());
    }
  };
  const suggestedPairs = (list: Document[]) =>
    list.flatMap((doc) => {
      const s = suggestions.get(doc.id);
      return s
        ? [{ doc, archive: { id: s.archiveId, name: s.archiveName } }]
        : [];
    });

  const deleteOne = async (doc: Document) => {
    try {
      await documentsApi.delete(doc.id);
      announce(t("trash.moved_document", { name: doc.title || doc.filename }));
    } catch (error) {
      pushToast({ message: String(error), variant: "error" });
    }
    await refresh(client, refreshes.documentTrashed(undefined));
  };
  const deleteSelection = () =>
    runBatch(async () => {
      const moved = await trashEach(liveSelection, (doc) =>
        documentsApi.delete(doc.id),
      );
      await refresh(client, refreshes.documentTrashed(undefined));
      if (moved > 0) announce(t("trash.moved_documents", { count: moved }));
      setConfirmDelete(false);
    });

  const allSuggested = suggestedPairs(docs);
  const selectedSuggested = suggestedPairs(liveSelection);
  const ready = inbox.isSuccess && !archives.isPending && !filed.isPending;

  return (
    <div
      className="mx-auto max-w-5xl"
      data-testid="inbox-page"
      data-list-ready={inbox.isSuccess}
      data-suggestions-ready={ready}
    >
      <WorkbenchTabs />
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">
            {t("nav.inbox")}
          </h1>
          <p className="mt-1 text-sm text-muted-foreground">
            {t("inbox.subtitle")}
          </p>
        </div>
        {allSuggested.length > 1 && (
          <Button
            loading={batchBusy}
            disabled={busy.size > 0}
            onClick={() =>
              void runBatch(() => fileBatch(allSuggested, filingDeps))
            }
          >
            {t("inbox.accept_all", { count: allSuggested.length })}
          </Button>
        )}
      </div>

      <div className="mt-6">
        {inbox.isPending ? (
          <div
            className="space-y-2"
            aria-busy="true"
            aria-label={t("common.loading")}
          >
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-24 w-full" />
            ))}
          </div>
        ) : inbox.isError ? (
          <QueryFailure
            error={inbox.error}
            onRetry={() => void inbox.refetch()}
          />
        ) : docs.length === 0 ? (
          <EmptyState
            className="bg-card"
            icon={Inbox}
            title={t("inbox.empty_title")}
            description={t("inbox.empty_desc")}
            actions={
              <Button
                variant="secondary"
                onClick={() => navigate(ROUTES.archives)}
              >
                <FolderArchive className="h-4 w-4" />
                {t("nav.archives")}
              </Button>
            }
          />
        ) : (
          <>
            <SelectAll
              ids={docs.map((d) => d.id)}
              selected={selected}
              onChange={setSelected}
            />
            <WindowVirtualList
              items={docs}
              estimateSize={ROW_HEIGHT}
              getKey={(doc) => doc.id}
              label={t("nav.inbox")}
              keepFocus
              renderItem={(doc) => {
                const suggestion = suggestions.get(doc.id);
                return (
                  <InboxRow
                    doc={doc}
                    suggestion={suggestion}
                    selected={selected.has(doc.id)}
                    busy={busy.has(doc.id)}
                    onToggle={() =>
                      setSelected((prev) => {
                        const next = new Set(prev);
                        if (next.has(doc.id)) next.delete(doc.id);
                        else next.add(doc.id);
                        return next;
                      })
                    }
                    onFileSuggested={() =>
                      suggestion &&
                      void fileOne(doc, {
                        id: suggestion.archiveId,
                        name: suggestion.archiveName,
                      })
                    }
                    onChoose={() => setPicker({ kind: "one", doc })}
                    onDelete={() => void deleteOne(doc)}
                  />
                );
              }}
            />
            <BatchBar
              count={liveSelection.length}
              onClear={() => setSelected(new Set())}
            >
              {selectedSuggested.length > 0 && (
                <Button
                  size="sm"
                  loading={batchBusy}
                  onClick={() =>
                    void runBatch(() =>
                      fileBatch(selectedSuggested, filingDeps),
                    )
                  }
                >
                  {t("inbox.batch_file_suggested", {
                    count: selectedSuggested.length,
                  })}
                </Button>
              )}
              <Button
                variant="secondary"
                size="sm"
                disabled={batchBusy}
                onClick={() => setPicker({ kind: "selection" })}
              >
                {t("inbox.batch_file_to")}
              </Button>
              <BatchDeleteButton
                disabled={batchBusy}
                onClick={() => setConfirmDelete(true)}
              />
            </BatchBar>
          </>
        )}
      </div>

      <ArchivePicker
        open={picker !== null}
        count={picker?.kind === "one" ? 1 : liveSelection.length}
        onClose={() => setPicker(null)}
        onPick={(archive) => {
          const chosen = picker;
          setPicker(null);
          if (chosen?.kind === "one") void fileOne(chosen.doc, archive);
          else if (chosen?.kind === "selection")
            void runBatch(() =>
              fileBatch(
                liveSelection.map((doc) => ({ doc, archive })),
                filingDeps,
              ),
            );
        }}
      />

      <BatchDeleteDialog
        open={confirmDelete}
        count={liveSelection.length}
        busy={batchBusy}
        onDelete={() => void deleteSelection()}
        onClose={() => setConfirmDelete(false)}
      />
    </div>
  );
}
