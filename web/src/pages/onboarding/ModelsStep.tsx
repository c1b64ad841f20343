import { Check, Download } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Spinner } from "../../components/ui/Spinner";
import { platformName } from "../../core/app/format";
import {
  ONBOARDING_MODELS,
  type DownloadState,
  type OnboardingModel,
} from "../../core/app/onboarding";
import { StepButtons, StepTitle } from "./StepFrame";

function ProgressBar({ percent }: { percent: number | null }) {
  return (
    <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
      {percent === null ? (
        <div className="h-full w-1/4 rounded-full bg-primary animate-slide" />
      ) : (
        <div
          className="h-full rounded-full bg-primary transition-[width] duration-300"
          style={{ width: `${percent}%` }}
        />
      )}
    </div>
  );
}

function ModelCard({
  model,
  state,
  onDownload,
}: {
  model: OnboardingModel;
  state: DownloadState;
  onDownload: () => void;
}) {
  const { t } = useTranslation();
  const hardware =
    platformName() === "mac"
      ? t("settings.hw_ram", { ram: model.ramGB })
      : t("settings.hw_ram_or_vram", { ram: model.ramGB, vram: model.vramGB });
  return (
    <div
      className="rounded-lg border border-border bg-background p-4"
      data-model={model.id}
      data-state={state.phase}
    >
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span className="font-medium">{model.label}</span>
            {state.phase === "done" && (
              <Badge variant="success">{t("onboarding.ai_ready")}</Badge>
            )}
          </div>
          <p className="mt-0.5 text-xs text-muted-foreground">
            {t(model.descKey)}
          </p>
          <p className="mt-1 text-[11px] text-muted-foreground">
            {model.sizeGB} GB · {hardware}
          </p>
        </div>
        <div className="shrink-0">
          {state.phase === "pulling" && (
            <span className="flex h-8 items-center gap-1.5 text-xs font-medium text-muted-foreground">
              <Spinner className="h-3.5 w-3.5" />
              {t("onboarding.pulling")}
            </span>
          )}
          {state.phase === "done" && (
            <span className="flex h-8 w-8 items-center justify-center text-success">
              <Check className="h-5 w-5" />
            </span>
          )}
          {(state.phase === "idle" || state.phase === "failed") && (
            <Button
              variant="secondary"
              aria-label={t(
                state.phase === "failed"
                  ? "onboarding.retry_named"
                  : "onboarding.download_named",
                { name: model.label },
              )}
              onClick={onDownload}
            >
              <Download className="h-3.5 w-3.5" />
              {state.phase === "failed"
                ? t("common.retry")
                : t("onboarding.download")}
            </Button>
          )}
        </div>
      </div>
      {state.phase === "pulling" && (
        <div className="mt-3 flex items-center gap-3">
          <ProgressBar percent={state.percent} />
          <span className="w-20 shrink-0 text-right text-[11px] tabular-nums text-muted-foreground">
            {state.percent === null
              ? t("settings.preparing")
              : `${state.percent}%`}
          </span>
        </div>
      )}
      {state.phase === "failed" && (
        <p role="alert" className="mt-2 break-words text-xs text-danger">
          {state.message}
        </p>
      )}
    </div>
  );
}

export interface ModelsStepProps {
  downloads: Record<string, DownloadState>;
  anyDone: boolean;
  onDownload: (model: OnboardingModel) => void;
  onBack: () => void;
  onNext: () => void;
}

export function ModelsStep({
  downloads,
  anyDone,
  onDownload,
  onBack,
  onNext,
}: ModelsStepProps) {
  const { t } = useTranslation();
  return (
    <div>
      <StepTitle>{t("onboarding.ai_title")}</StepTitle>
      <p className="mt-2 text-muted-foreground">{t("onboarding.ai_desc")}</p>
      <div className="mt-6 flex flex-col gap-2.5">
        {ONBOARDING_MODELS.map((model) => (
          <ModelCard
            key={model.id}
            model={model}
            state={downloads[model.id] ?? { phase: "idle" }}
            onDownload={() => onDownload(model)}
          />
        ))}
      </div>
      <p className="mt-3 text-xs text-muted-foreground">
        {t("onboarding.ai_note")}
      </p>
      <StepButtons>
        <Button variant="ghost" onClick={onBack}>
          {t("onboarding.back")}
        </Button>
        <Button size="md" onClick={onNext}>
          {anyDone ? t("onboarding.finish") : t("onboarding.skip")}
        </Button>
      </StepButtons>
    </div>
  );
}
