import {
  ArchiveRestore,
  DatabaseZap,
  FolderOpen,
  RotateCw,
} from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import {
  computerThatTookOver,
  liveRestoreSteps,
  namesDamage,
  namesFailedRestore,
  namesFullDisk,
  namesUnreadableDrive,
  restoreFromErrorScreen,
} from "../../core/app/startup";
import { errorMessage } from "../../core/bridge/errors";
import { announce } from "../../core/stores/announcerStore";

type Restore =
  { kind: "idle" | "running" | "staged" } | { kind: "failed"; error: string };

// The title and sentence above the program's text, by what kept the library closed.
function headingKeys(error: string): {
  title: string;
  desc: string;
  values?: { computer: string };
} {
  const taker = computerThatTookOver(error);
  if (taker !== undefined)
    return taker === null
      ? { title: "db_error.taken_title", desc: "db_error.taken_desc_unnamed" }
      : {
          title: "db_error.taken_title",
          desc: "db_error.taken_desc",
          values: { computer: taker },
        };
  if (namesDamage(error))
    return { title: "db_error.damaged_title", desc: "db_error.damaged_desc" };
  if (namesFullDisk(error))
    return { title: "db_error.full_title", desc: "db_error.full_desc" };
  if (namesUnreadableDrive(error))
    return { title: "db_error.drive_title", desc: "db_error.drive_desc" };
  if (namesFailedRestore(error))
    return { title: "db_error.restore_title", desc: "db_error.restore_desc" };
  return { title: "db_error.title", desc: "db_error.desc" };
}

// Retry opens the library again in the running program; after a staged
// restore it restarts instead, since only a start applies the restore. A
// library that another computer took over offers nothing: this program
// answers no command any more, and only closing it lets the user go on.
export function DbErrorScreen({
  error,
  onOpenDataFolder,
  onRetry,
  onRestart,
}: {
  error: string;
  onOpenDataFolder: () => void;
  onRetry: () => Promise<void>;
  onRestart: () => void;
}) {
  const { t } = useTranslation();
  const heading = headingKeys(error);
  const takenOver = computerThatTookOver(error) !== undefined;
  // The screen may take the place of the whole application while the user
  // works in it: the focus goes to its heading, and what happened is said.
  const headingRef = useRef<HTMLHeadingElement>(null);
  const said = `${t(heading.title)} ${t(heading.desc, heading.values)}`;
  useEffect(() => {
    headingRef.current?.focus();
    announce(said);
  }, [said]);
  const [restore, setRestore] = useState<Restore>({ kind: "idle" });
  const [retrying, setRetrying] = useState(false);
  const retry = async () => {
    if (restore.kind === "staged") return onRestart();
    setRetrying(true);
    try {
      await onRetry();
    } finally {
      setRetrying(false);
    }
  };
  const runRestore = async () => {
    setRestore({ kind: "running" });
    try {
      const staged = await restoreFromErrorScreen(
        liveRestoreSteps({
          backup: t("db_error.restore_pick_backup"),
          root: t("db_error.restore_pick_root"),
        }),
      );
      setRestore({ kind: staged ? "staged" : "idle" });
    } catch (failure) {
      setRestore({ kind: "failed", error: errorMessage(failure) });
    }
  };
  return (
    <div className="flex min-h-screen items-center justify-center bg-background px-4">
      <div className="w-full max-w-xl rounded-xl border border-border bg-card p-8 text-card-foreground shadow-raised">
        <div className="flex h-11 w-11 items-center justify-center rounded-full bg-danger-muted text-danger">
          <DatabaseZap className="h-5 w-5" />
        </div>
        <h1
          ref={headingRef}
          tabIndex={-1}
          className="mt-4 text-xl font-semibold tracking-tight focus-visible:outline-none"
        >
          {t(heading.title)}
        </h1>
        <p className="mt-2 text-sm text-muted-foreground">
          {t(heading.desc, heading.values)}
        </p>
        <pre
          data-testid="db-error-text"
          tabIndex={0}
          aria-label={t("db_error.details")}
          className="mt-5 max-h-48 overflow-auto focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring whitespace-pre-wrap break-words rounded-md border border-border bg-muted/60 p-3 font-mono text-xs"
        >
          {errorMessage(error)}
        </pre>
        {!takenOver && (
          <div className="mt-5 flex flex-wrap gap-2">
            <Button variant="secondary" onClick={onOpenDataFolder}>
              <FolderOpen className="h-4 w-4" />
              {t("db_error.open_data_dir")}
            </Button>
            {/* A library its drive could not read is no reason to roll it back. */}
            {!namesUnreadableDrive(error) && (
              <Button
                variant="secondary"
                loading={restore.kind === "running"}
                onClick={() => void runRestore()}
              >
                <ArchiveRestore className="h-4 w-4" />
                {t("db_error.restore")}
              </Button>
            )}
            <Button loading={retrying} onClick={() => void retry()}>
              <RotateCw className="h-4 w-4" />
              {t("db_error.retry")}
            </Button>
          </div>
        )}
        {restore.kind === "staged" && (
          <p role="status" className="mt-4 text-sm text-success">
            {t("db_error.restore_staged")}
          </p>
        )}
        {restore.kind === "failed" && (
          <p role="alert" className="mt-4 text-sm text-danger">
            {t("db_error.restore_failed", { error: restore.error })}
          </p>
        )}
        {!takenOver && (
          <p className="mt-5 text-xs text-muted-foreground">
            {t("db_error.hint")}
          </p>
        )}
      </div>
    </div>
  );
}
