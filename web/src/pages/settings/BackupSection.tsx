import { useQuery, useQueryClient } from "@tanstack/react-query";
import { CircleCheck, HardDriveDownload, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { DialogFooter, DialogHeader, Modal } from "../../components/ui/Modal";
import { SkeletonLines } from "../../components/ui/Skeleton";
import { formatBytes, formatDate } from "../../core/app/format";
import { backupApi, logActivity } from "../../core/bridge/api";
import { pickFolder } from "../../core/bridge/commands";
import { errorMessage } from "../../core/bridge/errors";
import type { VerifyReport } from "../../core/bridge/types";
import { pushToast } from "../../core/stores/toastStore";
import {
  isBackupOverdue,
  isRestorable,
  unrestorableText,
  storedFileName,
  storedFileLines,
} from "./backupState";
import { Card, NoticeDialog, SectionFrame } from "./parts";

// What the recovery dialog says after a backup: a plain library needs no
// key; an encrypted one shows the key, or that it is kept elsewhere.
type Recovery = { encrypted: false } | { encrypted: true; key: string | null };

const BACKUP_STATE_KEY = ["backup-state"] as const;

async function readBackupState() {
  const [lastBackupAt, encrypted] = await Promise.all([
    backupApi.lastBackupAt().catch(() => undefined),
    backupApi.encryptionStatus().catch(() => undefined),
  ]);
  return { lastBackupAt, encrypted };
}

type BackupState = Awaited<ReturnType<typeof readBackupState>>;

function StateCard({
  state,
}: {
  state: { isPending: boolean; data?: BackupState };
}) {
  const { t, i18n } = useTranslation();
  if (state.isPending)
    return (
      <Card>
        <SkeletonLines lines={2} />
      </Card>
    );
  const last = state.data?.lastBackupAt ?? null;
  const overdue = isBackupOverdue(last, new Date());
  const encrypted = state.data?.encrypted;
  return (
    <Card
      className={cn(overdue && "border-warning-border bg-warning-muted/40")}
    >
      <div
        className="flex items-start gap-3"
        data-testid="backup-state"
        data-overdue={overdue}
      >
        {overdue ? (
          <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-warning" />
        ) : (
          <CircleCheck className="mt-0.5 h-4 w-4 shrink-0 text-success" />
        )}
        <div className="text-sm">
          <p className={cn(overdue && "text-warning-muted-foreground")}>
            {last
              ? t("backup.last_backup", {
                  date: formatDate(last, i18n.language),
                })
              : t("backup.last_backup_never")}
          </p>
          {encrypted !== undefined && (
            <p className="mt-0.5 text-xs text-muted-foreground">
              {encrypted
                ? t("backup.encryption_on")
                : t("backup.encryption_off")}
            </p>
          )}
        </div>
      </div>
    </Card>
  );
}

function RecoveryDialog({
  recovery,
  onClose,
}: {
  recovery: Recovery | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  return (
    <NoticeDialog
      id="recovery-title"
      open={recovery !== null}
      title={t("backup.recovery_title")}
      onClose={onClose}
    >
      <div className="flex flex-col gap-3 px-5 py-4 text-sm">
        {recovery?.encrypted ? (
          <>
            <p className="flex gap-2">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-warning" />
              {t("backup.recovery_body")}
            </p>
            {recovery.key ? (
              <div>
                <p className="mb-1 text-xs font-medium text-muted-foreground">
                  {t("backup.recovery_key_label")}
                </p>
                <code
                  data-testid="recovery-key"
                  className="block select-all break-all rounded-md border border-border bg-muted/50 p-3 font-mono text-base"
                >
                  {recovery.key}
                </code>
              </div>
            ) : (
              <p className="text-muted-foreground">
                {t("backup.recovery_key_elsewhere")}
              </p>
            )}
          </>
        ) : (
          <p className="text-muted-foreground">{t("backup.recovery_none")}</p>
        )}
      </div>
    </NoticeDialog>
  );
}

// A warning over the files of a backup that it names, as the user knows them;
// nothing when it names none.
function NamedFilesAlert({
  text,
  paths,
  testId,
}: {
  text: string;
  paths: readonly string[];
  testId: string;
}) {
  if (paths.length === 0) return null;
  return (
    <div role="alert" className="flex flex-col gap-1 text-danger">
      <p className="flex gap-2">
        <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
        {text}
      </p>
      <ul className="list-disc pl-10" data-testid={testId}>
        {paths.map((path) => (
          <li key={path} className="break-all">
            {storedFileName(path)}
          </li>
        ))}
      </ul>
    </div>
  );
}

function VerifyDialog({
  backupDir,
  report,
  onClose,
  onStaged,
}: {
  backupDir: string;
  report: VerifyReport | null;
  onClose: () => void;
  onStaged: () => void;
}) {
  const { t } = useTranslation();
  const [restoring, setRestoring] = useState(false);
  const restore = async () => {
    const newRoot = await pickFolder();
    if (!newRoot) return;
    setRestoring(true);
    try {
      await backupApi.restore(backupDir, newRoot);
      logActivity({ kind: "backup_restored" });
      onStaged();
    } catch (error) {
      pushToast({
        variant: "error",
        message: t("backup.restore_error", { error: errorMessage(error) }),
      });
    } finally {
      setRestoring(false);
    }
  };
  return (
    <Modal
      open={report !== null}
      onClose={onClose}
      labelledBy="verify-title"
      describedBy="verify-result"
      size="sm"
    >
      <DialogHeader id="verify-title" title={t("backup.verify_title")} />
      {report && (
        <div
          id="verify-result"
          className="flex flex-col gap-2 px-5 py-4 text-sm"
          data-testid="verify-result"
        >
          {isRestorable(report) && (
            <>
              <NamedFilesAlert
                text={t("backup.verify_missing_from_library")}
                paths={report.missingFromLibrary}
                testId="verify-missing-from-library"
              />
              <NamedFilesAlert
                text={t("backup.verify_damaged")}
                paths={report.damaged}
                testId="verify-damaged"
              />
            </>
          )}
          {isRestorable(report) ? (
            <>
              {report.ok && (
                <p className="flex gap-2 text-success">
                  <CircleCheck className="mt-0.5 h-4 w-4 shrink-0" />
                  {t("backup.verify_ok", { count: report.checked })}
                </p>
              )}
              {report.database === "encrypted" && (
                <p className="text-muted-foreground">
                  {t("backup.verify_encrypted")}
                </p>
              )}
              <p className="text-muted-foreground">
                {t("backup.restore_choose_root")}
              </p>
            </>
          ) : (
            <p role="alert" className="flex gap-2 text-danger">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
              {unrestorableText(report, (key, values) => t(key, values))}
            </p>
          )}
        </div>
      )}
      <DialogFooter>
        <Button variant="ghost" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        {report && isRestorable(report) && (
          <Button
            data-autofocus
            loading={restoring}
            onClick={() => void restore()}
          >
            {t("backup.restore_continue")}
          </Button>
        )}
      </DialogFooter>
    </Modal>
  );
}

export function BackupSection() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [creating, setCreating] = useState(false);
  const [verifying, setVerifying] = useState(false);
  const [recovery, setRecovery] = useState<Recovery | null>(null);
  const [verified, setVerified] = useState<{
    dir: string;
    report: VerifyReport;
  } | null>(null);
  const [staged, setStaged] = useState(false);
  const state = useQuery({
    queryKey: BACKUP_STATE_KEY,
    queryFn: readBackupState,
  });

  const create = async () => {
    const parent = await pickFolder();
    if (!parent) return;
    setCreating(true);
    try {
      const result = await backupApi.create(parent);
      logActivity({
        kind: "backup_created",
        detail: { count: result.fileCount },
      });
      void queryClient.invalidateQueries({ queryKey: BACKUP_STATE_KEY });
      // A backup without files the library lists is not called a success.
      if (result.missingFiles.length === 0)
        pushToast({
          message: t("backup.created_ok", {
            count: result.fileCount,
            size: formatBytes(result.totalBytes),
          }),
        });
      // The user has files to find or add again: each warning stays until
      // read, under the recovery dialog that opens next.
      const warnings = [
        { key: "backup.created_missing", files: result.missingFiles },
        { key: "backup.created_damaged", files: result.damagedFiles },
      ];
      for (const { key, files } of warnings)
        if (files.length > 0)
          pushToast({
            variant: "warn",
            message: t(key, { count: files.length }),
            detail: storedFileLines(files, (k, values) => t(k, values)).join(
              "\n",
            ),
            duration: 0,
          });
      const key = result.encrypted
        ? await backupApi.recoveryKey().catch(() => null)
        : null;
      setRecovery(
        result.encrypted ? { encrypted: true, key } : { encrypted: false },
      );
    } catch (error) {
      pushToast({
        variant: "error",
        message: t("backup.failed", { error: errorMessage(error) }),
      });
    } finally {
      setCreating(false);
    }
  };

  const verify = async () => {
    const dir = await pickFolder();
    if (!dir) return;
    setVerifying(true);
    try {
      setVerified({ dir, report: await backupApi.verify(dir) });
    } catch (error) {
      pushToast({
        variant: "error",
        message: t("backup.verify_error", { error: errorMessage(error) }),
      });
    } finally {
      setVerifying(false);
    }
  };

  return (
    <SectionFrame
      id="backup"
      title={t("backup.title")}
      description={t("backup.desc")}
      ready={state.isSuccess}
    >
      <StateCard state={state} />
      <Card
        title={t("backup.create")}
        description={t("backup.create_hint")}
        actions={
          <Button loading={creating} onClick={() => void create()}>
            <HardDriveDownload className="h-4 w-4" />
            {t("backup.create")}
          </Button>
        }
      />
      <Card
        title={t("backup.restore")}
        description={t("backup.restore_hint")}
        actions={
          <Button
            variant="secondary"
            loading={verifying}
            onClick={() => void verify()}
          >
            {t("backup.restore")}
          </Button>
        }
      />
      <RecoveryDialog recovery={recovery} onClose={() => setRecovery(null)} />
      <VerifyDialog
        backupDir={verified?.dir ?? ""}
        report={verified?.report ?? null}
        onClose={() => setVerified(null)}
        onStaged={() => {
          setVerified(null);
          setStaged(true);
        }}
      />
      <NoticeDialog
        id="staged-title"
        open={staged}
        title={t("backup.restore_staged_title")}
        onClose={() => setStaged(false)}
      >
        <p className="px-5 py-4 text-sm text-muted-foreground">
          {t("backup.restore_staged_body")}
        </p>
      </NoticeDialog>
    </SectionFrame>
  );
}
