import { Check } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Logo } from "../../components/ui/Logo";
import { StepButtons } from "./StepFrame";

const FEATURES = [
  "onboarding.feature_organize",
  "onboarding.feature_ocr",
  "onboarding.feature_search",
];

export function WelcomeStep({
  onBack,
  onNext,
}: {
  onBack: () => void;
  onNext: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div>
      <Logo className="h-12 w-12" />
      <h1 className="mt-5 text-2xl font-semibold tracking-tight">
        {t("app.name")}
      </h1>
      <p className="mt-1 text-muted-foreground">{t("onboarding.tagline")}</p>
      <ul className="mt-6 space-y-3">
        {FEATURES.map((key) => (
          <li key={key} className="flex items-start gap-3">
            <span className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-success-muted text-success">
              <Check className="h-3.5 w-3.5" />
            </span>
            <span>{t(key)}</span>
          </li>
        ))}
      </ul>
      <StepButtons>
        <Button variant="ghost" onClick={onBack}>
          {t("onboarding.back")}
        </Button>
        <Button size="md" onClick={onNext}>
          {t("onboarding.get_started")}
        </Button>
      </StepButtons>
    </div>
  );
}
