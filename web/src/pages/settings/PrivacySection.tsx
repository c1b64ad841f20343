import { useQuery } from "@tanstack/react-query";
import { Lock, LockOpen, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { backupApi } from "../../core/bridge/api";
import { Card, SectionFrame } from "./parts";

export function PrivacySection() {
  const { t } = useTranslation();
  const encrypted = useQuery({
    queryKey: ["encryption-status"],
    queryFn: () => backupApi.encryptionStatus(),
    retry: false,
  });
  const state = encrypted.isSuccess ? encrypted.data : undefined;
  const Icon = state === false ? LockOpen : Lock;
  return (
    <SectionFrame
      id="privacy"
      title={t("settings.privacy")}
      description={t("settings.privacy_desc")}
      ready={!encrypted.isPending}
    >
      <Card
        title={
          <span className="flex items-center gap-2">
            <ShieldCheck className="h-4 w-4 text-success" />
            {t("settings.privacy_local_first")}
          </span>
        }
        description={t("settings.privacy_local_first_desc")}
      />
      <Card
        title={
          <span className="flex items-center gap-2">
            <Icon
              className={
                state === true
                  ? "h-4 w-4 text-success"
                  : state === false
                    ? "h-4 w-4 text-warning"
                    : "h-4 w-4 text-muted-foreground"
              }
            />
            {t("settings.privacy_encryption")}
          </span>
        }
        description={
          state === true
            ? t("settings.privacy_encryption_on")
            : state === false
              ? t("settings.privacy_encryption_off")
              : t("settings.privacy_encryption_desc")
        }
      />
      <p className="text-xs text-muted-foreground">
        {t("settings.privacy_diagnostics_note")}
      </p>
    </SectionFrame>
  );
}
