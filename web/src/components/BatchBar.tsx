import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/Button";

// The bar of actions on the selected rows; hidden while nothing is selected.
export function BatchBar({
  count,
  onClear,
  children,
}: {
  count: number;
  onClear: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  if (count === 0) return null;
  return (
    <div
      role="toolbar"
      aria-label={t("common.selected_count", { count })}
      className="sticky bottom-4 z-20 mx-auto mt-4 flex w-fit max-w-full flex-wrap items-center gap-2 rounded-lg border border-border bg-popover px-3 py-2 shadow-overlay"
    >
      <span className="px-1 text-sm font-medium">
        {t("common.selected_count", { count })}
      </span>
      {children}
      <Button variant="ghost" size="sm" onClick={onClear}>
        <X className="h-4 w-4" />
        {t("common.clear_selection")}
      </Button>
    </div>
  );
}
