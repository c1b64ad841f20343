import { Lock, RotateCcw } from "lucide-react";
import { useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input } from "../../components/ui/Input";
import { errorMessage } from "../../core/bridge/errors";
import { confirmsStartOver } from "../../core/app/startup";

const CARD =
  "w-full max-w-sm rounded-xl border border-border bg-card p-8 text-center text-card-foreground shadow-raised animate-dialog-in";

function CardHeading({
  icon: Icon,
  tone,
  title,
}: {
  icon: typeof Lock;
  tone: string;
  title: string;
}) {
  return (
    <>
      <div
        className={`mx-auto flex h-12 w-12 items-center justify-center rounded-full ${tone}`}
      >
        <Icon className="h-6 w-6" />
      </div>
      <h1 className="mt-4 text-xl font-semibold tracking-tight">{title}</h1>
    </>
  );
}

// Starting over with an empty library, once the user typed the word that
// says they mean it. Escape or "Cancel" goes back to the key.
function StartOverPanel<Next>({
  startOver,
  onStarted,
  onCancel,
}: {
  startOver: () => Promise<Next>;
  onStarted: (next: Next) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const word = t("lock.start_over_word");
  const confirmed = confirmsStartOver(typed, word);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!confirmed || busy) return;
    setBusy(true);
    setError("");
    try {
      onStarted(await startOver());
    } catch (failure) {
      setError(errorMessage(failure));
      setBusy(false);
    }
  };

  const cancelOnEscape = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || busy) return;
    event.preventDefault();
    onCancel();
  };

  return (
    <form onSubmit={submit} onKeyDown={cancelOnEscape} className={CARD}>
      <CardHeading
        icon={RotateCcw}
        tone="bg-danger-muted text-danger"
        title={t("lock.start_over_title")}
      />
      <p className="mt-2 text-left text-sm text-muted-foreground">
        {t("lock.start_over_desc")}
      </p>
      <label className="mt-5 block text-left text-sm font-medium">
        {t("lock.start_over_type", { word })}
        <Input
          autoFocus
          autoComplete="off"
          spellCheck={false}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          className="mt-1.5"
        />
      </label>
      {error && (
        <p role="alert" className="mt-2 break-words text-sm text-danger">
          {error}
        </p>
      )}
      <div className="mt-5 flex justify-end gap-2">
        <Button
          type="button"
          variant="ghost"
          size="md"
          onClick={onCancel}
          disabled={busy}
        >
          {t("lock.start_over_cancel")}
        </Button>
        <Button
          type="submit"
          variant="destructive"
          size="md"
          disabled={!confirmed}
          loading={busy}
        >
          {t("lock.start_over_confirm")}
        </Button>
      </div>
    </form>
  );
}

// Asks for the encryption key of a locked library. `unlock` answers null
// when there was nothing to send, rejects when the key is refused, and else
// answers where the page goes next, which `onUnlocked` receives. A user whose
// key is lost can start over with an empty library instead.
export function LockScreen<Next>({
  unlock,
  startOver,
  onUnlocked,
}: {
  unlock: (key: string) => Promise<Next | null>;
  startOver: () => Promise<Next>;
  onUnlocked: (next: Next) => void;
}) {
  const { t } = useTranslation();
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [wrong, setWrong] = useState(false);
  const [startingOver, setStartingOver] = useState(false);
  const startOverButton = useRef<HTMLButtonElement>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (key.trim() === "" || busy) return;
    setBusy(true);
    setWrong(false);
    try {
      const next = await unlock(key);
      if (next !== null) onUnlocked(next);
      else setBusy(false);
    } catch {
      setWrong(true);
      setBusy(false);
    }
  };

  const backToTheKey = () => {
    setStartingOver(false);
    requestAnimationFrame(() => startOverButton.current?.focus());
  };

  return (
    <div className="flex min-h-screen items-center justify-center bg-background px-4">
      {startingOver ? (
        <StartOverPanel
          startOver={startOver}
          onStarted={onUnlocked}
          onCancel={backToTheKey}
        />
      ) : (
        <form onSubmit={submit} className={CARD}>
          <CardHeading
            icon={Lock}
            tone="bg-accent text-accent-foreground"
            title={t("lock.title")}
          />
          <p className="mt-1 text-sm text-muted-foreground">{t("lock.desc")}</p>
          <Input
            type="password"
            autoFocus
            autoComplete="off"
            spellCheck={false}
            value={key}
            onChange={(e) => setKey(e.target.value)}
            placeholder={t("lock.input_placeholder")}
            aria-label={t("lock.input_placeholder")}
            aria-invalid={wrong || undefined}
            className="mt-6 text-center font-mono tracking-wider"
          />
          {wrong && (
            <p role="alert" className="mt-2 text-sm text-danger">
              {t("lock.wrong_key")}
            </p>
          )}
          <Button
            type="submit"
            size="md"
            className="mt-4 w-full"
            loading={busy}
          >
            {busy ? t("lock.unlocking") : t("lock.unlock")}
          </Button>
          <p className="mt-4 text-xs text-muted-foreground">
            {t("lock.forgot")}{" "}
            <button
              ref={startOverButton}
              type="button"
              onClick={() => setStartingOver(true)}
              className="font-medium text-primary underline-offset-2 hover:underline focus-visible:underline focus-visible:outline-none"
            >
              {t("lock.start_over_link")}
            </button>
          </p>
        </form>
      )}
    </div>
  );
}
