import { useQuery } from "@tanstack/react-query";
import { CheckCircle2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { UpdateDialog } from "../../components/update/UpdateDialog";
import { Button } from "../../components/ui/Button";
import { invoke } from "../../core/bridge/commands";
import { chooseLanguage } from "../../core/app/onboarding";
import { createUpdateMachine, type UpdatePhase } from "../../core/app/update";
import { settingsApi } from "../../core/bridge/api";
import {
  appStore,
  type Language,
  type Theme,
} from "../../core/stores/appStore";
import { changeLanguage } from "../../i18n";
import { Card, ChoiceButtons, SectionFrame } from "./parts";

const LANGUAGE_CHOICES: readonly { value: Language; label: string }[] = [
  { value: "zh-CN", label: "中文" },
  { value: "en", label: "English" },
  { value: "fr", label: "Français" },
];
const THEME_CHOICES: readonly Theme[] = ["light", "dark", "sepia", "system"];
const DIALOG_PHASES: readonly UpdatePhase[] = [
  "available",
  "downloading",
  "installing",
  "ready",
  "error",
];

function SoftwareUpdate() {
  const { t } = useTranslation();
  const [machine] = useState(() => createUpdateMachine());
  const phase = useStore(machine, (s) => s.phase);
  const [upToDate, setUpToDate] = useState(false);
  const version = useQuery({
    queryKey: ["app-version"],
    queryFn: () => invoke<string>("plugin:app|version"),
    staleTime: Infinity,
  });
  const check = async () => {
    setUpToDate(false);
    const offered = await machine.getState().checkNow(false);
    setUpToDate(!offered && machine.getState().phase === "idle");
  };
  return (
    <Card
      title={t("update.section")}
      description={t("update.current_version", {
        version: version.data ?? "…",
      })}
    >
      <div className="flex flex-wrap items-center gap-3">
        <Button
          variant="secondary"
          loading={phase === "checking"}
          onClick={() => void check()}
        >
          {t("update.check")}
        </Button>
        {upToDate && phase === "idle" && (
          <span className="flex items-center gap-1.5 text-sm text-success">
            <CheckCircle2 className="h-4 w-4" />
            {t("update.up_to_date")}
          </span>
        )}
      </div>
      <UpdateDialog machine={machine} phases={DIALOG_PHASES} />
    </Card>
  );
}

export function GeneralSection() {
  const { t } = useTranslation();
  const language = useStore(appStore, (s) => s.language);
  const theme = useStore(appStore, (s) => s.theme);
  const chooseTheme = (next: Theme) => {
    appStore.getState().setTheme(next);
    void settingsApi.update("theme", next).catch(() => undefined);
  };
  return (
    <SectionFrame
      id="general"
      title={t("settings.general")}
      description={t("settings.general_desc")}
      ready
    >
      <Card
        title={t("settings.language")}
        description={t("settings.language_desc")}
      >
        <ChoiceButtons
          label={t("settings.language")}
          options={LANGUAGE_CHOICES}
          value={language}
          onChoose={(next) => void chooseLanguage(next, changeLanguage)}
        />
      </Card>
      <Card title={t("settings.theme")} description={t("settings.theme_desc")}>
        <ChoiceButtons
          label={t("settings.theme")}
          options={THEME_CHOICES.map((value) => ({
            value,
            label: t(`settings.theme_${value}`),
          }))}
          value={theme}
          onChoose={chooseTheme}
        />
      </Card>
      <SoftwareUpdate />
    </SectionFrame>
  );
}
