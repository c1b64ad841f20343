import { ArrowRight } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ONBOARDING_LANGUAGES } from "../../core/app/onboarding";
import type { Language } from "../../core/stores/appStore";
import { StepTitle } from "./StepFrame";

export function LanguageStep({
  onChoose,
}: {
  onChoose: (language: Language) => void;
}) {
  const { t } = useTranslation();
  return (
    <div>
      <StepTitle>{t("onboarding.language_title")}</StepTitle>
      <div className="mt-6 flex flex-col gap-2.5">
        {ONBOARDING_LANGUAGES.map(({ code, name }) => (
          <button
            key={code}
            type="button"
            lang={code}
            onClick={() => onChoose(code)}
            className="group flex items-center justify-between rounded-lg border border-border bg-background px-5 py-4 text-left text-base font-medium transition-colors hover:border-primary hover:bg-accent"
          >
            {name}
            <ArrowRight className="h-4 w-4 text-muted-foreground transition-transform group-hover:translate-x-0.5 group-hover:text-primary" />
          </button>
        ))}
      </div>
    </div>
  );
}
