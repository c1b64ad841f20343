import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { pickFolder } from "../../core/bridge/commands";
import {
  errorMessage,
  isSecretStoreUnreachable,
} from "../../core/bridge/errors";
import {
  canRememberKey,
  chooseLanguage,
  completeOnboarding,
  downloadModel,
  generateKey,
  saveStorageFolder,
  type DownloadState,
  type OnboardingModel,
} from "../../core/app/onboarding";
import type { Language } from "../../core/stores/appStore";
import { changeLanguage } from "../../i18n";
import { EncryptionStep } from "./EncryptionStep";
import { LanguageStep } from "./LanguageStep";
import { ModelsStep } from "./ModelsStep";
import { StepFrame } from "./StepFrame";
import { StorageStep } from "./StorageStep";
import { WelcomeStep } from "./WelcomeStep";

// The first-run flow: language, welcome, storage folder, a local model and the
// encryption of the library. The last step is the only way out.
export function OnboardingPage({ onComplete }: { onComplete: () => void }) {
  const { t } = useTranslation();
  const [step, setStep] = useState(0);

  const [path, setPath] = useState("");
  const [pathError, setPathError] = useState("");
  const [saving, setSaving] = useState(false);

  const [downloads, setDownloads] = useState<Record<string, DownloadState>>({});
  const [anyDone, setAnyDone] = useState(false);

  const [generatedKey, setGeneratedKey] = useState<string | null>(null);
  const [keyError, setKeyError] = useState("");
  const [keyringAnswers, setKeyringAnswers] = useState<boolean | null>(null);
  const [remember, setRemember] = useState(true);
  const [encrypting, setEncrypting] = useState(false);
  const [encryptError, setEncryptError] = useState("");
  const [keyNotStored, setKeyNotStored] = useState(false);
  // Each visit of the last step asks for its own key; older answers are dropped.
  const keyRequest = useRef(0);

  const pickLanguage = async (language: Language) => {
    await chooseLanguage(language, changeLanguage);
    setStep(1);
  };

  const chooseFolder = async () => {
    try {
      const chosen = await pickFolder(t("onboarding.storage_title"), path);
      if (!chosen) return;
      setPath(chosen);
      setPathError("");
    } catch (error) {
      setPathError(
        errorMessage(error) || t("onboarding.storage_error_generic"),
      );
    }
  };

  const saveFolder = async () => {
    setSaving(true);
    try {
      await saveStorageFolder(path);
      setStep(3);
    } catch (error) {
      setPathError(
        errorMessage(error) || t("onboarding.storage_error_generic"),
      );
    } finally {
      setSaving(false);
    }
  };

  const download = (model: OnboardingModel) =>
    void downloadModel(
      model.id,
      (state) => setDownloads((all) => ({ ...all, [model.id]: state })),
      () => setAnyDone(true),
    );

  const enterEncryption = () => {
    setGeneratedKey(null);
    setKeyError("");
    setEncryptError("");
    setStep(4);
    const request = ++keyRequest.current;
    void canRememberKey().then(setKeyringAnswers);
    generateKey().then(
      (key) => request === keyRequest.current && setGeneratedKey(key),
      (error) =>
        request === keyRequest.current && setKeyError(errorMessage(error)),
    );
  };

  const leaveEncryption = () => {
    keyRequest.current += 1;
    setStep(3);
  };

  const encrypt = async () => {
    if (!generatedKey) return;
    setEncrypting(true);
    setEncryptError("");
    try {
      const outcome = await completeOnboarding(
        generatedKey,
        remember && keyringAnswers === true,
      );
      // The key stays on screen until the user says it is written down.
      if (outcome.keyNotStored) {
        setKeyNotStored(true);
        setEncrypting(false);
      } else onComplete();
    } catch (error) {
      setEncryptError(
        isSecretStoreUnreachable(error)
          ? t("onboarding.encrypt_keyring_unreachable")
          : errorMessage(error),
      );
      setEncrypting(false);
    }
  };

  return (
    <StepFrame step={step}>
      {step === 0 && (
        <LanguageStep onChoose={(language) => void pickLanguage(language)} />
      )}
      {step === 1 && (
        <WelcomeStep onBack={() => setStep(0)} onNext={() => setStep(2)} />
      )}
      {step === 2 && (
        <StorageStep
          path={path}
          error={pathError}
          saving={saving}
          onChoose={() => void chooseFolder()}
          onBack={() => setStep(1)}
          onNext={() => void saveFolder()}
        />
      )}
      {step === 3 && (
        <ModelsStep
          downloads={downloads}
          anyDone={anyDone}
          onDownload={download}
          onBack={() => setStep(2)}
          onNext={enterEncryption}
        />
      )}
      {step === 4 && (
        <EncryptionStep
          generatedKey={generatedKey}
          keyError={keyError}
          keyringAnswers={keyringAnswers}
          remember={remember}
          encrypting={encrypting}
          error={encryptError}
          keyNotStored={keyNotStored}
          onRemember={setRemember}
          onBack={leaveEncryption}
          onConfirm={() => void encrypt()}
          onKeyWrittenDown={onComplete}
        />
      )}
    </StepFrame>
  );
}
