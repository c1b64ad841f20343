import { Bookmark, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/Button";
import type { SavedView } from "../../core/bridge/types";

// The page's saved views as chips: a chip loads its view, its cross removes it.
export function SavedViewChips({
  views,
  failed,
  onRetry,
  onLoad,
  onRemove,
}: {
  views: readonly SavedView[];
  failed: boolean;
  onRetry: () => void;
  onLoad: (view: SavedView) => void;
  onRemove: (view: SavedView) => void;
}) {
  const { t } = useTranslation();
  if (failed)
    return (
      <p role="alert" className="flex items-center gap-2 text-xs text-danger">
        {t("common.error")}
        <Button variant="ghost" size="xs" onClick={onRetry}>
          {t("common.retry")}
        </Button>
      </p>
    );
  if (views.length === 0) return null;
  return (
    <ul className="flex flex-wrap gap-1.5" aria-label={t("search.saved_views")}>
      {views.map((view) => (
        <li
          key={view.id}
          className="inline-flex items-center rounded-full border border-border bg-card text-xs shadow-card"
        >
          <button
            type="button"
            onClick={() => onLoad(view)}
            className="inline-flex items-center gap-1.5 rounded-l-full py-1 pl-2.5 pr-1.5 hover:bg-secondary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <Bookmark className="h-3 w-3 text-muted-foreground" />
            {view.name}
          </button>
          <button
            type="button"
            title={t("search.remove_saved")}
            aria-label={`${t("search.remove_saved")}: ${view.name}`}
            onClick={() => onRemove(view)}
            className="rounded-r-full py-1 pl-1 pr-2 text-muted-foreground hover:bg-secondary hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <X className="h-3 w-3" />
          </button>
        </li>
      ))}
    </ul>
  );
}
