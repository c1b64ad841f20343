import { CircleAlert, Info, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useStore } from "zustand";
import { toastStore, type Toast } from "../../core/stores/toastStore";
import { cn } from "./cn";

const tone: Record<Toast["variant"], string> = {
  info: "text-info",
  warn: "text-warning",
  error: "text-danger",
};

// The toasts of the toast store, stacked in the lower right corner.
export function Toaster() {
  const toasts = useStore(toastStore, (s) => s.toasts);
  const dismiss = useStore(toastStore, (s) => s.dismiss);
  const { t } = useTranslation();
  return (
    <div
      className="no-print pointer-events-none fixed bottom-4 right-4 z-[60] flex w-80 flex-col gap-2"
      aria-live="polite"
    >
      {toasts.map((toast) => {
        const Icon = toast.variant === "info" ? Info : CircleAlert;
        return (
          <div
            key={toast.id}
            role={toast.variant === "error" ? "alert" : "status"}
            data-variant={toast.variant}
            className="pointer-events-auto flex items-start gap-2.5 rounded-lg border border-border bg-popover px-3 py-2.5 text-popover-foreground shadow-popover animate-toast-in"
          >
            <Icon
              className={cn("mt-0.5 h-4 w-4 shrink-0", tone[toast.variant])}
            />
            <div className="min-w-0 flex-1">
              <p className="text-sm font-medium leading-snug">
                {toast.message}
              </p>
              {toast.detail && (
                <p
                  className="line-clamp-6 whitespace-pre-line break-words text-xs text-muted-foreground"
                  title={toast.detail}
                >
                  {toast.detail}
                </p>
              )}
            </div>
            <button
              type="button"
              onClick={() => dismiss(toast.id)}
              aria-label={t("tasks.dismiss")}
              title={t("tasks.dismiss")}
              className="-mr-1 rounded-sm p-0.5 text-muted-foreground hover:bg-secondary hover:text-foreground"
            >
              <X className="h-3.5 w-3.5" />
            </button>
          </div>
        );
      })}
    </div>
  );
}
