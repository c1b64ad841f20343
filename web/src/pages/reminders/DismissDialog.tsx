import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input, Label } from "../../components/ui/Input";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../components/ui/Modal";

const PRESETS = ["not_needed", "handled", "na"] as const;

// Asks why a task is no longer needed; a preset fills the reason in.
export function DismissDialog({
  onDismiss,
  onClose,
}: {
  onDismiss: (reason: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [reason, setReason] = useState("");
  const trimmed = reason.trim();
  return (
    <Modal open onClose={onClose} size="sm" labelledBy="dismiss-title">
      <DialogHeader
        id="dismiss-title"
        title={t("tasks.dismiss_title")}
        onClose={onClose}
      />
      <DialogBody className="space-y-3">
        <div className="flex flex-wrap gap-2">
          {PRESETS.map((preset) => (
            <Button
              key={preset}
              variant="secondary"
              size="xs"
              onClick={() => setReason(t(`tasks.dismiss_reason_${preset}`))}
            >
              {t(`tasks.dismiss_reason_${preset}`)}
            </Button>
          ))}
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="dismiss-reason">
            {t("tasks.dismiss_reason_label")}
          </Label>
          <Input
            id="dismiss-reason"
            data-autofocus
            value={reason}
            placeholder={t("tasks.dismiss_reason_placeholder")}
            onChange={(e) => setReason(e.target.value)}
          />
        </div>
      </DialogBody>
      <DialogFooter>
        <Button variant="secondary" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button
          disabled={trimmed === ""}
          onClick={() => {
            onDismiss(trimmed);
            onClose();
          }}
        >
          {t("tasks.dismiss")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
