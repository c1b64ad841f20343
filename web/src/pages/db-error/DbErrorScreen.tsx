import { DatabaseZap, FolderOpen, RotateCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import { errorMessage } from "../../core/bridge/errors";

export function DbErrorScreen({
  error,
  onOpenDataFolder,
  onRetry,
}: {
  error: string;
  onOpenDataFolder: () => void;
  onRetry: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-screen items-center justify-center bg-background px-4">
      <div className="w-full max-w-xl rounded-xl border border-border bg-card p-8 text-card-foreground shadow-raised">
        <div className="flex h-11 w-11 items-center justify-center rounded-full bg-danger-muted text-danger">
          <DatabaseZap className="h-5 w-5" />
        </div>
        <h1 className="mt-4 text-xl font-semibold tracking-tight">
          {t("db_error.title")}
        </h1>
        <p className="mt-2 text-sm text-muted-foreground">
          {t("db_error.desc")}
        </p>
        <pre
          data-testid="db-error-text"
          tabIndex={0}
          aria-label={t("db_error.details")}
          className="mt-5 max-h-48 overflow-auto focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring whitespace-pre-wrap break-words rounded-md border border-border bg-muted/60 p-3 font-mono text-xs"
        >
          {errorMessage(error)}
        </pre>
        <div className="mt-5 flex flex-wrap gap-2">
          <Button variant="secondary" onClick={onOpenDataFolder}>
            <FolderOpen className="h-4 w-4" />
            {t("db_error.open_data_dir")}
          </Button>
          <Button onClick={onRetry}>
            <RotateCw className="h-4 w-4" />
            {t("db_error.retry")}
          </Button>
        </div>
        <p className="mt-5 text-xs text-muted-foreground">
          {t("db_error.hint")}
        </p>
      </div>
    </div>
  );
}
