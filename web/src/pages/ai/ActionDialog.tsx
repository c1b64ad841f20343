import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";
import type { ProposedAction } from "./chatActions";

export interface ConfirmedTask {
  title: string;
  dueDate: string;
}

// Confirms a proposed action; it cannot be closed while the action runs.
export function ActionDialog({
  action,
  busy,
  onCancel,
  onConfirm,
}: {
  action: ProposedAction;
  busy: boolean;
  onCancel: () => void;
  onConfirm: (task: ConfirmedTask) => void;
}) {
  const { t } = useTranslation();
  const id = useId();
  const [title, setTitle] = useState(
    action.kind === "create_task" ? action.title : "",
  );
  const [dueDate, setDueDate] = useState(
    action.kind === "create_task" ? action.dueDate : "",
  );
  const close = () => {
    if (!busy) onCancel();
  };
  const blank =
    action.kind === "create_task" && (title.trim() === "" || dueDate === "");
  return (
    <Modal open onClose={close} size="sm" labelledBy={`${id}-title`}>
      <DialogHeader
        id={`${id}-title`}
        title={
          action.kind === "create_task"
            ? t("ai_chat.confirm_task_title")
            : t("ai_chat.confirm_field_title")
        }
        onClose={busy ? undefined : close}
      />
      <DialogBody className="space-y-3">
        {action.kind === "create_task" ? (
          <>
            <p className="text-sm text-muted-foreground">
              {t("ai_chat.confirm_task_archive", {
                archive: action.archiveName,
              })}
            </p>
            <div>
              <Label htmlFor={`${id}-name`}>
                {t("ai_chat.task_title_label")}
              </Label>
              <Input
                id={`${id}-name`}
                data-autofocus
                value={title}
                onChange={(e) => setTitle(e.target.value)}
              />
            </div>
            <div>
              <Label htmlFor={`${id}-due`}>{t("ai_chat.task_due_label")}</Label>
              <Input
                id={`${id}-due`}
                type="date"
                value={dueDate}
                onChange={(e) => setDueDate(e.target.value)}
              />
            </div>
          </>
        ) : (
          <>
            <p className="text-sm text-muted-foreground">
              {t("ai_chat.confirm_field_archive", {
                archive: action.archiveName,
              })}
            </p>
            <dl className="rounded-md border border-border bg-muted/40 px-3 py-2 text-sm">
              <dt className="font-mono text-xs text-muted-foreground">
                {action.fieldKey}
              </dt>
              <dd className="mt-1 flex flex-wrap items-center gap-2 break-all">
                {action.oldValue && (
                  <>
                    <s className="text-muted-foreground">{action.oldValue}</s>
                    <span aria-hidden>→</span>
                  </>
                )}
                <span className="font-medium">{action.newValue}</span>
              </dd>
            </dl>
          </>
        )}
      </DialogBody>
      <DialogFooter>
        <Button variant="ghost" onClick={close} disabled={busy}>
          {t("common.cancel")}
        </Button>
        <Button
          loading={busy}
          disabled={blank}
          onClick={() => onConfirm({ title, dueDate })}
        >
          {t("common.confirm")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
