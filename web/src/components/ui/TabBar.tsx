import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { cn } from "./cn";
import { menuMove } from "./focus";

export interface TabItem<T extends string> {
  id: T;
  label: ReactNode;
}

// Left and right move along a row of tabs as down and up do in a menu.
const ROW_KEYS: Record<string, string> = {
  ArrowRight: "ArrowDown",
  ArrowLeft: "ArrowUp",
  Home: "Home",
  End: "End",
};

// A row of tabs: only the chosen one is in the Tab order, the arrow keys (and
// Home, End) choose and focus another. `panelId` names the panel they control.
export function TabBar<T extends string>({
  tabs,
  value,
  onChange,
  label,
  panelId,
  className,
}: {
  tabs: readonly TabItem<T>[];
  value: T;
  onChange: (id: T) => void;
  label: string;
  panelId: string;
  className?: string;
}) {
  const buttons = useRef<Record<string, HTMLButtonElement | null>>({});
  const onKeyDown = (event: KeyboardEvent) => {
    const key = ROW_KEYS[event.key];
    if (!key) return;
    const at = tabs.findIndex((tab) => tab.id === value);
    const next = menuMove(key, at, tabs.length);
    if (next === null) return;
    event.preventDefault();
    const id = tabs[next]!.id;
    onChange(id);
    buttons.current[id]?.focus();
  };
  return (
    <div
      role="tablist"
      aria-label={label}
      onKeyDown={onKeyDown}
      className={cn("flex flex-wrap gap-1 border-b border-border", className)}
    >
      {tabs.map((tab) => (
        <button
          key={tab.id}
          ref={(node) => {
            buttons.current[tab.id] = node;
          }}
          type="button"
          role="tab"
          id={`${panelId}-tab-${tab.id}`}
          aria-selected={tab.id === value}
          aria-controls={panelId}
          tabIndex={tab.id === value ? 0 : -1}
          onClick={() => onChange(tab.id)}
          className={cn(
            "-mb-px inline-flex items-center gap-1.5 border-b-2 px-3 py-2 text-sm font-medium transition-colors",
            "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
            tab.id === value
              ? "border-primary text-foreground"
              : "border-transparent text-muted-foreground hover:text-foreground",
          )}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}
