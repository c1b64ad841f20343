import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../components/ui/Button";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../../components/ui/Modal";

// Asks before the archive and its documents go to the trash; stays open, and
// cannot be closed, while that runs.
export function DeleteArchiveDialog({
  name,
  count,
  onDelete,
  onClose,
}: {
  name: string;
  count: number;
  onDelete: () => Promise<void>;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      await onDelete();
    } catch (error) {
      console.error("[archive] delete failed:", error);
      setBusy(false);
    }
  };
  return (
    <Modal
      open
      onClose={() => !busy && onClose()}
      size="sm"
      labelledBy="delete-archive-title"
    >
      <DialogHeader
        id="delete-archive-title"
        title={t("archive_detail.delete_confirm_title")}
      />
      <DialogBody className="space-y-2 text-sm">
        <p>{t("archive_detail.delete_confirm_body", { name, count })}</p>
        <p className="text-muted-foreground">
          {t("archive_detail.delete_confirm_warning")}
        </p>
      </DialogBody>
      <DialogFooter>
        <Button variant="secondary" disabled={busy} onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button variant="destructive" loading={busy} onClick={() => void run()}>
          {t("archive_detail.delete_confirm_button")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
