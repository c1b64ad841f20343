import { FolderOpen } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { StepButtons, StepTitle } from "./StepFrame";

export interface StorageStepProps {
  path: string;
  error: string;
  saving: boolean;
  onChoose: () => void;
  onBack: () => void;
  onNext: () => void;
}

export function StorageStep({
  path,
  error,
  saving,
  onChoose,
  onBack,
  onNext,
}: StorageStepProps) {
  const { t } = useTranslation();
  return (
    <div>
      <StepTitle>{t("onboarding.storage_title")}</StepTitle>
      <p className="mt-2 text-muted-foreground">
        {t("onboarding.storage_desc")}
      </p>
      <button
        type="button"
        onClick={onChoose}
        data-testid="storage-folder"
        className={cn(
          "mt-6 flex w-full items-center gap-3 rounded-lg border-2 border-dashed px-5 py-5 text-left transition-colors",
          "hover:border-primary hover:bg-accent",
          path ? "border-primary/50 bg-accent/40" : "border-border",
        )}
      >
        <FolderOpen className="h-6 w-6 shrink-0 text-primary" />
        <span
          className={cn(
            "min-w-0 flex-1 break-all",
            path ? "font-mono text-sm" : "text-muted-foreground",
          )}
        >
          {path || t("onboarding.storage_click")}
        </span>
      </button>
      {error && (
        <p role="alert" className="mt-2 text-sm text-danger">
          {error}
        </p>
      )}
      <p className="mt-3 text-xs text-muted-foreground">
        {t("onboarding.storage_note")}
      </p>
      <StepButtons>
        <Button variant="ghost" onClick={onBack}>
          {t("onboarding.back")}
        </Button>
        <Button size="md" disabled={!path} loading={saving} onClick={onNext}>
          {t("onboarding.next")}
        </Button>
      </StepButtons>
    </div>
  );
}
