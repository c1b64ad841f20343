import { CloudDownload } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import {
  updateErrorKey,
  type UpdateMachine,
  type UpdatePhase,
} from "../../core/app/update";
import { Button } from "../ui/Button";
import { DialogFooter, DialogHeader, Modal } from "../ui/Modal";

const BUSY: readonly UpdatePhase[] = ["downloading", "installing"];

// The offer, the progress and the end of an update. While the package
// downloads or installs nothing closes it.
export function UpdateDialog({
  machine,
  phases,
}: {
  machine: UpdateMachine;
  // The phases in which this user of the machine shows the dialog.
  phases: readonly UpdatePhase[];
}) {
  const { t } = useTranslation();
  const state = useStore(machine);
  if (!phases.includes(state.phase)) return null;
  const busy = BUSY.includes(state.phase);
  const close = () => {
    if (!busy) state.dismiss();
  };
  const percent = Math.round(state.progress * 100);
  const errorKey = updateErrorKey(state.error);
  // A failure before any version was offered is a failed check.
  function title() {
    if (state.phase === "ready") return t("update.ready_title");
    if (state.phase === "error")
      return state.version
        ? t("update.install_failed_title")
        : t("update.check_failed_title");
    return t("update.available_title", { version: state.version ?? "" });
  }
  return (
    <Modal open onClose={close} labelledBy="update-title" size="sm">
      <DialogHeader
        id="update-title"
        title={
          <span className="flex items-center gap-2">
            <CloudDownload className="h-4 w-4 text-primary" />
            {title()}
          </span>
        }
      />
      <div className="flex flex-col gap-3 px-5 py-4 text-sm">
        {state.phase === "available" && (
          <>
            {state.notes && (
              <div
                data-testid="update-notes"
                tabIndex={0}
                role="region"
                aria-label={t("update.release_notes")}
                className="max-h-48 overflow-y-auto focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring whitespace-pre-wrap rounded-md border border-border bg-muted/40 p-3 text-xs"
              >
                {state.notes}
              </div>
            )}
            <p className="text-muted-foreground">{t("update.snapshot_note")}</p>
          </>
        )}
        {busy && (
          <>
            <div
              className="h-1.5 w-full overflow-hidden rounded-full bg-muted"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent}
            >
              <div
                className="h-full rounded-full bg-primary transition-[width] duration-300"
                style={{ width: `${percent}%` }}
              />
            </div>
            <p className="text-muted-foreground">
              {state.phase === "downloading"
                ? t("update.downloading")
                : t("update.installing")}
            </p>
          </>
        )}
        {state.phase === "ready" && (
          <p className="text-muted-foreground">{t("update.ready_desc")}</p>
        )}
        {state.phase === "error" && (
          <div
            role="alert"
            className="break-words rounded-md border border-danger-border bg-danger-muted p-3 text-danger-muted-foreground"
          >
            {errorKey ? t(errorKey) : state.error}
          </div>
        )}
      </div>
      <DialogFooter>
        {state.phase === "available" && (
          <>
            <Button variant="ghost" onClick={state.dismiss}>
              {t("update.later")}
            </Button>
            <Button data-autofocus onClick={() => void state.install()}>
              {t("update.install")}
            </Button>
          </>
        )}
        {busy && (
          <Button disabled loading>
            {t("update.installing")}
          </Button>
        )}
        {state.phase === "ready" && (
          <>
            <Button variant="ghost" onClick={state.dismiss}>
              {t("update.restart_later")}
            </Button>
            <Button data-autofocus onClick={() => void state.restart()}>
              {t("update.restart_now")}
            </Button>
          </>
        )}
        {state.phase === "error" && (
          <Button data-autofocus variant="secondary" onClick={state.dismiss}>
            {t("common.close")}
          </Button>
        )}
      </DialogFooter>
    </Modal>
  );
}
