import { Bot } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../components/ui/Button";
import {
  DialogBody,
  DialogFooter,
  DialogHeader,
  Modal,
} from "../../../components/ui/Modal";

// Files the model would read, and no model to read them.
export function NoModelDialog({
  onUploadAnyway,
  onSettings,
  onClose,
}: {
  onUploadAnyway: () => void;
  onSettings: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  return (
    <Modal open onClose={onClose} size="sm" labelledBy="no-model-title">
      <DialogHeader
        id="no-model-title"
        title={
          <span className="flex items-center gap-2">
            <Bot className="h-4 w-4 text-warning" />
            {t("archive_detail.no_model_title")}
          </span>
        }
        onClose={onClose}
      />
      <DialogBody>
        <p className="text-sm text-muted-foreground">
          {t("archive_detail.no_model_body")}
        </p>
      </DialogBody>
      <DialogFooter>
        <Button variant="secondary" onClick={onSettings}>
          {t("archive_detail.no_model_go_settings")}
        </Button>
        <Button onClick={onUploadAnyway} data-autofocus>
          {t("archive_detail.no_model_continue")}
        </Button>
      </DialogFooter>
    </Modal>
  );
}
