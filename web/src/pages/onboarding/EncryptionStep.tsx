import { Check, Copy, Info, ShieldCheck, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Spinner } from "../../components/ui/Spinner";
import { Tooltip } from "../../components/ui/Tooltip";
import { announce } from "../../core/stores/announcerStore";
import { StepButtons, StepTitle } from "./StepFrame";

const COPIED_MS = 2000;

export interface EncryptionStepProps {
  generatedKey: string | null;
  keyError: string;
  // Whether a system keyring answers; null while that is being asked.
  keyringAnswers: boolean | null;
  remember: boolean;
  encrypting: boolean;
  error: string;
  // The library is encrypted but the keyring did not take the key.
  keyNotStored: boolean;
  onRemember: (remember: boolean) => void;
  onBack: () => void;
  onConfirm: () => void;
  onKeyWrittenDown: () => void;
}

function RememberChoice({
  keyringAnswers,
  remember,
  onRemember,
}: Pick<EncryptionStepProps, "keyringAnswers" | "remember" | "onRemember">) {
  const { t } = useTranslation();
  if (keyringAnswers === null) return null;
  if (!keyringAnswers)
    return (
      <p className="mt-4 flex items-start gap-2 rounded-lg border border-info-border bg-info-muted px-3 py-2.5 text-sm text-info-muted-foreground">
        <Info className="mt-0.5 h-4 w-4 shrink-0" />
        {t("onboarding.encrypt_no_keyring")}
      </p>
    );
  return (
    <>
      <label className="mt-4 flex cursor-pointer items-start gap-2.5 text-sm">
        <input
          type="checkbox"
          checked={remember}
          onChange={(e) => onRemember(e.target.checked)}
          className="mt-0.5 h-4 w-4 accent-[hsl(var(--primary))]"
        />
        {t("onboarding.encrypt_remember")}
      </label>
      {!remember && (
        <p className="mt-2 text-sm text-danger">
          {t("onboarding.encrypt_warning")}
        </p>
      )}
    </>
  );
}

function KeyDisplay({
  generatedKey,
  keyError,
}: {
  generatedKey: string | null;
  keyError: string;
}) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  if (!generatedKey && !keyError) {
    return (
      <div className="flex items-center gap-2 py-3 text-sm text-muted-foreground">
        <Spinner />
        {t("onboarding.encrypt_generating")}
      </div>
    );
  }
  if (!generatedKey) {
    return (
      <p role="alert" className="py-3 text-sm text-danger">
        {keyError}
      </p>
    );
  }
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(generatedKey);
    } catch {
      return; // a refused clipboard changes nothing
    }
    setCopied(true);
    announce(t("onboarding.encrypt_key_copied"));
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <div className="flex items-center gap-2 rounded-lg border border-border bg-muted/60 px-4 py-3">
      <code
        data-testid="generated-key"
        className="min-w-0 flex-1 select-all break-words font-mono text-lg font-semibold tracking-wide"
      >
        {generatedKey}
      </code>
      <Tooltip label={t("extracted_fields.copy")} side="top">
        <Button
          variant="ghost"
          size="icon"
          onClick={copy}
          aria-label={t("extracted_fields.copy")}
        >
          {copied ? (
            <Check className="h-4 w-4 text-success" />
          ) : (
            <Copy className="h-4 w-4" />
          )}
        </Button>
      </Tooltip>
    </div>
  );
}

export function EncryptionStep(props: EncryptionStepProps) {
  const { t } = useTranslation();
  const { generatedKey, keyError, keyringAnswers, encrypting, error } = props;
  return (
    <div>
      <ShieldCheck className="h-10 w-10 text-primary" />
      <div className="mt-4">
        <StepTitle>{t("onboarding.encrypt_title")}</StepTitle>
      </div>
      <p className="mt-2 text-muted-foreground">
        {t("onboarding.encrypt_desc")}
      </p>
      <p className="mb-1.5 mt-6 text-xs font-medium text-muted-foreground">
        {t("onboarding.encrypt_key_label")}
      </p>
      <KeyDisplay generatedKey={generatedKey} keyError={keyError} />
      <p className="mt-3 flex items-start gap-2 text-sm text-warning-muted-foreground">
        <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-warning" />
        {t("onboarding.encrypt_key_hint")}
      </p>
      {props.keyNotStored ? (
        <p
          role="alert"
          data-testid="key-not-stored"
          className="mt-4 rounded-lg border border-warning-border bg-warning-muted px-3 py-2.5 text-sm text-warning-muted-foreground"
        >
          {t("onboarding.encrypt_key_not_stored")}
        </p>
      ) : (
        <RememberChoice
          keyringAnswers={keyringAnswers}
          remember={props.remember}
          onRemember={props.onRemember}
        />
      )}
      {error && (
        <p role="alert" className="mt-4 break-words text-sm text-danger">
          {error}
        </p>
      )}
      {props.keyNotStored ? (
        <StepButtons>
          <span />
          <Button size="md" autoFocus onClick={props.onKeyWrittenDown}>
            {t("onboarding.encrypt_key_written_down")}
          </Button>
        </StepButtons>
      ) : (
        <StepButtons>
          <Button variant="ghost" onClick={props.onBack}>
            {t("onboarding.back")}
          </Button>
          <Button
            size="md"
            disabled={!generatedKey || keyringAnswers === null}
            loading={encrypting}
            onClick={props.onConfirm}
          >
            {t("onboarding.encrypt_confirm")}
          </Button>
        </StepButtons>
      )}
    </div>
  );
}
