import { useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { Button } from "../../components/ui/Button";
import { formatDate } from "../../core/app/format";
import { ROUTES } from "../../core/app/routes";
import { errorMessage } from "../../core/bridge/errors";
import type { TrashedArchive } from "../../core/bridge/types";
import { trashActions } from "../../core/library/trash";
import { BackToArchives } from "./BackToArchives";

// An archive in the trash, reached by its address: it says so, and offers
// only what the program accepts for it, which is to bring it back. Its
// files, tasks and uploads wait until then.
export function TrashedArchiveNotice({ archive }: { archive: TrashedArchive }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const [restoring, setRestoring] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const restore = async () => {
    setRestoring(true);
    setError(null);
    try {
      await trashActions(client).restoreArchive(archive.id);
    } catch (e) {
      setError(errorMessage(e));
      setRestoring(false);
    }
  };
  return (
    <div className="mx-auto max-w-5xl" data-testid="trashed-archive">
      <BackToArchives />
      <h1 className="mt-1 truncate text-2xl font-semibold tracking-tight">
        {archive.name}
      </h1>
      <div
        role="status"
        className="mt-6 flex flex-col gap-4 rounded-lg border border-warning-border bg-warning-muted/40 p-5 md:flex-row md:items-start"
      >
        <div className="flex min-w-0 flex-1 gap-3">
          <Trash2 className="h-5 w-5 shrink-0 text-warning" aria-hidden />
          <div className="min-w-0 space-y-1 text-sm">
            <p className="font-medium text-warning-muted-foreground">
              {t("archive_detail.in_trash_title")}
            </p>
            <p className="text-muted-foreground">
              {t("archive_detail.in_trash_desc", {
                date: formatDate(archive.trashedAt, i18n.language),
              })}
            </p>
            {error && (
              <p role="alert" className="text-danger">
                {error}
              </p>
            )}
          </div>
        </div>
        <div className="flex shrink-0 flex-wrap gap-2 pl-8 md:pl-0">
          <Button loading={restoring} onClick={() => void restore()}>
            {t("archive_detail.in_trash_restore")}
          </Button>
          <Link
            to={ROUTES.trash}
            className="inline-flex h-8 items-center rounded-md border border-border bg-card px-3 text-sm font-medium text-foreground shadow-card hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            {t("archive_detail.in_trash_open")}
          </Link>
        </div>
      </div>
    </div>
  );
}
