import { useQuery } from "@tanstack/react-query";
import { CalendarRange, FileBarChart, History, Network } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { ActivityRow } from "../../components/ActivityRow";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { FilterChip } from "../../components/ui/FilterChip";
import { ACTIVITY_LIMIT, sharedQueries } from "../../core/app/queries";
import { ROUTES } from "../../core/app/routes";

// The feed's filters: a chip's key and the kind it asks for (none for all).
const FILTERS = [
  ["all", undefined],
  ["file_added", "file_added"],
  ["file_deleted", "file_deleted"],
  ["field_changed", "field_changed"],
  ["conflict_resolved", "conflict_resolved"],
  ["task_completed", "task_completed"],
  ["export", "export"],
] as const;

const CARDS = [
  { to: ROUTES.reports, key: "reports", icon: FileBarChart },
  { to: ROUTES.timeline, key: "timeline", icon: CalendarRange },
  { to: ROUTES.graph, key: "graph", icon: Network },
] as const;

// Ways into the library-wide views, and everything that changed lately.
export function InsightsPage() {
  const { t } = useTranslation();
  return (
    <div className="mx-auto max-w-4xl pb-10">
      <h1 className="text-2xl font-semibold tracking-tight">
        {t("nav.insights")}
      </h1>
      <p className="mt-1 text-sm text-muted-foreground">
        {t("insights.subtitle")}
      </p>
      <div className="mt-5 grid gap-3 sm:grid-cols-3">
        {CARDS.map(({ to, key, icon: Icon }) => (
          <Link
            key={key}
            to={to}
            className="group rounded-lg border border-border bg-card p-4 shadow-card transition-colors hover:bg-secondary/50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
          >
            <Icon className="h-5 w-5 text-primary" />
            <p className="mt-2 text-sm font-semibold">{t(`nav.${key}`)}</p>
            <p className="mt-0.5 text-xs text-muted-foreground">
              {t(`insights.${key}_desc`)}
            </p>
          </Link>
        ))}
      </div>
      <ActivityFeed />
    </div>
  );
}

function ActivityFeed() {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<(typeof FILTERS)[number]>(FILTERS[0]);
  const [limit, setLimit] = useState(ACTIVITY_LIMIT);
  const kind = filter[1];
  // Asking for more keeps the entries shown meanwhile; a new filter does not.
  const feed = useQuery({
    ...sharedQueries.allActivity(kind, limit),
    placeholderData: (previous, previousQuery) =>
      previousQuery?.queryKey[2] === (kind ?? "*") ? previous : undefined,
  });
  const entries = feed.data ?? [];

  return (
    <section
      className="mt-8"
      aria-labelledby="activity-title"
      data-testid="activity-feed"
      data-loaded={feed.isSuccess ? "true" : undefined}
    >
      <h2 id="activity-title" className="text-lg font-semibold">
        {t("activity.global_title")}
      </h2>
      <p className="mt-0.5 text-sm text-muted-foreground">
        {t("activity.global_desc")}
      </p>
      <div
        className="mt-3 flex flex-wrap gap-2"
        role="group"
        aria-label={t("activity.global_title")}
      >
        {FILTERS.map((f) => (
          <FilterChip
            key={f[0]}
            on={f === filter}
            onClick={() => {
              setFilter(f);
              setLimit(ACTIVITY_LIMIT);
            }}
          >
            {t(`activity.filter.${f[0]}`)}
          </FilterChip>
        ))}
      </div>
      <div className="mt-3">
        {feed.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2, 3, 4, 5].map((i) => (
              <Skeleton key={i} className="h-11 w-full" />
            ))}
          </div>
        ) : feed.isError ? (
          <QueryFailure
            error={feed.error}
            onRetry={() => void feed.refetch()}
          />
        ) : entries.length === 0 ? (
          <EmptyState
            icon={History}
            title={t("activity.empty_title")}
            description={t("activity.empty_desc")}
          />
        ) : (
          <div className="rounded-lg border border-border bg-card px-4 shadow-card">
            <ul
              className="divide-y divide-border"
              aria-label={t("activity.global_title")}
            >
              {entries.map((entry) => (
                <li key={entry.id} data-testid="activity-entry">
                  <ActivityRow
                    entry={entry}
                    archive={
                      entry.archiveId
                        ? {
                            id: entry.archiveId,
                            name: entry.archiveName ?? "—",
                          }
                        : undefined
                    }
                  />
                </li>
              ))}
            </ul>
            {entries.length === limit && (
              <div className="border-t border-border py-2 text-center">
                <Button
                  variant="ghost"
                  size="xs"
                  onClick={() => setLimit((n) => n + ACTIVITY_LIMIT)}
                >
                  {t("common.show_more")}
                </Button>
              </div>
            )}
          </div>
        )}
      </div>
    </section>
  );
}
