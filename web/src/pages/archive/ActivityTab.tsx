import { useQuery } from "@tanstack/react-query";
import { History } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ActivityRow } from "../../components/ActivityRow";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { ACTIVITY_LIMIT, sharedQueries } from "../../core/app/queries";

// The archive's history, newest first, 50 more entries at a time.
export function ActivityTab({ archiveId }: { archiveId: string }) {
  const { t } = useTranslation();
  const [limit, setLimit] = useState(ACTIVITY_LIMIT);
  const activity = useQuery({
    ...sharedQueries.activity(archiveId, limit),
    placeholderData: (previous) => previous,
  });
  if (activity.isPending)
    return (
      <div className="space-y-2" aria-busy="true">
        {[0, 1, 2, 3, 4].map((i) => (
          <Skeleton key={i} className="h-10 w-full" />
        ))}
      </div>
    );
  if (activity.isError)
    return (
      <QueryFailure
        error={activity.error}
        onRetry={() => void activity.refetch()}
      />
    );
  if (activity.data.length === 0)
    return (
      <EmptyState
        className="bg-card"
        icon={History}
        title={t("activity.empty_title")}
        description={t("activity.empty_desc")}
      />
    );
  return (
    <div className="rounded-lg border border-border bg-card px-4 py-1 shadow-card">
      <ul className="divide-y divide-border" data-testid="activity-list">
        {activity.data.map((entry) => (
          <li key={entry.id}>
            <ActivityRow entry={entry} />
          </li>
        ))}
      </ul>
      {activity.data.length >= limit && (
        <div className="flex justify-center py-2">
          <Button
            variant="secondary"
            size="sm"
            loading={activity.isFetching}
            onClick={() => setLimit((n) => n + ACTIVITY_LIMIT)}
          >
            {t("common.show_more")}
          </Button>
        </div>
      )}
    </div>
  );
}
