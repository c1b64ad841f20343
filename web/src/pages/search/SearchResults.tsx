import { Search } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { EmptyState } from "../../components/ui/EmptyState";
import { Button } from "../../components/ui/Button";
import { Spinner } from "../../components/ui/Spinner";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import type { MergedHit } from "../../core/ai/retrieval";
import { dateFormatter } from "../../core/app/format";
import { announce } from "../../core/stores/announcerStore";
import { ARCHIVE_TYPE_NAMES } from "./FilterPanel";
import { HitRow } from "./HitRow";
import { groupHits, type HitGroup } from "./hitGroups";
import type { HitCount } from "./hitCount";

export const HITS_PAGE = 80;

// Every row has a set height, so the list lays out without measuring: a
// group header; a hit of one line, or of one line and two of snippet.
const GROUP_ROW_PX = 40;
const HIT_ROW_PX = 36;
const HIT_WITH_SNIPPET_ROW_PX = 72;

type Row =
  | { kind: "group"; group: HitGroup<MergedHit> }
  | { kind: "hit"; hit: MergedHit; index: number };

function rowsOf(hits: readonly MergedHit[]): Row[] {
  const rows: Row[] = [];
  let index = 0;
  for (const group of groupHits(hits)) {
    rows.push({ kind: "group", group });
    for (const hit of group.hits)
      rows.push({ kind: "hit", hit, index: index++ });
  }
  return rows;
}

const rowSize = (row: Row) =>
  row.kind === "group"
    ? GROUP_ROW_PX
    : row.hit.snippet
      ? HIT_WITH_SNIPPET_ROW_PX
      : HIT_ROW_PX;

const rowKey = (row: Row) =>
  row.kind === "group"
    ? `g:${row.group.archiveId}`
    : `h:${row.index}:${row.hit.documentId ?? row.hit.archiveId}`;

export function useCountWord() {
  const { t } = useTranslation();
  return (count: number) =>
    `${count} ${t(count === 1 ? "search.results_count" : "search.results_count_plural")}`;
}

function useCountText() {
  const { t, i18n } = useTranslation();
  const countWord = useCountWord();
  const number = new Intl.NumberFormat(i18n.language);
  return (count: HitCount) => {
    if (count.kind === "all") return countWord(count.count);
    if (count.kind === "more_than")
      return t("search.results_more_than", {
        visible: number.format(count.shown),
      });
    return t("search.results_some", {
      visible: number.format(count.shown),
      total: number.format(count.total),
    });
  };
}

function GroupHeader({ group }: { group: HitGroup<MergedHit> }) {
  const countWord = useCountWord();
  return (
    <div className="flex h-full items-baseline gap-2 overflow-hidden px-3 pb-1 pt-4 text-xs">
      <span className="font-semibold uppercase tracking-wide text-muted-foreground">
        {ARCHIVE_TYPE_NAMES[group.archiveType] ?? group.archiveType}
      </span>
      <span className="min-w-0 truncate text-sm font-semibold">
        {group.archiveName}
      </span>
      <span className="ml-auto shrink-0 text-muted-foreground">
        {countWord(group.hits.length)}
      </span>
    </div>
  );
}

export interface SearchResultsProps {
  query: string;
  searching: boolean;
  hits: readonly MergedHit[];
  filterActive: boolean;
  onClearFilters: () => void;
  selectedId: string | null;
  onOpen: (hit: MergedHit) => void;
  // The hits shown so far, what is said of their number and the control
  // that shows more.
  visible: readonly MergedHit[];
  count: HitCount;
  more: React.ReactNode;
}

// The result area in exactly one of its states.
export function SearchResults(props: SearchResultsProps) {
  const { t, i18n } = useTranslation();
  const countText = useCountText();
  const { query, searching, hits, filterActive } = props;
  // Made when the page opens: the first formatter of a page takes the engine
  // long enough to delay the first hits.
  const formatDate = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  // What came of a search is said when it comes: the spinner's "Searching…"
  // goes away with nothing else heard.
  const outcome =
    query === "" || searching
      ? null
      : hits.length === 0
        ? t("search.no_results_for", { query })
        : `${countText(props.count)}${filterActive ? ` (${t("search.filtered")})` : ""}`;
  useEffect(() => {
    if (outcome) announce(outcome);
  }, [outcome]);
  if (query === "")
    return <EmptyState icon={Search} title={t("search.start_typing")} />;
  if (searching)
    return (
      <div
        role="status"
        className="flex items-center justify-center gap-2 py-12 text-sm text-muted-foreground"
      >
        <Spinner />
        {t("search.searching")}
      </div>
    );
  if (hits.length === 0)
    return (
      <EmptyState
        icon={Search}
        title={t("search.no_results_for", { query })}
        description={
          filterActive
            ? t("search.remove_filters_hint")
            : t("search.no_results")
        }
        actions={
          filterActive && (
            <Button
              variant="secondary"
              size="sm"
              onClick={props.onClearFilters}
            >
              {t("search.clear_all_filters")}
            </Button>
          )
        }
      />
    );
  const rows = rowsOf(props.visible);
  return (
    <div
      data-testid="search-results"
      data-query={query}
      data-count={hits.length}
    >
      <WindowVirtualList
        items={rows}
        itemSize={rowSize}
        // A few rows past the view: each costs the first paint its layout.
        overscan={4}
        getKey={rowKey}
        label={t("search.results_label")}
        renderItem={(row) =>
          row.kind === "group" ? (
            <GroupHeader group={row.group} />
          ) : (
            <HitRow
              hit={row.hit}
              selected={
                row.hit.documentId !== null &&
                row.hit.documentId === props.selectedId
              }
              onOpen={props.onOpen}
              formatDate={formatDate}
            />
          )
        }
      />
      <p
        className="mt-4 px-3 text-xs text-muted-foreground"
        data-testid="search-total"
      >
        {outcome}
      </p>
      {props.more}
    </div>
  );
}
