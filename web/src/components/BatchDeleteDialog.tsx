import { Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/Button";
import { DialogBody, DialogFooter, DialogHeader, Modal } from "./ui/Modal";

// Asks before the selected rows go to the trash; cannot be closed while the
// deletion runs.
export function BatchDeleteDialog({
  open,
  count,
  busy,
  onDelete,
  onClose,
}: {
  open: boolean;
  count: number;
  busy: boolean;
  onDelete: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const title = t("common.batch_delete_title", { count });
  return (
    <Modal
      open={open}
      onClose={() => !busy && onClose()}
      size="sm"
      label={title}
    >
      <DialogHeader title={title} />
      <DialogBody>
        <p className="text-sm text-muted-foreground">
          {t("common.batch_delete_desc")}
        </p>
      </DialogBody>
      <DialogFooter>
        <Button variant="secondary" disabled={busy} onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button variant="destructive" loading={busy} onClick={onDelete}>
          {t("common.delete")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}

// The batch bar's button that opens the dialog above.
export function BatchDeleteButton({
  disabled,
  onClick,
}: {
  disabled: boolean;
  onClick: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Button
      variant="destructive-outline"
      size="sm"
      disabled={disabled}
      onClick={onClick}
    >
      <Trash2 className="h-4 w-4" />
      {t("common.delete")}
    </Button>
  );
}
