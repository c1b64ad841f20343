import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ListChecks } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { useRowFocus } from "../../components/ui/useRowFocus";
import { sharedChanges } from "../../core/app/changes";
import { formatDate } from "../../core/app/format";
import { sharedQueries } from "../../core/app/queries";
import { ROUTES } from "../../core/app/routes";
import type { Reminder } from "../../core/bridge/types";
import { announce } from "../../core/stores/announcerStore";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="rounded-lg border border-border bg-card p-4 shadow-card">
      <h2 className="mb-2 text-sm font-semibold">{title}</h2>
      <ul className="divide-y divide-border">{children}</ul>
    </section>
  );
}

// The archive's reminders: suggested, active and done.
export function TasksTab({ archiveId }: { archiveId: string }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const reminders = useQuery(sharedQueries.archiveReminders(archiveId));
  const changes = sharedChanges(client);
  const rowFocus = useRowFocus();
  // A failed action shows nothing further; one that worked is said.
  const act = (action: Promise<unknown>, said: string) =>
    void action.then(
      () => announce(said),
      () => undefined,
    );

  const manage = (
    <div className="mb-3 flex justify-end">
      <Link
        to={ROUTES.reminders}
        className="inline-flex h-8 items-center rounded-md border border-border bg-card px-3 text-sm shadow-card hover:bg-secondary"
      >
        {t("archive_detail.manage_tasks")}
      </Link>
    </div>
  );
  if (reminders.isPending)
    return (
      <div className="space-y-2" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} className="h-12 w-full" />
        ))}
      </div>
    );
  if (reminders.isError)
    return (
      <QueryFailure
        error={reminders.error}
        onRetry={() => void reminders.refetch()}
      />
    );
  const mine = reminders.data;
  const suggested = mine.filter((r) => r.isSuggested);
  const active = mine.filter(
    (r) => !r.isSuggested && r.status !== "done" && r.status !== "dismissed",
  );
  const done = mine.filter((r) => !r.isSuggested && r.status === "done");
  // A task moves between the sections: each row is keyed by both.
  const line = (
    section: string,
    r: Reminder,
    actions?: ReactNode,
    struck = false,
  ) => (
    <li
      key={r.id}
      data-row-key={`${section}:${r.id}`}
      className="flex flex-wrap items-center gap-2 py-2 text-sm"
    >
      <span
        className={
          struck ? "flex-1 text-muted-foreground line-through" : "flex-1"
        }
      >
        {r.title}
      </span>
      <span className="text-xs text-muted-foreground">
        {formatDate(r.dueDate, i18n.language)}
      </span>
      {actions}
    </li>
  );

  return (
    <div
      ref={rowFocus}
      role="group"
      data-row-list
      tabIndex={-1}
      aria-label={t("archive_detail.tab_tasks")}
      className="space-y-4 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      {manage}
      {mine.length === 0 ? (
        <EmptyState
          className="bg-card"
          icon={ListChecks}
          title={t("archive_detail.tasks_empty_title")}
          description={t("archive_detail.tasks_empty_desc")}
        />
      ) : (
        <>
          {suggested.length > 0 && (
            <Section title={t("tasks.view_suggestions")}>
              {suggested.map((r) =>
                line(
                  "suggested",
                  r,
                  <>
                    <Button
                      size="xs"
                      onClick={() =>
                        act(changes.acceptReminder(r.id), t("tasks.accepted"))
                      }
                    >
                      {t("tasks.accept")}
                    </Button>
                    <Button
                      size="xs"
                      variant="ghost"
                      onClick={() =>
                        act(changes.rejectReminder(r.id), t("tasks.rejected"))
                      }
                    >
                      {t("tasks.reject")}
                    </Button>
                  </>,
                ),
              )}
            </Section>
          )}
          {active.length > 0 && (
            <Section title={t("archive_detail.tasks_active")}>
              {active.map((r) =>
                line(
                  "active",
                  r,
                  <Button
                    size="xs"
                    variant="secondary"
                    onClick={() =>
                      act(changes.completeReminder(r.id), t("tasks.completed"))
                    }
                  >
                    {t("tasks.done")}
                  </Button>,
                ),
              )}
            </Section>
          )}
          {done.length > 0 && (
            <Section title={t("tasks.view_done")}>
              {done.map((r) => line("done", r, undefined, true))}
            </Section>
          )}
        </>
      )}
    </div>
  );
}
