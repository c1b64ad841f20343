import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Save, Search, SlidersHorizontal, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { Button } from "../../components/ui/Button";
import { ShowMore, useWindowedCount } from "../../components/WindowedList";
import { Input } from "../../components/ui/Input";
import type { MergedHit } from "../../core/ai/retrieval";
import { sharedChanges } from "../../core/app/changes";
import { recordPerfSample } from "../../core/app/perf";
import { queryKeys, sharedQueries } from "../../core/app/queries";
import { archivePath, type NavigationState } from "../../core/app/routes";
import { documentsApi, searchApi } from "../../core/bridge/api";
import type { SavedView } from "../../core/bridge/types";
import { hybridSearch } from "../../core/processing/engine";
import { appStore } from "../../core/stores/appStore";
import { FilterChips, FilterPanel } from "./FilterPanel";
import {
  readSearchViewConfig,
  SEARCH_VIEW_PAGE,
  searchViewConfig,
} from "./savedViewConfig";
import { SavedViewChips } from "./SavedViewChips";
import {
  activeFilterGroups,
  filterHits,
  type SearchFilter,
} from "./searchFilter";
import { SearchPreview, type Preview } from "./SearchPreview";
import { canFetchMore, hitCount, mayHoldMore, type HitCount } from "./hitCount";
import { HITS_PAGE, SearchResults } from "./SearchResults";
import { createSearchRunner, timerLater, type SearchState } from "./searchRun";
import { useEmbeddingModel } from "./useEmbeddingModel";
import { useSearchInAddress } from "./useSearchInAddress";
import { WordSpace } from "../../components/ui/WordSpace";

// Marks the end of the wait before a search is sent, for the benchmarks.
export const SEARCH_SENT_MARK = "kestrova:search-sent";

function useSearchRuns(
  query: string,
  filter: SearchFilter,
  bgeInstalled: boolean,
  pages: number,
): SearchState {
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const sidecarPort = useStore(appStore, (s) => s.sidecarPort);
  const [state, setState] = useState<SearchState>({
    hits: [],
    searching: false,
    query: "",
    limit: 0,
  });
  const [runner] = useState(() =>
    createSearchRunner(
      {
        later: timerLater,
        search: (options) =>
          hybridSearch({
            ...options,
            onKeywordTime: (ms) => recordPerfSample("exactSearch", ms),
          }),
        onSent: () => performance.mark(SEARCH_SENT_MARK),
      },
      setState,
    ),
  );
  useEffect(() => () => runner.stop(), [runner]);
  useEffect(() => {
    runner.start({
      query,
      filter,
      storageRoot,
      sidecarPort,
      bgeInstalled,
      pages,
    });
  }, [runner, query, filter, storageRoot, sidecarPort, bgeInstalled, pages]);
  return state;
}

// What the page says of its hits; the whole count is asked for only when the
// page holds as many hits as it asked for.
function useHitCount(
  result: SearchState,
  shown: number,
  filter: SearchFilter,
): HitCount {
  const inputs = {
    shown,
    limit: result.limit,
    filterActive: activeFilterGroups(filter) > 0,
  };
  const total = useQuery({
    queryKey: queryKeys.keywordTotal(result.query),
    queryFn: () => searchApi.total(result.query),
    enabled: result.query !== "" && mayHoldMore(inputs),
  });
  return hitCount({ ...inputs, total: total.data });
}

function useSavedViews() {
  const client = useQueryClient();
  const views = useQuery(sharedQueries.savedViews(SEARCH_VIEW_PAGE));
  const changes = useMemo(() => sharedChanges(client), [client]);
  return { views, changes };
}

export function SearchPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const { query, setQuery, filter, setFilter } = useSearchInAddress();
  const [panelOpen, setPanelOpen] = useState(false);
  const [saveMode, setSaveMode] = useState(false);
  const [viewName, setViewName] = useState("");
  const [savingView, setSavingView] = useState(false);
  const [preview, setPreview] = useState<Preview | null>(null);
  const wanted = useRef<string | null>(null);
  const box = useRef<HTMLInputElement>(null);
  const bgeInstalled = useEmbeddingModel();
  const searchKey = `${query.trim()}:${JSON.stringify(filter)}`;
  const fetched = useWindowedCount({ initial: 1, resetKey: searchKey });
  const result = useSearchRuns(query, filter, bgeInstalled, fetched.count);
  const { views, changes } = useSavedViews();

  useEffect(() => box.current?.focus(), []);

  const groups = activeFilterGroups(filter);
  const shown = useMemo(
    () => filterHits(result.hits, filter, Date.now()),
    [result.hits, filter],
  );
  const windowed = useWindowedCount({
    initial: HITS_PAGE,
    resetKey: searchKey,
  });
  // A filtered list is shown a window at a time; a plain one holds the pages
  // fetched so far.
  const visible = groups > 0 ? shown.slice(0, windowed.count) : shown;
  const count = useHitCount(result, shown.length, filter);

  const openArchive = (archiveId: string, state?: NavigationState) =>
    navigate(archivePath(archiveId), { state });

  const openHit = (hit: MergedHit) => {
    if (hit.type === "archive" || !hit.documentId) {
      openArchive(hit.archiveId);
      return;
    }
    const { documentId, archiveId } = hit;
    wanted.current = documentId;
    setPreview({ state: "loading", documentId, archiveId });
    documentsApi.get(documentId).then(
      (doc) => {
        if (wanted.current !== documentId) return;
        setPreview({ state: "shown", documentId, archiveId, doc });
      },
      () => {
        if (wanted.current !== documentId) return;
        openArchive(archiveId, { expandedDocId: documentId });
      },
    );
  };

  const closePreview = () => {
    wanted.current = null;
    setPreview(null);
  };

  const saveView = async () => {
    const name = viewName.trim();
    if (name === "") return;
    setSavingView(true);
    try {
      await changes.createSavedView({
        name,
        page: SEARCH_VIEW_PAGE,
        config: searchViewConfig(query, filter),
      });
      setViewName("");
      setSaveMode(false);
    } catch {
      // The save mode stays open with the name for another try.
    } finally {
      setSavingView(false);
    }
  };

  const loadView = (view: SavedView) => {
    const config = readSearchViewConfig(view.config);
    if (!config) return;
    setQuery(config.query);
    setFilter(config.filter);
    setSaveMode(false);
    box.current?.focus();
  };

  const canSave = !saveMode && (query.trim() !== "" || groups > 0);

  return (
    <div
      className="mx-auto flex max-w-7xl flex-col gap-3"
      data-testid="search-page"
    >
      <h1 className="text-2xl font-semibold tracking-tight">
        {t("nav.search")}
      </h1>
      <SavedViewChips
        views={views.data ?? []}
        failed={views.isError}
        onRetry={() => void views.refetch()}
        onLoad={loadView}
        onRemove={(view) =>
          void changes
            .deleteSavedView(view.id, SEARCH_VIEW_PAGE)
            .catch(() => undefined)
        }
      />
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-[16rem] flex-1">
          <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <Input
            ref={box}
            type="search"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t("search.placeholder")}
            aria-label={t("search.placeholder")}
            className="h-10 pl-9 pr-9 text-base [&::-webkit-search-cancel-button]:hidden"
          />
          {query !== "" && (
            <button
              type="button"
              aria-label={t("search.clear")}
              title={t("search.clear")}
              onClick={() => {
                setQuery("");
                box.current?.focus();
              }}
              className="absolute right-2 top-1/2 -translate-y-1/2 rounded p-1 text-muted-foreground hover:bg-secondary hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            >
              <X className="h-4 w-4" />
            </button>
          )}
        </div>
        <Button
          variant={panelOpen ? "primary" : "secondary"}
          size="md"
          aria-expanded={panelOpen}
          onClick={() => setPanelOpen((open) => !open)}
        >
          <SlidersHorizontal className="h-4 w-4" />
          {t("search.filters")}
          {groups > 0 && (
            <span
              className={
                panelOpen
                  ? "ml-0.5 rounded-full bg-primary-foreground/20 px-1.5 text-xs tabular-nums"
                  : "ml-0.5 rounded-full bg-primary px-1.5 text-xs tabular-nums text-primary-foreground"
              }
            >
              <WordSpace />
              {groups}
            </span>
          )}
        </Button>
        {canSave && (
          <Button
            variant="secondary"
            size="md"
            title={t("search.save_title")}
            onClick={() => setSaveMode(true)}
          >
            <Save className="h-4 w-4" />
            {t("search.save")}
          </Button>
        )}
      </div>
      {saveMode && (
        <div className="flex flex-wrap items-center gap-2">
          <Input
            autoFocus
            value={viewName}
            onChange={(e) => setViewName(e.target.value)}
            placeholder={t("search.save_placeholder")}
            aria-label={t("search.save_placeholder")}
            className="max-w-xs"
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void saveView();
              } else if (e.key === "Escape") {
                e.preventDefault();
                setSaveMode(false);
                box.current?.focus();
              }
            }}
          />
          <Button
            disabled={viewName.trim() === ""}
            loading={savingView}
            onClick={() => void saveView()}
          >
            {t("search.save")}
          </Button>
          <Button variant="ghost" onClick={() => setSaveMode(false)}>
            {t("common.cancel")}
          </Button>
        </div>
      )}
      <FilterChips filter={filter} onChange={setFilter} />
      {panelOpen && (
        <FilterPanel filter={filter} onChange={setFilter} active={groups > 0} />
      )}
      <div
        className={
          preview
            ? "grid gap-4 lg:grid-cols-[minmax(0,2fr)_minmax(0,3fr)] xl:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]"
            : "flex flex-col"
        }
      >
        <SearchResults
          query={query.trim()}
          searching={
            (result.searching && result.hits.length === 0) ||
            result.query !== query.trim()
          }
          hits={shown}
          visible={visible}
          count={count}
          more={
            canFetchMore(count) ? (
              <div className="mt-3 flex justify-center">
                <Button
                  variant="secondary"
                  size="sm"
                  loading={result.searching}
                  onClick={fetched.showMore}
                >
                  {t("common.show_more")}
                </Button>
              </div>
            ) : (
              <ShowMore
                visible={visible.length}
                total={shown.length}
                onShowMore={windowed.showMore}
              />
            )
          }
          filterActive={groups > 0}
          onClearFilters={() => setFilter({})}
          selectedId={preview?.documentId ?? null}
          onOpen={openHit}
        />
        {preview && (
          <div className="min-w-0 lg:sticky lg:top-0 lg:self-start">
            <SearchPreview
              preview={preview}
              storageRoot={storageRoot}
              onClose={closePreview}
              onOpenInArchive={() =>
                openArchive(preview.archiveId, {
                  expandedDocId: preview.documentId,
                })
              }
            />
          </div>
        )}
      </div>
    </div>
  );
}
