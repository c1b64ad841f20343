import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { CalendarRange, FilterX } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { WindowVirtualList } from "../../components/WindowVirtualList";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Input, Select } from "../../components/ui/Input";
import { Skeleton } from "../../components/ui/Skeleton";
import { cn } from "../../components/ui/cn";
import { FilterChip } from "../../components/ui/FilterChip";
import { archiveTypeDot, docTypeChip } from "../../components/ui/typeColors";
import { dateFormatter } from "../../core/app/format";
import { rowsOfPages, sharedQueries } from "../../core/app/queries";
import {
  archiveDocumentPath,
  type NavigationState,
} from "../../core/app/routes";
import type { Archive } from "../../core/bridge/types";
import {
  ARCHIVE_TYPES,
  DATE_BASES,
  docTypesHeld,
  filterTimeline,
  isFiltered,
  monthLabeller,
  NO_DATE,
  NO_FILTER,
  timelineDate,
  timelineRows,
  type TimelineDoc,
  type TimelineFilter,
  type TimelineRow,
} from "./timelineView";
import { WordSpace } from "../../components/ui/WordSpace";

const ARCHIVE_TYPE_NAMES: Record<string, string> = {
  person: "Person",
  company: "Company",
  case: "Case",
  custom: "Custom",
};
const ROW_HEIGHT = 76;

// A document type by the name the page has for it, else its key.
function useDocTypeName(): (type: string) => string {
  const { t } = useTranslation();
  return (type) => t(`document.type.${type}`, { defaultValue: type });
}

// Every current document by month of its upload, document or expiry date.
export function TimelinePage() {
  const { t, i18n } = useTranslation();
  const labels = useMemo(
    () => ({
      day: dateFormatter(i18n.language),
      month: monthLabeller(i18n.language),
    }),
    [i18n.language],
  );
  const documents = useInfiniteQuery(sharedQueries.briefDocuments());
  const { hasNextPage, isFetchingNextPage, isError, fetchNextPage } = documents;
  // The first page is shown at once; the rest is read one page after another.
  useEffect(() => {
    if (hasNextPage && !isFetchingNextPage && !isError) void fetchNextPage();
  }, [hasNextPage, isFetchingNextPage, isError, fetchNextPage]);
  const docs = useMemo(
    () => rowsOfPages(documents.data?.pages),
    [documents.data],
  );
  const archives = useQuery(sharedQueries.archives());
  const [filter, setFilter] = useState<TimelineFilter>(NO_FILTER);
  const set = (change: Partial<TimelineFilter>) =>
    setFilter((f) => ({ ...f, ...change }));

  const archiveById = useMemo(
    () => new Map((archives.data ?? []).map((a) => [a.id, a])),
    [archives.data],
  );
  const rows = useMemo(
    () => timelineRows(filterTimeline(docs, archiveById, filter), filter.basis),
    [docs, archiveById, filter],
  );
  const docTypeName = useDocTypeName();
  const docTypes = docTypesHeld(docs, filter.docType, docTypeName);
  const failed = [documents, archives].find((q) => q.isError);
  const clear = () => setFilter((f) => ({ ...NO_FILTER, basis: f.basis }));

  return (
    <div
      className="mx-auto max-w-4xl pb-10"
      data-testid="timeline-page"
      data-loaded={
        documents.isSuccess && !hasNextPage && archives.isSuccess
          ? "true"
          : undefined
      }
    >
      <h1 className="text-2xl font-semibold tracking-tight">
        {t("nav.timeline")}
      </h1>
      <FilterCard
        filter={filter}
        set={set}
        onClear={clear}
        docTypes={docTypes}
      />
      <div className="mt-5">
        {failed ? (
          <QueryFailure
            error={failed.error}
            onRetry={() => {
              void documents.refetch();
              void archives.refetch();
            }}
          />
        ) : documents.isPending || archives.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2, 3, 4].map((i) => (
              <Skeleton key={i} className="h-[68px] w-full" />
            ))}
          </div>
        ) : docs.length === 0 ? (
          <EmptyState
            icon={CalendarRange}
            title={t("timeline.no_documents_title")}
            description={t("timeline.no_documents_desc")}
          />
        ) : rows.length === 0 && !hasNextPage ? (
          <EmptyState
            icon={FilterX}
            title={t("timeline.no_results_title")}
            actions={
              <Button variant="secondary" onClick={clear}>
                {t("search.clear_all_filters")}
              </Button>
            }
          />
        ) : (
          <>
            <WindowVirtualList
              items={rows}
              estimateSize={ROW_HEIGHT}
              overscan={8}
              getKey={(row) => row.key}
              label={t("nav.timeline")}
              renderItem={(row) => (
                <TimelineRowView
                  row={row}
                  basis={filter.basis}
                  archiveById={archiveById}
                  labels={labels}
                />
              )}
            />
            {hasNextPage && (
              <p
                className="py-3 text-center text-sm text-muted-foreground"
                role="status"
              >
                {t("common.loading")}
              </p>
            )}
          </>
        )}
      </div>
    </div>
  );
}

function FilterCard({
  filter,
  set,
  onClear,
  docTypes,
}: {
  filter: TimelineFilter;
  set: (change: Partial<TimelineFilter>) => void;
  onClear: () => void;
  docTypes: readonly string[];
}) {
  const { t } = useTranslation();
  const docTypeName = useDocTypeName();
  const toggleType = (type: string) => {
    const next = new Set(filter.archiveTypes);
    if (next.has(type)) next.delete(type);
    else next.add(type);
    set({ archiveTypes: next });
  };
  return (
    <section
      aria-label={t("search.filters")}
      className="mt-5 space-y-3 rounded-lg border border-border bg-card p-4 shadow-card"
    >
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-semibold">{t("search.filters")}</h2>
        {isFiltered(filter) && (
          <Button variant="ghost" size="xs" onClick={onClear}>
            {t("search.clear_all_filters")}
          </Button>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {ARCHIVE_TYPES.map((type) => (
          <FilterChip
            key={type}
            on={filter.archiveTypes.has(type)}
            onClick={() => toggleType(type)}
          >
            <span
              className={cn("h-2 w-2 rounded-full", archiveTypeDot(type))}
            />
            {ARCHIVE_TYPE_NAMES[type]}
          </FilterChip>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <div
          className="flex items-center gap-1.5"
          role="group"
          aria-label={t("timeline.date_basis")}
        >
          <span className="text-sm text-muted-foreground">
            {t("timeline.date_basis")}
          </span>
          {DATE_BASES.map((basis) => (
            <FilterChip
              key={basis}
              on={filter.basis === basis}
              onClick={() => set({ basis })}
            >
              {t(`timeline.basis_${basis}`)}
            </FilterChip>
          ))}
        </div>
        <div className="w-52">
          <Select
            aria-label={t("timeline.all_doc_types")}
            className="h-8"
            value={filter.docType ?? ""}
            onChange={(e) => set({ docType: e.target.value || null })}
          >
            <option value="">{t("timeline.all_doc_types")}</option>
            {docTypes.map((key) => (
              <option key={key} value={key}>
                {docTypeName(key)}
              </option>
            ))}
          </Select>
        </div>
        <div className="flex items-center gap-1.5">
          <Input
            type="date"
            aria-label={t("common.from")}
            className="h-8 w-40"
            value={filter.from}
            onChange={(e) => set({ from: e.target.value })}
          />
          <span className="text-muted-foreground">–</span>
          <Input
            type="date"
            aria-label={t("common.to")}
            className="h-8 w-40"
            value={filter.to}
            onChange={(e) => set({ to: e.target.value })}
          />
        </div>
      </div>
    </section>
  );
}

// The formatters every row shares, made once per language.
interface RowLabels {
  day: (text: string) => string;
  month: (month: string) => string;
}

function TimelineRowView({
  row,
  basis,
  archiveById,
  labels,
}: {
  row: TimelineRow<TimelineDoc>;
  basis: TimelineFilter["basis"];
  archiveById: ReadonlyMap<string, Archive>;
  labels: RowLabels;
}) {
  const { t } = useTranslation();
  const docTypeName = useDocTypeName();
  const navigate = useNavigate();
  if (row.kind === "header")
    return (
      <h2
        className="flex items-baseline gap-2 pb-2 pt-4 text-sm font-semibold"
        data-testid="timeline-month"
      >
        <span>
          {row.month === NO_DATE
            ? t("timeline.no_date_group")
            : labels.month(row.month)}
        </span>
        <span className="text-xs font-normal text-muted-foreground">
          {row.count}
        </span>
      </h2>
    );
  const { doc } = row;
  const archiveId = doc.archiveIds[0];
  const archive = archiveId ? archiveById.get(archiveId) : undefined;
  const date = timelineDate(doc, basis);
  const open = () => {
    if (!archiveId) return;
    const state: NavigationState = { expandedDocId: doc.id };
    navigate(archiveDocumentPath(archiveId, doc.id), { state });
  };
  return (
    <div className="pb-2">
      <button
        type="button"
        onClick={open}
        data-testid="timeline-entry"
        className="flex w-full items-start gap-3 rounded-lg border border-border bg-card px-4 py-2.5 text-left shadow-card transition-colors hover:bg-secondary/50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
      >
        <span
          className={cn(
            "mt-1.5 h-2.5 w-2.5 shrink-0 rounded-full",
            archiveTypeDot(archive?.type ?? "custom"),
          )}
        />
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-2 text-xs text-muted-foreground">
            <span className="truncate">{archive?.name ?? "—"}</span>
            {doc.documentType && (
              <span
                className={cn(
                  "rounded-sm px-1.5 py-0.5 text-[11px] font-medium leading-none",
                  docTypeChip(doc.documentType),
                )}
              >
                <WordSpace />
                {docTypeName(doc.documentType)}
              </span>
            )}
            <span className="ml-auto shrink-0 tabular-nums">
              <WordSpace />
              {date ? labels.day(date) : "—"}
            </span>
          </span>
          <span className="block truncate text-sm font-medium">
            {doc.filename}
          </span>
          {doc.summary && (
            <span className="line-clamp-2 text-xs text-muted-foreground">
              {doc.summary}
            </span>
          )}
        </span>
      </button>
    </div>
  );
}
