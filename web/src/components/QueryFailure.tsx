import { AlertTriangle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../core/bridge/errors";
import { Button } from "./ui/Button";

// A read that failed: its error and a way to read it again, in place of what
// it would have shown. `compact` fits it on one line inside a card; without
// it, it stands in for a whole list.
export function QueryFailure({
  error,
  onRetry,
  compact = false,
}: {
  error: unknown;
  onRetry: () => void;
  compact?: boolean;
}) {
  const { t } = useTranslation();
  const retry = (
    <Button variant="secondary" size={compact ? "xs" : "sm"} onClick={onRetry}>
      {t("common.retry")}
    </Button>
  );
  if (compact)
    return (
      <div
        role="alert"
        className="flex items-center gap-3 rounded-md border border-danger-border bg-danger-muted px-3 py-2 text-sm text-danger-muted-foreground"
      >
        <AlertTriangle className="h-4 w-4 shrink-0" />
        <span className="min-w-0 flex-1 break-words">
          {t("common.error")}: {errorMessage(error)}
        </span>
        {retry}
      </div>
    );
  return (
    <div
      role="alert"
      className="flex flex-col items-center gap-3 rounded-lg border border-danger-border bg-danger-muted/40 px-6 py-10 text-center"
    >
      <AlertTriangle className="h-5 w-5 text-danger" />
      <p className="text-sm font-medium">{t("common.error")}</p>
      <p className="max-w-md break-words text-xs text-muted-foreground">
        {errorMessage(error)}
      </p>
      {retry}
    </div>
  );
}
