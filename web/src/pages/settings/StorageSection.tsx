import { useQuery, useQueryClient } from "@tanstack/react-query";
import { FolderOpen, Trash2, TriangleAlert } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { useStore } from "zustand";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { SkeletonLines } from "../../components/ui/Skeleton";
import { formatBytes } from "../../core/app/format";
import { ROUTES } from "../../core/app/routes";
import { logActivity, systemApi } from "../../core/bridge/api";
import { trashQueries } from "../../core/library/trash";
import { pickFolder } from "../../core/bridge/commands";
import { errorMessage } from "../../core/bridge/errors";
import { appStore } from "../../core/stores/appStore";
import { Card, NoticeDialog, SectionFrame } from "./parts";

const validRoot = (path: string) => systemApi.validate(path).catch(() => false);

function TrashCard() {
  const { t } = useTranslation();
  const stats = useQuery(trashQueries.stats());
  const count =
    (stats.data?.documentCount ?? 0) + (stats.data?.archiveCount ?? 0);
  return (
    <Card
      title={
        <span className="flex items-center gap-2">
          <Trash2 className="h-4 w-4 text-muted-foreground" />
          {t("settings.trash_title")}
        </span>
      }
      actions={
        <Link
          to={ROUTES.trash}
          className="text-sm font-medium text-primary hover:underline"
        >
          {t("settings.trash_view")}
        </Link>
      }
    >
      {stats.isPending && <SkeletonLines lines={1} />}
      {stats.isError && (
        <QueryFailure
          compact
          error={stats.error}
          onRetry={() => void stats.refetch()}
        />
      )}
      {stats.isSuccess && (
        <p
          className="text-sm text-muted-foreground"
          data-testid="trash-summary"
        >
          {count > 0
            ? t("settings.trash_stats", {
                count,
                size: formatBytes(stats.data.totalBytes),
              })
            : t("settings.trash_empty")}
        </p>
      )}
    </Card>
  );
}

export function StorageSection() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const root = useStore(appStore, (s) => s.storageRoot);
  const [pending, setPending] = useState<string | null>(null);
  const [verify, setVerify] = useState<"idle" | "running" | boolean>("idle");
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [migrateOpen, setMigrateOpen] = useState(false);

  const stored = useQuery({
    queryKey: ["storage-root"],
    queryFn: async () => {
      const current = await systemApi.getRoot();
      appStore.getState().setStorageRoot(current);
      return current;
    },
  });
  const reachable = useQuery({
    queryKey: ["storage-root", "valid", root],
    queryFn: () => validRoot(root),
    enabled: root !== "",
  });

  useEffect(() => setSaveError(null), [pending]);

  const choose = async () => {
    const chosen = await pickFolder(undefined, pending ?? root);
    if (!chosen) return;
    setPending(chosen);
    setVerify("idle");
  };
  const save = async () => {
    if (!pending) return;
    setSaving(true);
    try {
      await systemApi.setRoot(pending);
      const previous = root;
      appStore.getState().setStorageRoot(pending);
      setPending(null);
      if (previous && previous !== pending)
        logActivity({ kind: "storage_remounted" });
      void queryClient.invalidateQueries({ queryKey: ["storage-root"] });
    } catch (error) {
      setSaveError(errorMessage(error));
    } finally {
      setSaving(false);
    }
  };
  const runVerify = async () => {
    const shown = pending ?? root;
    setVerify("running");
    setVerify(await validRoot(shown));
  };

  const shown = pending ?? root;
  const unsaved = pending !== null && pending !== root;
  return (
    <SectionFrame
      id="storage"
      title={t("settings.storage_root")}
      description={t("settings.storage_desc")}
      ready={stored.isSuccess}
    >
      {stored.isError && (
        <QueryFailure
          compact
          error={stored.error}
          onRetry={() => void stored.refetch()}
        />
      )}
      {root && reachable.data === false && pending === null && (
        <div
          role="alert"
          className="flex items-start gap-3 rounded-lg border border-warning-border bg-warning-muted p-4 text-warning-muted-foreground"
        >
          <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">
              {t("settings.storage_not_mounted")}
            </p>
            <p className="mt-0.5 text-xs">
              {t("settings.storage_not_mounted_desc")}
            </p>
          </div>
          <Button variant="warning" onClick={() => void choose()}>
            {t("settings.remount")}
          </Button>
        </div>
      )}
      <Card>
        {stored.isPending ? (
          <SkeletonLines lines={1} />
        ) : (
          <div className="flex flex-col gap-3">
            <div className="flex items-center gap-3">
              <FolderOpen className="h-4 w-4 shrink-0 text-muted-foreground" />
              <code
                data-testid="storage-path"
                className="min-w-0 flex-1 break-all font-mono text-sm"
              >
                {shown || t("settings.not_configured")}
              </code>
              <Button variant="secondary" onClick={() => void choose()}>
                {t("settings.change")}
              </Button>
              <Button
                variant="ghost"
                disabled={!shown}
                loading={verify === "running"}
                onClick={() => void runVerify()}
              >
                {t("settings.verify")}
              </Button>
            </div>
            {typeof verify === "boolean" && (
              <p
                className={
                  verify ? "text-sm text-success" : "text-sm text-danger"
                }
              >
                {verify
                  ? t("settings.accessible")
                  : t("settings.not_accessible")}
              </p>
            )}
            {unsaved && (
              <div className="flex flex-wrap items-center gap-2 rounded-md bg-muted/50 px-3 py-2 text-xs">
                <span className="text-muted-foreground">
                  {t("settings.unsaved_change")}
                </span>
                <code className="min-w-0 flex-1 break-all font-mono">
                  {root || t("settings.unsaved_none")}
                </code>
                <Button loading={saving} onClick={() => void save()}>
                  {t("settings.save")}
                </Button>
              </div>
            )}
            {saveError && (
              <p role="alert" className="text-sm text-danger">
                {saveError}
              </p>
            )}
          </div>
        )}
      </Card>
      <Card
        title={t("settings.migrate_library")}
        description={t("settings.migrate_library_desc")}
        actions={
          <Button variant="secondary" onClick={() => setMigrateOpen(true)}>
            {t("settings.migrate_library_action")}
          </Button>
        }
      />
      <TrashCard />
      <NoticeDialog
        id="migrate-title"
        open={migrateOpen}
        title={t("settings.migrate_library")}
        onClose={() => setMigrateOpen(false)}
      >
        <p className="px-5 py-4 text-sm text-muted-foreground">
          {t("settings.migrate_coming_soon")}
        </p>
      </NoticeDialog>
    </SectionFrame>
  );
}
