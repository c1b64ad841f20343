import { AlertTriangle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { errorText } from "../core/bridge/errors";
import { Button } from "./ui/Button";

// A list that could not be read: its error and a way to read it again.
export function QueryFailure({
  error,
  onRetry,
}: {
  error: unknown;
  onRetry: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      className="flex flex-col items-center gap-3 rounded-lg border border-danger-border bg-danger-muted/40 px-6 py-10 text-center"
    >
      <AlertTriangle className="h-5 w-5 text-danger" />
      <p className="text-sm font-medium">{t("common.error")}</p>
      <p className="max-w-md break-words text-xs text-muted-foreground">
        {errorText(error)}
      </p>
      <Button variant="secondary" size="sm" onClick={onRetry}>
        {t("common.retry")}
      </Button>
    </div>
  );
}
