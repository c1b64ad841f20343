import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  FileText,
  Folder,
  RotateCcw,
  Trash2,
  TriangleAlert,
} from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import { Skeleton } from "../../components/ui/Skeleton";
import { TabBar } from "../../components/ui/TabBar";
import { useRowFocus } from "../../components/ui/useRowFocus";
import { formatBytes, formatDate } from "../../core/app/format";
import { errorMessage } from "../../core/bridge/errors";
import { trashActions, trashQueries } from "../../core/library/trash";
import { announce } from "../../core/stores/announcerStore";

type Tab = "documents" | "archives";

// What the confirmation dialog is about to delete for good.
type Pending =
  { kind: "empty" } | { kind: Tab; id: string; label: string } | null;

// The items in the trash, restored or deleted for good one by one, or all at
// once.
export function TrashPage() {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const actions = useMemo(() => trashActions(client), [client]);
  const documents = useQuery(trashQueries.documents());
  const archives = useQuery(trashQueries.archives());
  const stats = useQuery(trashQueries.stats());
  const [tab, setTab] = useState<Tab>("documents");
  const [pending, setPending] = useState<Pending>(null);
  const [restoring, setRestoring] = useState<ReadonlySet<string>>(new Set());
  // What the last deletion left behind, or why the last restore failed, said
  // until the next one.
  const [notice, setNotice] = useState<string | null>(null);
  const panel = useRef<HTMLElement | null>(null);
  const rowFocus = useRowFocus(panel);
  // The "Empty trash" button goes with the last item: its dialog gives the
  // focus to the list instead, once it has closed.
  const [focusPanel, setFocusPanel] = useState(false);
  useEffect(() => {
    if (!focusPanel) return;
    setFocusPanel(false);
    panel.current?.focus();
  }, [focusPanel]);

  const itemCount =
    (stats.data?.documentCount ?? 0) + (stats.data?.archiveCount ?? 0);
  const date = (text: string) => formatDate(text, i18n.language);

  // A failed restore leaves the item listed and says why.
  const restore = (
    id: string,
    name: string,
    action: (id: string) => Promise<unknown>,
  ) => {
    setRestoring((prev) => new Set(prev).add(id));
    setNotice(null);
    void action(id)
      .then(
        () => announce(t("trash.restored", { name })),
        (e) =>
          setNotice(
            t("trash.restore_failed", { name, error: errorMessage(e) }),
          ),
      )
      .finally(() =>
        setRestoring((prev) => {
          const next = new Set(prev);
          next.delete(id);
          return next;
        }),
      );
  };
  // A deletion that leaves something in the trash says so.
  const purge = (
    action: Promise<unknown>,
    failedKey = "trash.delete_failed",
  ) => {
    setNotice(null);
    void action.catch((e) =>
      setNotice(t(failedKey, { error: errorMessage(e) })),
    );
  };
  const confirm = () => {
    if (!pending) return;
    if (pending.kind === "empty")
      purge(
        actions.emptyTrash().then((left) => {
          setNotice(
            left > 0 ? t("trash.left_after_empty", { count: left }) : null,
          );
          if (left === 0) announce(t("trash.emptied"));
        }),
        "trash.empty_failed",
      );
    else {
      const purged = () => announce(t("trash.purged", { name: pending.label }));
      purge(
        (pending.kind === "documents"
          ? actions.purgeDocument(pending.id)
          : actions.purgeArchive(pending.id)
        ).then(purged),
      );
    }
    setFocusPanel(pending.kind === "empty");
    setPending(null);
  };

  const list = tab === "documents" ? documents : archives;
  const rows =
    tab === "documents"
      ? (documents.data ?? []).map((doc) => (
          <TrashRow
            key={doc.id}
            icon={FileText}
            name={doc.title || doc.filename}
            details={[
              doc.archiveNames.length > 0
                ? doc.archiveNames.join(", ")
                : t("trash.no_archive"),
              formatBytes(doc.sizeBytes),
              t("trash.trashed_on", { date: date(doc.trashedAt) }),
            ]}
            id={doc.id}
            restoring={restoring.has(doc.id)}
            onRestore={() =>
              restore(
                doc.id,
                doc.title || doc.filename,
                actions.restoreDocument,
              )
            }
            onDelete={() =>
              setPending({
                kind: "documents",
                id: doc.id,
                label: doc.title || doc.filename,
              })
            }
          />
        ))
      : (archives.data ?? []).map((archive) => (
          <TrashRow
            key={archive.id}
            icon={Folder}
            name={archive.name}
            details={[
              t(`archive.type.${archive.archiveType}`, {
                defaultValue: archive.archiveType,
              }),
              t("trash.files_count", { count: archive.fileCount }),
              t("trash.trashed_on", { date: date(archive.trashedAt) }),
            ]}
            id={archive.id}
            restoring={restoring.has(archive.id)}
            onRestore={() =>
              restore(archive.id, archive.name, actions.restoreArchive)
            }
            onDelete={() =>
              setPending({
                kind: "archives",
                id: archive.id,
                label: archive.name,
              })
            }
          />
        ));

  return (
    <div
      className="mx-auto max-w-4xl"
      data-testid="trash-page"
      data-loaded={
        documents.isSuccess && archives.isSuccess ? "true" : undefined
      }
    >
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-semibold tracking-tight">
            {t("trash.title")}
          </h1>
          <p className="mt-1 text-sm text-muted-foreground">
            {t("trash.retention_note")}
          </p>
        </div>
        {itemCount > 0 && (
          <div className="flex items-center gap-3">
            <span
              className="text-sm tabular-nums text-muted-foreground"
              data-testid="trash-stats"
            >
              {t("trash.stats", {
                count: itemCount,
                size: formatBytes(stats.data?.totalBytes ?? 0),
              })}
            </span>
            <Button
              variant="destructive-outline"
              onClick={() => setPending({ kind: "empty" })}
            >
              <Trash2 className="h-4 w-4" />
              {t("trash.empty")}
            </Button>
          </div>
        )}
      </div>

      {notice && (
        <p
          role="alert"
          className="mt-4 flex items-start gap-2 text-sm text-danger"
        >
          <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
          {notice}
        </p>
      )}
      <TabBar
        className="mt-5"
        label={t("trash.title")}
        panelId="trash-panel"
        value={tab}
        onChange={setTab}
        tabs={(["documents", "archives"] as const).map((id) => ({
          id,
          label: `${t(`trash.tab_${id}`)} (${
            (id === "documents" ? documents : archives).data?.length ?? 0
          })`,
        }))}
      />
      <div
        ref={rowFocus}
        id="trash-panel"
        role="tabpanel"
        aria-labelledby={`trash-panel-tab-${tab}`}
        tabIndex={-1}
        data-row-list
        className="mt-4 space-y-2 pb-10 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        {list.isPending ? (
          [0, 1, 2, 3].map((i) => <Skeleton key={i} className="h-16 w-full" />)
        ) : list.isError ? (
          <QueryFailure
            error={list.error}
            onRetry={() => void list.refetch()}
          />
        ) : rows.length === 0 ? (
          <EmptyState
            icon={Trash2}
            title={t(
              `trash.empty_${tab === "documents" ? "docs" : "archives"}_title`,
            )}
            description={t(
              `trash.empty_${tab === "documents" ? "docs" : "archives"}_desc`,
            )}
          />
        ) : (
          <ul className="space-y-2">{rows}</ul>
        )}
      </div>

      <Modal
        open={pending !== null}
        onClose={() => setPending(null)}
        size="sm"
        labelledBy="trash-confirm-title"
      >
        <DialogHeader
          id="trash-confirm-title"
          title={t(
            pending?.kind === "empty"
              ? "trash.empty_confirm_title"
              : "trash.purge_confirm_title",
          )}
        />
        <DialogBody className="flex gap-3">
          <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0 text-danger" />
          <p className="text-sm">
            {pending?.kind === "empty"
              ? t("trash.empty_confirm_body", { count: itemCount })
              : t("trash.purge_confirm_body", { name: pending?.label ?? "" })}
          </p>
        </DialogBody>
        <DialogFooter>
          <Button variant="secondary" onClick={() => setPending(null)}>
            {t("common.cancel")}
          </Button>
          <Button variant="destructive" onClick={confirm} data-autofocus>
            {t("trash.delete_forever")}
          </Button>
        </DialogFooter>
      </Modal>
    </div>
  );
}

function TrashRow({
  icon: Icon,
  id,
  name,
  details,
  restoring,
  onRestore,
  onDelete,
}: {
  icon: typeof FileText;
  id: string;
  name: string;
  details: string[];
  restoring: boolean;
  onRestore: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  return (
    <li
      className="flex items-center gap-3 rounded-lg border border-border bg-card px-4 py-3 shadow-card"
      data-testid="trash-row"
      data-row-key={id}
    >
      <Icon className="h-5 w-5 shrink-0 text-muted-foreground" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-medium">{name}</p>
        <p className="truncate text-xs text-muted-foreground">
          {details.join(" · ")}
        </p>
      </div>
      <Button
        variant="secondary"
        size="xs"
        loading={restoring}
        disabled={restoring}
        onClick={onRestore}
        aria-label={t("trash.restore_item", { name })}
      >
        <RotateCcw className="h-3.5 w-3.5" />
        {t("trash.restore")}
      </Button>
      <Button
        variant="destructive-outline"
        size="xs"
        onClick={onDelete}
        aria-label={t("trash.delete_forever_item", { name })}
      >
        <Trash2 className="h-3.5 w-3.5" />
        {t("trash.delete_forever")}
      </Button>
    </li>
  );
}
