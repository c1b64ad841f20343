import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { Button } from "../../components/ui/Button";
import { DialogFooter, DialogHeader, Modal } from "../../components/ui/Modal";
import { systemApi } from "../../core/bridge/api";
import { errorText } from "../../core/bridge/errors";
import { appStore } from "../../core/stores/appStore";
import { Card, SectionFrame } from "./parts";

export function AdvancedSection() {
  const { t } = useTranslation();
  const root = useStore(appStore, (s) => s.storageRoot);
  const [confirming, setConfirming] = useState(false);
  const [resetting, setResetting] = useState(false);
  const close = () => {
    if (!resetting) setConfirming(false);
  };
  const reset = async () => {
    setResetting(true);
    try {
      await systemApi.resetApp(root);
      window.location.reload();
    } catch (error) {
      console.error("[Settings] reset failed:", errorText(error));
      setResetting(false);
      setConfirming(false);
    }
  };
  return (
    <SectionFrame
      id="advanced"
      title={t("settings.advanced")}
      description={t("settings.advanced_desc")}
      ready
    >
      <Card
        className="border-danger-border"
        title={<span className="text-danger">{t("settings.reset_app")}</span>}
        description={t("settings.reset_app_desc")}
        actions={
          <Button variant="destructive" onClick={() => setConfirming(true)}>
            {t("settings.reset_app")}
          </Button>
        }
      />
      <Modal
        open={confirming}
        onClose={close}
        labelledBy="reset-title"
        size="sm"
      >
        <DialogHeader
          id="reset-title"
          title={t("settings.reset_confirm_title")}
        />
        <p className="px-5 py-4 text-sm text-muted-foreground">
          {t("settings.reset_confirm_body")}
        </p>
        <DialogFooter>
          <Button
            variant="ghost"
            disabled={resetting}
            onClick={close}
            data-autofocus
          >
            {t("common.cancel")}
          </Button>
          <Button
            variant="destructive"
            loading={resetting}
            onClick={() => void reset()}
          >
            {resetting
              ? t("settings.resetting")
              : t("settings.reset_confirm_btn")}
          </Button>
        </DialogFooter>
      </Modal>
    </SectionFrame>
  );
}
