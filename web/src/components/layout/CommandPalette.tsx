import { useQuery } from "@tanstack/react-query";
import {
  CornerDownLeft,
  FileText,
  FolderArchive,
  FolderPlus,
  ListTodo,
  Search,
  Upload,
  type LucideIcon,
} from "lucide-react";
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import {
  archiveItemId,
  moveSelection,
  orderArchives,
  pageItemId,
  PALETTE_PAGES,
  paletteResults,
  SEARCH_ITEM_ID,
  startsGroup,
  type PaletteEntry,
  type PaletteGroup,
} from "../../core/app/palette";
import { sharedQueries } from "../../core/app/queries";
import { archivePath } from "../../core/app/routes";
import { appStore } from "../../core/stores/appStore";
import { searchStore } from "../../core/stores/searchStore";
import { cn } from "../ui/cn";
import { Kbd } from "../ui/Kbd";
import { Modal } from "../ui/Modal";
import { ArchiveTypeChip } from "../ui/TypeChip";
import { useAddActions } from "./useAddActions";

interface PaletteItem extends PaletteEntry {
  icon: LucideIcon;
  chipType?: string;
  run: () => void;
}

const GROUP_LABEL: Record<PaletteGroup, string> = {
  actions: "palette.group_actions",
  archives: "palette.group_archives",
  pages: "palette.group_pages",
  search: "palette.group_search",
};

function usePaletteSources() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const add = useAddActions();
  const recent = useStore(appStore, (s) => s.recentArchiveIds);
  const archives = useQuery(sharedQueries.archives());

  return useMemo(() => {
    const actions: PaletteItem[] = [
      {
        id: "act-new-archive",
        group: "actions",
        label: t("topbar.add_archive"),
        icon: FolderPlus,
        run: add.newArchive,
      },
      {
        id: "act-upload",
        group: "actions",
        label: t("topbar.add_upload"),
        icon: Upload,
        run: add.uploadFiles,
      },
      {
        id: "act-new-reminder",
        group: "actions",
        label: t("topbar.add_reminder"),
        icon: ListTodo,
        run: add.newTask,
      },
    ];
    const archiveItems: PaletteItem[] = orderArchives(
      archives.data ?? [],
      recent,
    ).map((a) => ({
      id: archiveItemId(a.id),
      group: "archives",
      label: a.name,
      icon: FolderArchive,
      chipType: a.type,
      run: () => navigate(archivePath(a.id)),
    }));
    const pages: PaletteItem[] = PALETTE_PAGES.map((p) => ({
      id: pageItemId(p.key),
      group: "pages",
      label: t(`nav.${p.key}`),
      icon: FileText,
      run: () => navigate(p.path),
    }));
    const searchItem = (query: string): PaletteItem => ({
      id: SEARCH_ITEM_ID,
      group: "search",
      label: t("palette.search_for", { query }),
      icon: Search,
      run: () => {
        searchStore.getState().setQuery(query);
        navigate("/search");
      },
    });
    return { sources: { actions, archives: archiveItems, pages }, searchItem };
  }, [t, add, recent, archives.data, navigate]);
}

export function CommandPalette({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  // An item that opens a page leaves the focus to that page's heading.
  const opensPage = useRef(false);
  const { sources, searchItem } = usePaletteSources();
  const items = useMemo(
    () => paletteResults(query, sources, searchItem),
    [query, sources, searchItem],
  );

  useEffect(() => setSelected(0), [query]);
  useEffect(() => {
    list.current
      ?.querySelector(`[data-index="${selected}"]`)
      ?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  const run = (item: PaletteItem | undefined) => {
    if (!item) return;
    opensPage.current = item.group !== "actions";
    onClose();
    item.run();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setSelected((i) =>
        moveSelection(i, event.key === "ArrowDown" ? 1 : -1, items.length),
      );
    } else if (event.key === "Enter") {
      event.preventDefault();
      run(items[selected]);
    }
  };

  return (
    <Modal
      open
      onClose={onClose}
      placement="top"
      label={t("palette.placeholder")}
      returnFocus={() => !opensPage.current}
      className="max-w-xl"
    >
      <div className="flex items-center gap-2.5 border-b border-border px-4">
        <Search className="h-4 w-4 shrink-0 text-muted-foreground" />
        <input
          data-autofocus
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder={t("palette.placeholder")}
          aria-label={t("palette.placeholder")}
          role="combobox"
          aria-expanded="true"
          aria-controls="palette-list"
          aria-activedescendant={
            items[selected] ? `palette-${items[selected].id}` : undefined
          }
          className="h-12 w-full bg-transparent text-[15px] placeholder:text-muted-foreground focus:outline-none"
        />
      </div>
      <div
        ref={list}
        id="palette-list"
        role="listbox"
        className="max-h-[22rem] overflow-y-auto p-1.5"
      >
        {items.length === 0 && (
          <p className="px-3 py-8 text-center text-sm text-muted-foreground">
            {t("palette.no_results")}
          </p>
        )}
        {items.map((item, index) => {
          const Icon = item.icon;
          return (
            <div key={item.id}>
              {startsGroup(items, index) && (
                <div className="px-2.5 pb-1 pt-2 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground">
                  {t(GROUP_LABEL[item.group])}
                </div>
              )}
              <div
                id={`palette-${item.id}`}
                data-index={index}
                data-item={item.id}
                role="option"
                aria-selected={index === selected}
                onMouseMove={() => index !== selected && setSelected(index)}
                onClick={() => run(item)}
                className={cn(
                  "flex cursor-pointer items-center gap-2.5 rounded-md px-2.5 py-2 text-sm",
                  index === selected
                    ? "bg-accent text-accent-foreground"
                    : "text-foreground",
                )}
              >
                <Icon className="h-4 w-4 shrink-0 text-muted-foreground" />
                <span className="min-w-0 flex-1 truncate">{item.label}</span>
                {item.chipType && <ArchiveTypeChip type={item.chipType} />}
              </div>
            </div>
          );
        })}
      </div>
      <div className="flex items-center gap-4 border-t border-border bg-muted/40 px-4 py-2 text-[11px] text-muted-foreground">
        <span className="flex items-center gap-1.5">
          <Kbd>↑</Kbd>
          <Kbd>↓</Kbd>
          {t("palette.hint_navigate")}
        </span>
        <span className="flex items-center gap-1.5">
          <Kbd>
            <CornerDownLeft className="h-3 w-3" />
          </Kbd>
          {t("palette.hint_open")}
        </span>
      </div>
    </Modal>
  );
}
