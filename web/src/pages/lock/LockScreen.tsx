import { Lock } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { Input } from "../../components/ui/Input";

// Asks for the encryption key of a locked library. `unlock` answers null
// when there was nothing to send, rejects when the key is refused, and else
// answers where the page goes next, which `onUnlocked` receives.
export function LockScreen<Next>({
  unlock,
  onUnlocked,
}: {
  unlock: (key: string) => Promise<Next | null>;
  onUnlocked: (next: Next) => void;
}) {
  const { t } = useTranslation();
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [wrong, setWrong] = useState(false);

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

  return (
    <div className="flex min-h-screen items-center justify-center bg-background px-4">
      <form
        onSubmit={submit}
        className="w-full max-w-sm rounded-xl border border-border bg-card p-8 text-center text-card-foreground shadow-raised animate-dialog-in"
      >
        <div className="mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-accent text-accent-foreground">
          <Lock className="h-6 w-6" />
        </div>
        <h1 className="mt-4 text-xl font-semibold tracking-tight">
          {t("lock.title")}
        </h1>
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
        <Button type="submit" size="md" className="mt-4 w-full" loading={busy}>
          {busy ? t("lock.unlocking") : t("lock.unlock")}
        </Button>
        <p className="mt-4 text-xs text-muted-foreground">{t("lock.forgot")}</p>
      </form>
    </div>
  );
}
