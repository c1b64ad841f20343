import { AlertTriangle, RotateCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { errorMessage } from "../../core/bridge/errors";
import { Button } from "./Button";
import { cn } from "./cn";

// A list that could not be read: the reason and a way to ask again, in place
// of the list, so a failure never reads as an empty library.
export function QueryError({
  message,
  error,
  onRetry,
  className,
}: {
  message: string;
  error: unknown;
  onRetry: () => void;
  className?: string;
}) {
  const { t } = useTranslation();
  return (
    <div
      role="alert"
      className={cn(
        "flex items-center gap-3 rounded-md border border-danger-border bg-danger-muted px-3 py-2 text-sm text-danger-muted-foreground",
        className,
      )}
    >
      <AlertTriangle className="h-4 w-4 shrink-0" />
      <span className="min-w-0 flex-1 truncate">
        {t(message, { error: errorMessage(error) })}
      </span>
      <Button size="xs" variant="secondary" onClick={onRetry}>
        <RotateCw className="h-3.5 w-3.5" />
        {t("common.retry")}
      </Button>
    </div>
  );
}
