import {
  useInfiniteQuery,
  useQuery,
  useQueryClient,
} from "@tanstack/react-query";
import { FolderPlus, LayoutGrid, List, SearchX } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { Button } from "../../components/ui/Button";
import { cn } from "../../components/ui/cn";
import { EmptyState } from "../../components/ui/EmptyState";
import { Input, Select } from "../../components/ui/Input";
import { QueryError } from "../../components/ui/QueryError";
import { Skeleton } from "../../components/ui/Skeleton";
import { sharedChanges } from "../../core/app/changes";
import { rowsOfPages, sharedQueries } from "../../core/app/queries";
import { archivePath, type NavigationState } from "../../core/app/routes";
import {
  pageStorage,
  readStorage,
  STORAGE_KEYS,
  writeStorage,
} from "../../core/app/storageKeys";
import { errorMessage } from "../../core/bridge/errors";
import { naOverrideMap } from "../../core/library/missingDocs";
import { builtInTemplates } from "../../core/library/templates";
import { announce } from "../../core/stores/announcerStore";
import { pushToast } from "../../core/stores/toastStore";
import { ArchiveCards } from "./ArchiveCards";
import { ArchiveTable } from "./ArchiveTable";
import {
  allTags,
  archiveRows,
  DEFAULT_SORT,
  filterRows,
  isFiltered,
  NO_FILTERS,
  nextSort,
  showsFirstPages,
  sortRows,
  STATUS_FILTERS,
  TYPE_FILTERS,
  viewConfigText,
  type ArchiveRow,
  type ListFilters,
  type Sort,
  type ViewConfig,
} from "./archiveList";
import { NewArchiveForm } from "./NewArchiveForm";
import { ViewsMenu } from "./ViewsMenu";

type ViewMode = "table" | "card";
const PAGE = "archives";

function storedViewMode(): ViewMode {
  return readStorage(pageStorage(), STORAGE_KEYS.archivesView) === "card"
    ? "card"
    : "table";
}

function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
  text,
  name,
}: {
  label: string;
  options: readonly T[];
  value: T;
  onChange: (v: T) => void;
  text: (v: T) => string;
  // The option's name where its text alone is the same in another group.
  name?: (v: T) => string | undefined;
}) {
  return (
    <div
      role="group"
      aria-label={label}
      className="flex rounded-md border border-border bg-card p-0.5"
    >
      {options.map((option) => (
        <button
          key={option}
          type="button"
          aria-pressed={value === option}
          aria-label={name?.(option)}
          onClick={() => onChange(option)}
          className={cn(
            "rounded-sm px-2.5 py-1 text-xs font-medium focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
            value === option
              ? "bg-secondary text-foreground"
              : "text-muted-foreground hover:text-foreground",
          )}
        >
          {text(option)}
        </button>
      ))}
    </div>
  );
}

export function ArchivesPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const client = useQueryClient();
  const changes = useMemo(() => sharedChanges(client), [client]);
  const summaries = useInfiniteQuery(sharedQueries.archiveSummaries());
  const { hasNextPage, isFetchingNextPage, isError, fetchNextPage } = summaries;
  // The first page is shown at once; the rest is read one page after another.
  useEffect(() => {
    if (hasNextPage && !isFetchingNextPage && !isError) void fetchNextPage();
  }, [hasNextPage, isFetchingNextPage, isError, fetchNextPage]);
  const whole = summaries.isSuccess && !hasNextPage;
  const reading = summaries.isSuccess && hasNextPage;
  const templates = useQuery(sharedQueries.templates());
  const overrides = useQuery(sharedQueries.allRequiredDocOverrides());
  const views = useQuery(sharedQueries.savedViews(PAGE));

  const [filters, setFilters] = useState<ListFilters>(NO_FILTERS);
  const [sort, setSort] = useState<Sort>(DEFAULT_SORT);
  const [mode, setMode] = useState<ViewMode>(storedViewMode);
  const [formOpen, setFormOpen] = useState(false);

  // The top bar, the palette and the workbench ask for the form on arrival.
  useEffect(() => {
    if ((location.state as NavigationState | null)?.openForm) {
      setFormOpen(true);
      navigate(location.pathname, { replace: true, state: null });
    }
  }, [location.state, location.pathname, navigate]);

  const rows = useMemo(
    () =>
      archiveRows(
        rowsOfPages(summaries.data?.pages),
        templates.data ?? builtInTemplates,
        naOverrideMap(overrides.data ?? []),
      ),
    [summaries.data, templates.data, overrides.data],
  );
  // Offered once every archive is read: the first pages alone lack some.
  const tags = useMemo(() => (whole ? allTags(rows) : []), [whole, rows]);
  // Sorted once per list or order; a keystroke in the filter only filters,
  // which keeps the order.
  const sorted = useMemo(() => sortRows(rows, sort), [rows, sort]);
  const shown = useMemo(() => filterRows(sorted, filters), [sorted, filters]);
  const filtered = isFiltered(filters);
  const showable = whole || showsFirstPages(filters, sort);
  const settled = whole && !templates.isPending && !overrides.isPending;

  const set = (part: Partial<ListFilters>) =>
    setFilters((f) => ({ ...f, ...part }));
  const chooseMode = (next: ViewMode) => {
    setMode(next);
    writeStorage(pageStorage(), STORAGE_KEYS.archivesView, next);
  };
  const applyView = (config: ViewConfig) => {
    setFilters({
      q: config.q,
      type: config.type,
      status: config.status,
      tag: config.tag,
    });
    if (config.sort) setSort(config.sort);
  };
  // Kept the same between renders, so the memoised rows stay as they are.
  const togglePin = useCallback(
    (row: ArchiveRow) =>
      changes.setArchivePinned(row.id, !row.pinnedAt).catch((error) =>
        pushToast({
          message: t("archives.pin_failed", { error: errorMessage(error) }),
          variant: "error",
        }),
      ),
    [changes, t],
  );
  const viewFailed = (error: unknown) =>
    pushToast({
      message: t("archives.view_failed", { error: errorMessage(error) }),
      variant: "error",
    });

  return (
    <div
      className="mx-auto max-w-7xl"
      data-testid="archives-page"
      data-loaded={settled ? "true" : undefined}
    >
      <div className="mb-4 flex items-center justify-between gap-4">
        <h1 className="text-2xl font-semibold tracking-tight">
          {t("archives.title")}
        </h1>
        <Button onClick={() => setFormOpen(true)}>
          <FolderPlus className="h-4 w-4" />
          {t("archives.new")}
        </Button>
      </div>

      <div className="mb-4 flex flex-wrap items-center gap-2">
        <Input
          className="!w-56"
          type="search"
          aria-label={t("archives.filter_placeholder")}
          placeholder={t("archives.filter_placeholder")}
          value={filters.q}
          onChange={(event) => set({ q: event.target.value })}
        />
        <Segmented
          label={t("archives.type_filter")}
          options={TYPE_FILTERS}
          value={filters.type}
          onChange={(type) => set({ type })}
          text={(v) => (v === "all" ? t("common.all") : t(`archive.type.${v}`))}
          name={(v) => (v === "all" ? t("archives.all_types") : undefined)}
        />
        <Segmented
          label={t("archives.status_filter")}
          options={STATUS_FILTERS}
          value={filters.status}
          onChange={(status) => set({ status })}
          text={(v) =>
            v === "all" ? t("common.all") : t(`archives.status_${v}`)
          }
          name={(v) => (v === "all" ? t("archives.all_statuses") : undefined)}
        />
        {tags.length > 0 && (
          <Select
            className="h-8 w-40"
            aria-label={t("archives.all_tags")}
            value={filters.tag ?? ""}
            onChange={(event) => set({ tag: event.target.value || null })}
          >
            <option value="">{t("archives.all_tags")}</option>
            {tags.map((tag) => (
              <option key={tag} value={tag}>
                {tag}
              </option>
            ))}
          </Select>
        )}
        <div className="ml-auto flex items-center gap-2">
          <ViewsMenu
            views={views.data ?? []}
            onApply={applyView}
            onSave={(name) =>
              changes
                .createSavedView({
                  name,
                  page: PAGE,
                  config: viewConfigText(filters, sort),
                })
                .then(
                  () => undefined,
                  (error) => {
                    viewFailed(error);
                    throw error;
                  },
                )
            }
            onDelete={(view) =>
              void changes.deleteSavedView(view.id, PAGE).catch(viewFailed)
            }
          />
          <div className="flex rounded-md border border-border bg-card p-0.5">
            {(
              [
                ["table", List, "archives.table_view"],
                ["card", LayoutGrid, "archives.card_view"],
              ] as const
            ).map(([value, Icon, label]) => (
              <button
                key={value}
                type="button"
                aria-label={t(label)}
                title={t(label)}
                aria-pressed={mode === value}
                onClick={() => chooseMode(value)}
                className={cn(
                  "flex h-7 w-7 items-center justify-center rounded-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
                  mode === value
                    ? "bg-secondary text-foreground"
                    : "text-muted-foreground",
                )}
              >
                <Icon className="h-4 w-4" />
              </button>
            ))}
          </div>
        </div>
      </div>

      {summaries.isError ? (
        <QueryError
          message="archives.load_failed"
          error={summaries.error}
          onRetry={() => void summaries.refetch()}
        />
      ) : summaries.isPending || !showable ? (
        <div className="space-y-2" aria-busy="true">
          {Array.from({ length: 8 }, (_, i) => (
            <Skeleton key={i} className="h-10 w-full" />
          ))}
        </div>
      ) : rows.length === 0 ? (
        <EmptyState
          className="bg-card"
          icon={FolderPlus}
          title={t("archives.empty_title")}
          description={t("archives.empty_desc")}
          actions={
            <Button onClick={() => setFormOpen(true)}>
              {t("archives.new")}
            </Button>
          }
        />
      ) : shown.length === 0 ? (
        <EmptyState
          className="bg-card"
          icon={SearchX}
          title={t("archives.no_match_title")}
          description={t("archives.no_match_desc")}
          actions={
            <Button
              variant="secondary"
              disabled={!filtered}
              onClick={() => setFilters(NO_FILTERS)}
            >
              {t("common.clear_filters")}
            </Button>
          }
        />
      ) : mode === "table" ? (
        <ArchiveTable
          rows={shown}
          whole={whole}
          sort={sort}
          onSort={(col) => setSort(nextSort(sort, col))}
          onTogglePin={togglePin}
        />
      ) : (
        <ArchiveCards rows={shown} onTogglePin={togglePin} />
      )}
      {showable && reading && (
        <p
          className="py-3 text-center text-sm text-muted-foreground"
          role="status"
        >
          {t("common.loading")}
        </p>
      )}
      <div
        hidden
        data-testid="archives-shown"
        data-count={whole ? shown.length : undefined}
        data-filter={filters.q}
      />

      <NewArchiveForm
        open={formOpen}
        onClose={() => setFormOpen(false)}
        create={changes.createArchive}
        onCreated={(archive) => {
          setFormOpen(false);
          announce(t("archives.created", { name: archive.name }));
          navigate(archivePath(archive.id));
        }}
      />
    </div>
  );
}
