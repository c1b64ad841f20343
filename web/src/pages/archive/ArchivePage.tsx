import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, FileText } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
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
import { refresh } from "../../core/app/changes";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import { ROUTES, type NavigationState } from "../../core/app/routes";
import { commandGroups, logActivity } from "../../core/bridge/api";
import type { Document } from "../../core/bridge/types";
import { storeDocumentVectors } from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { viewerEdits, type ViewerEditDeps } from "./viewerEdits";

// The page number of the address, when it is a whole number.
function pageParam(text: string | null): number | undefined {
  if (text === null || !/^\d+$/.test(text)) return undefined;
  return Number(text);
}

// An archive's page as far as it hosts the document viewer: its documents,
// and the one named by `doc` open in the viewer at `page`.
export function ArchivePage() {
  const { t } = useTranslation();
  const { id = "" } = useParams();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const [params, setParams] = useSearchParams();
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const archive = useQuery(sharedQueries.archive(id));
  const documents = useQuery(sharedQueries.documents(id));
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
  }, [id]);

  // Arriving with a document to open: the address names it from now on.
  useEffect(() => {
    const expanded = arrival.current.expandedDocId;
    if (!expanded || params.has("doc")) return;
    navigate(
      `${location.pathname}?tab=files&doc=${encodeURIComponent(expanded)}`,
      {
        replace: true,
        state: null,
      },
    );
    // Only on arrival.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const openId = params.get("doc");
  const page = pageParam(params.get("page"));
  const open = (documents.data ?? []).find((d) => d.id === openId);

  const openDocument = (doc: Document) =>
    setParams((prev) => {
      const next = new URLSearchParams(prev);
      next.set("tab", "files");
      next.set("doc", doc.id);
      next.delete("page");
      return next;
    });
  const close = () =>
    setParams((prev) => {
      const next = new URLSearchParams(prev);
      next.delete("doc");
      next.delete("page");
      return next;
    });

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

  return (
    <div className="mx-auto max-w-5xl">
      <Link
        to={ROUTES.archives}
        className="inline-flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground"
      >
        <ArrowLeft className="h-4 w-4" />
        {t("nav.archives")}
      </Link>
      {archive.isPending ? (
        <Skeleton className="mt-3 h-8 w-64" />
      ) : archive.isError ? (
        <div className="mt-4">
          <QueryFailure
            error={archive.error}
            onRetry={() => void archive.refetch()}
          />
        </div>
      ) : (
        <h1 className="mt-2 text-2xl font-semibold tracking-tight">
          {archive.data.name}
        </h1>
      )}
      <div className="mt-6">
        {documents.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-12 w-full" />
            ))}
          </div>
        ) : documents.isError ? (
          <QueryFailure
            error={documents.error}
            onRetry={() => void documents.refetch()}
          />
        ) : documents.data.length === 0 ? (
          <p className="text-sm text-muted-foreground">
            {t("viewer.archive_no_documents")}
          </p>
        ) : (
          <ul className="space-y-1">
            {documents.data.map((doc) => (
              <li key={doc.id}>
                <button
                  type="button"
                  onClick={() => openDocument(doc)}
                  className="flex w-full items-center gap-2 rounded-md border border-border bg-card px-3 py-2 text-left text-sm hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
                >
                  <FileText className="h-4 w-4 text-muted-foreground" />
                  <span className="min-w-0 flex-1 truncate">
                    {doc.title || doc.filename}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {open && (
        <DocumentViewer
          key={open.id}
          doc={open}
          storageRoot={storageRoot}
          onClose={close}
          initialPage={page}
          highlight={page !== undefined ? excerpt : undefined}
          onRestored={() => {
            logActivity({
              archiveId: id,
              documentId: open.id,
              kind: "file_restored",
              detail: { filename: open.filename },
            });
            void refresh(client, [queryKeys.documents(id)]);
            close();
          }}
          {...viewerEdits(open, editDeps)}
        />
      )}
    </div>
  );
}
