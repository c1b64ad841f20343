import { useVirtualizer } from "@tanstack/react-virtual";
import { ChevronDown, Search } from "lucide-react";
import {
  useCallback,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { ArchiveNameAndType } from "../../components/ArchiveNameAndType";
import { archiveChoices } from "../../components/archiveChoices";
import { cn } from "../../components/ui/cn";
import { useClickOutside } from "../../components/layout/useClickOutside";
import type { Archive } from "../../core/bridge/types";

const ROW_HEIGHT = 36;
const collator = new Intl.Collator();

// One archive out of many: a button shows the chosen one, or "Pick an
// archive…"; it opens a search field over the archives whose name holds the
// search, of which only the rows in view are drawn. The arrows move through
// them, Enter picks, Escape closes the list and nothing else.
export function ArchiveCombobox({
  id,
  autoFocus,
  archives,
  value,
  onChange,
}: {
  id: string;
  autoFocus?: boolean;
  archives: readonly Archive[];
  value: string;
  onChange: (archiveId: string) => void;
}) {
  const { t } = useTranslation();
  const listId = useId();
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const byName = useMemo(
    () => [...archives].sort((a, b) => collator.compare(a.name, b.name)),
    [archives],
  );
  const matches = useMemo(
    () => archiveChoices(byName, [], search),
    [byName, search],
  );
  const chosen = archives.find((a) => a.id === value);
  const virtual = useVirtualizer({
    count: matches.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 8,
  });

  const close = useCallback(() => {
    setOpen(false);
    setSearch("");
  }, []);
  useClickOutside(box, open, close);

  const show = () => {
    setActive(
      Math.max(
        0,
        matches.findIndex((a) => a.id === value),
      ),
    );
    setOpen(true);
  };
  const moveTo = (index: number) => {
    setActive(index);
    virtual.scrollToIndex(index);
  };
  const pick = (archive: Archive | undefined) => {
    if (!archive) return;
    onChange(archive.id);
    close();
    trigger.current?.focus();
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    const last = matches.length - 1;
    if (event.key === "ArrowDown" && last >= 0)
      moveTo(Math.min(active + 1, last));
    else if (event.key === "ArrowUp" && last >= 0)
      moveTo(Math.max(active - 1, 0));
    else if (event.key === "Enter") pick(matches[active]);
    else if (event.key === "Escape") {
      event.stopPropagation();
      close();
      trigger.current?.focus();
    } else if (event.key === "Tab") {
      close();
      return;
    } else return;
    event.preventDefault();
  };

  return (
    <div ref={box} className="relative">
      <button
        ref={trigger}
        id={id}
        autoFocus={autoFocus}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? close() : show())}
        onKeyDown={(event) => {
          if (event.key !== "ArrowDown" || open) return;
          event.preventDefault();
          show();
        }}
        className="flex h-9 w-full items-center gap-2 rounded-md border border-input bg-background px-3 text-left text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
      >
        {chosen ? (
          <ArchiveNameAndType archive={chosen} />
        ) : (
          <span className="flex-1 text-muted-foreground">
            {t("relations.select_archive_placeholder")}
          </span>
        )}
        <ChevronDown className="h-4 w-4 shrink-0 text-muted-foreground" />
      </button>
      {open && (
        <div className="absolute inset-x-0 top-10 z-30 rounded-md border border-border bg-popover text-popover-foreground shadow-popover">
          <div className="flex items-center gap-2 border-b border-border px-3">
            <Search className="h-4 w-4 shrink-0 text-muted-foreground" />
            <input
              autoFocus
              role="combobox"
              aria-expanded
              aria-controls={listId}
              aria-autocomplete="list"
              aria-activedescendant={
                matches[active] ? `${listId}-${active}` : undefined
              }
              aria-label={t("relations.search_archive")}
              placeholder={t("relations.search_archive")}
              value={search}
              onChange={(event) => {
                setSearch(event.target.value);
                setActive(0);
                virtual.scrollToOffset(0);
              }}
              onKeyDown={onSearchKey}
              className="h-9 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
            />
          </div>
          {matches.length === 0 ? (
            <p
              className="px-3 py-3 text-sm text-muted-foreground"
              role="status"
            >
              {t("relations.no_archive_match")}
            </p>
          ) : (
            <div
              ref={scroller}
              id={listId}
              role="listbox"
              aria-label={t("relations.select_archive")}
              className="max-h-60 overflow-y-auto p-1"
            >
              <div
                className="relative w-full"
                style={{ height: virtual.getTotalSize() }}
              >
                {virtual.getVirtualItems().map((row) => {
                  const archive = matches[row.index];
                  return (
                    <div
                      key={archive.id}
                      id={`${listId}-${row.index}`}
                      role="option"
                      aria-selected={archive.id === value}
                      onMouseDown={(event) => event.preventDefault()}
                      onMouseMove={() => setActive(row.index)}
                      onClick={() => pick(archive)}
                      className={cn(
                        "absolute inset-x-0 top-0 flex cursor-pointer items-center gap-2 rounded-sm px-2 text-sm",
                        row.index === active && "bg-secondary",
                      )}
                      style={{
                        height: row.size,
                        transform: `translateY(${row.start}px)`,
                      }}
                    >
                      <ArchiveNameAndType archive={archive} />
                    </div>
                  );
                })}
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
