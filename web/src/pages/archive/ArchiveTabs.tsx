import type { KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../../components/ui/cn";
import { WordSpace } from "../../components/ui/WordSpace";

export const TABS = [
  "files",
  "overview",
  "tasks",
  "activity",
  "insights",
] as const;
export type ArchiveTab = (typeof TABS)[number];

export function tabOf(param: string | null): ArchiveTab {
  return (TABS as readonly string[]).includes(param ?? "")
    ? (param as ArchiveTab)
    : "files";
}

// The page's tabs; the arrow keys move between them.
export function ArchiveTabs({
  active,
  fileCount,
  onChoose,
}: {
  active: ArchiveTab;
  fileCount: number;
  onChoose: (tab: ArchiveTab) => void;
}) {
  const { t } = useTranslation();
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step =
      event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next =
      TABS[(TABS.indexOf(active) + step + TABS.length) % TABS.length];
    onChoose(next);
    event.currentTarget
      .querySelector<HTMLElement>(`[data-tab="${next}"]`)
      ?.focus();
  };
  return (
    <div
      role="tablist"
      aria-orientation="horizontal"
      onKeyDown={onKeyDown}
      className="mt-5 flex gap-1 overflow-x-auto overflow-y-hidden border-b border-border"
    >
      {TABS.map((tab) => (
        <button
          key={tab}
          type="button"
          role="tab"
          data-tab={tab}
          aria-selected={tab === active}
          tabIndex={tab === active ? 0 : -1}
          onClick={() => onChoose(tab)}
          className={cn(
            "-mb-px whitespace-nowrap border-b-2 px-3 py-2 text-sm font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
            tab === active
              ? "border-primary text-foreground"
              : "border-transparent text-muted-foreground hover:text-foreground",
          )}
        >
          {t(`archive_detail.tab_${tab}`)}
          {tab === "files" && fileCount > 0 && (
            <span className="ml-1.5 rounded-full bg-muted px-1.5 text-xs text-muted-foreground">
              <WordSpace />
              {fileCount}
            </span>
          )}
        </button>
      ))}
    </div>
  );
}
