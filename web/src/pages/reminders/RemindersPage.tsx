import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  AlertCircle,
  Check,
  CheckCircle2,
  Clock,
  ListTodo,
  Pencil,
  Plus,
  Sparkles,
  Trash2,
  X,
} from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { QueryFailure } from "../../components/QueryFailure";
import { WorkbenchTabs } from "../../components/layout/WorkbenchTabs";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { Skeleton } from "../../components/ui/Skeleton";
import { TabBar } from "../../components/ui/TabBar";
import { cn } from "../../components/ui/cn";
import { useRowFocus } from "../../components/ui/useRowFocus";
import { sharedChanges } from "../../core/app/changes";
import { badgeCount, formatDate } from "../../core/app/format";
import { sharedQueries } from "../../core/app/queries";
import {
  archiveDocumentPath,
  archivePath,
  type NavigationState,
} from "../../core/app/routes";
import type { Reminder } from "../../core/bridge/types";
import { announce } from "../../core/stores/announcerStore";
import { DismissDialog } from "./DismissDialog";
import { SnoozeMenu } from "./SnoozeMenu";
import { TaskForm } from "./TaskForm";
import {
  activeSnooze,
  dayBadge,
  reminderBucket,
  TASK_VIEWS,
  taskGroups,
  type Bucket,
  type TaskView,
} from "./taskViews";
import { WordSpace } from "../../components/ui/WordSpace";

const BUCKET_BADGE: Record<Bucket, BadgeVariant> = {
  overdue: "danger",
  today: "warning",
  week: "warning",
  upcoming: "neutral",
};
const BUCKET_ICON_COLOUR: Record<Bucket, string> = {
  overdue: "text-danger",
  today: "text-warning",
  week: "text-warning/70",
  upcoming: "text-muted-foreground",
};

// The task list over every archive, by how soon each task is due.
export function RemindersPage() {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const location = useLocation();
  const changes = useMemo(() => sharedChanges(client), [client]);
  const reminders = useQuery(sharedQueries.reminders());
  const [view, setView] = useState<TaskView>("today");
  const [form, setForm] = useState<{ editing?: Reminder } | null>(null);
  const [dismissing, setDismissing] = useState<Reminder | null>(null);
  const panel = useRef<HTMLElement | null>(null);
  const rowFocus = useRowFocus(panel);
  // The task just saved takes the focus once the list shows it, when the
  // view holds it; else its dialog gives the focus back as usual.
  const [savedTask, setSavedTask] = useState<string | null>(null);
  useEffect(() => {
    if (!savedTask || !reminders.data?.some((r) => r.id === savedTask)) return;
    setSavedTask(null);
    panel.current
      ?.querySelector<HTMLElement>(
        `[data-row-key="${CSS.escape(savedTask)}"] button`,
      )
      ?.focus();
  }, [savedTask, reminders.data]);

  const openCreate = (location.state as NavigationState | null)?.openCreate;
  useEffect(() => {
    if (!openCreate) return;
    setForm({});
    navigate(location.pathname, { replace: true, state: null });
  }, [openCreate, navigate, location.pathname]);

  const now = new Date();
  const groups = useMemo(
    () => taskGroups(reminders.data ?? [], new Date()),
    [reminders.data],
  );
  // A failed row action changes nothing on screen; one that worked is said.
  const act = (action: Promise<unknown>, said: string) =>
    void action.then(
      () => announce(said),
      (error) => console.error("[tasks]", error),
    );
  const open = (r: Reminder) =>
    r.documentId
      ? navigate(archiveDocumentPath(r.archiveId, r.documentId), {
          state: { expandedDocId: r.documentId } satisfies NavigationState,
        })
      : navigate(archivePath(r.archiveId));

  const rowActions = (r: Reminder) =>
    view === "suggestions" ? (
      <>
        <Button
          size="xs"
          onClick={() => act(changes.acceptReminder(r.id), t("tasks.accepted"))}
        >
          <Check className="h-3.5 w-3.5" />
          {t("tasks.accept")}
        </Button>
        <EditButton onClick={() => setForm({ editing: r })} />
        <Button
          variant="ghost"
          size="xs"
          onClick={() => act(changes.rejectReminder(r.id), t("tasks.rejected"))}
        >
          <X className="h-3.5 w-3.5" />
          {t("tasks.reject")}
        </Button>
      </>
    ) : (
      <>
        <Button
          variant="secondary"
          size="xs"
          onClick={() =>
            act(changes.completeReminder(r.id), t("tasks.completed"))
          }
        >
          <CheckCircle2 className="h-3.5 w-3.5" />
          {t("tasks.done")}
        </Button>
        <SnoozeMenu
          onSnooze={(until) =>
            act(
              changes.snoozeReminder(r.id, until),
              t("tasks.snoozed", {
                date: formatDate(until, i18n.language),
              }),
            )
          }
        />
        <EditButton onClick={() => setForm({ editing: r })} />
        <Button variant="ghost" size="xs" onClick={() => setDismissing(r)}>
          {t("tasks.dismiss")}
        </Button>
      </>
    );

  const list = groups[view];
  return (
    <div
      className="mx-auto max-w-5xl pb-10"
      data-testid="tasks-page"
      data-loaded={reminders.isSuccess ? "true" : undefined}
    >
      <WorkbenchTabs />
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex items-center gap-2">
          <h1 className="text-2xl font-semibold tracking-tight">
            {t("nav.tasks")}
          </h1>
          {groups.active.length > 0 && (
            <Badge variant="secondary">
              {t("tasks.active_count", { count: groups.active.length })}
            </Badge>
          )}
        </div>
        <Button onClick={() => setForm({})}>
          <Plus className="h-4 w-4" />
          {t("tasks.new")}
        </Button>
      </div>

      <div className="mt-5">
        {reminders.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-20 w-full" />
            ))}
          </div>
        ) : reminders.isError ? (
          <QueryFailure
            error={reminders.error}
            onRetry={() => void reminders.refetch()}
          />
        ) : reminders.data.length === 0 ? (
          <EmptyState
            icon={ListTodo}
            title={t("tasks.empty_title")}
            description={t("tasks.empty_desc")}
            actions={
              <Button onClick={() => setForm({})}>
                <Plus className="h-4 w-4" />
                {t("tasks.new")}
              </Button>
            }
          />
        ) : (
          <>
            <TabBar
              label={t("nav.tasks")}
              panelId="tasks-panel"
              value={view}
              onChange={setView}
              tabs={TASK_VIEWS.map((id) => ({
                id,
                label: (
                  <>
                    {t(`tasks.view_${id}`)}
                    {groups[id].length > 0 && (
                      <span
                        className={cn(
                          "rounded-full px-1.5 py-px text-[11px] font-semibold leading-4",
                          id === "overdue"
                            ? "bg-danger-muted text-danger-muted-foreground"
                            : id === "suggestions"
                              ? "bg-primary/15 text-primary"
                              : "bg-muted text-muted-foreground",
                        )}
                      >
                        <WordSpace />
                        {badgeCount(groups[id].length)}
                      </span>
                    )}
                  </>
                ),
              }))}
            />
            <div
              ref={rowFocus}
              id="tasks-panel"
              role="tabpanel"
              aria-labelledby={`tasks-panel-tab-${view}`}
              tabIndex={-1}
              data-row-list
              className="mt-4 space-y-2 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
            >
              {view === "suggestions" && list.length > 0 && (
                <p className="text-sm text-muted-foreground">
                  {t("tasks.suggested_desc")}
                </p>
              )}
              {list.length === 0 ? (
                <p className="rounded-lg border border-dashed border-border px-4 py-10 text-center text-sm text-muted-foreground">
                  {t(`tasks.none_${view}`)}
                </p>
              ) : view === "done" ? (
                list.map((r) => (
                  <DoneRow
                    key={r.id}
                    reminder={r}
                    onDelete={() =>
                      act(changes.deleteReminder(r.id), t("tasks.deleted"))
                    }
                  />
                ))
              ) : (
                list.map((r) => {
                  const bucket = reminderBucket(r, now);
                  const Icon =
                    view === "suggestions"
                      ? Sparkles
                      : bucket === "overdue"
                        ? AlertCircle
                        : Clock;
                  return (
                    <div
                      key={r.id}
                      data-testid="task-row"
                      data-row-key={r.id}
                      className="flex flex-wrap items-start gap-x-3 gap-y-2 rounded-lg border border-border bg-card px-4 py-3 shadow-card"
                    >
                      <Icon
                        className={cn(
                          "mt-0.5 h-4 w-4 shrink-0",
                          view === "suggestions"
                            ? "text-primary"
                            : BUCKET_ICON_COLOUR[bucket],
                        )}
                      />
                      <TaskSummary
                        reminder={r}
                        bucket={bucket}
                        now={now}
                        onOpen={() => open(r)}
                      />
                      {/* Below the title when the row is too narrow for both. */}
                      <div className="ml-auto flex flex-wrap items-center justify-end gap-1">
                        {rowActions(r)}
                      </div>
                    </div>
                  );
                })
              )}
            </div>
          </>
        )}
      </div>

      {form && (
        <TaskForm
          editing={form.editing}
          changes={changes}
          onClose={() => setForm(null)}
          onSaved={(id) => {
            announce(t(form.editing ? "tasks.saved" : "tasks.created"));
            setSavedTask(id);
          }}
        />
      )}
      {dismissing && (
        <DismissDialog
          onDismiss={(reason) =>
            act(
              changes.dismissReminder(dismissing.id, reason),
              t("tasks.dismissed"),
            )
          }
          onClose={() => setDismissing(null)}
        />
      )}
    </div>
  );
}

function EditButton({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <Button variant="ghost" size="xs" onClick={onClick}>
      <Pencil className="h-3.5 w-3.5" />
      {t("tasks.edit")}
    </Button>
  );
}

function typeName(t: TFunction, type: string) {
  return t(`tasks.type.${type}`, {
    defaultValue: t("tasks.type.custom", { defaultValue: type }),
  });
}

// What a task is about; a click opens its archive (and its document).
function TaskSummary({
  reminder: r,
  bucket,
  now,
  onOpen,
}: {
  reminder: Reminder;
  bucket: Bucket;
  now: Date;
  onOpen: () => void;
}) {
  const { t, i18n } = useTranslation();
  const badge = dayBadge(r, now);
  const snoozed = activeSnooze(r, now);
  return (
    <button
      type="button"
      onClick={onOpen}
      className="min-w-0 flex-1 basis-56 rounded-sm text-left focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
    >
      <p className="truncate text-xs text-muted-foreground">
        {[
          typeName(t, r.type),
          r.archiveName ?? t("reminders.unknown_archive"),
          ...(r.documentId && r.documentName ? [r.documentName] : []),
        ].join(" · ")}
      </p>
      <p className="mt-0.5 text-sm font-medium">{r.title}</p>
      {r.notes && (
        <p className="mt-0.5 line-clamp-2 text-sm text-muted-foreground">
          {r.notes}
        </p>
      )}
      <p className="mt-1.5 flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
        <Badge variant={BUCKET_BADGE[bucket]}>
          {t(badge.key, { count: badge.count })}
        </Badge>
        <span>{formatDate(r.dueDate, i18n.language)}</span>
        {snoozed && (
          <span>
            {t("tasks.snoozed_until", {
              date: formatDate(snoozed, i18n.language),
            })}
          </span>
        )}
      </p>
    </button>
  );
}

function DoneRow({
  reminder: r,
  onDelete,
}: {
  reminder: Reminder;
  onDelete: () => void;
}) {
  const { t, i18n } = useTranslation();
  return (
    <div
      data-testid="task-row"
      data-row-key={r.id}
      className="flex items-center gap-3 rounded-lg border border-border bg-card px-4 py-3 shadow-card"
    >
      <CheckCircle2 className="h-4 w-4 shrink-0 text-success" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm text-muted-foreground line-through">
          {r.title}
        </p>
        <p className="truncate text-xs text-muted-foreground">
          {r.archiveName ?? t("reminders.unknown_archive")}
          {r.completedAt &&
            ` · ${t("tasks.completed_on", {
              date: formatDate(r.completedAt, i18n.language),
            })}`}
        </p>
      </div>
      <Button variant="ghost" size="xs" onClick={onDelete}>
        <Trash2 className="h-3.5 w-3.5" />
        {t("tasks.delete")}
      </Button>
    </div>
  );
}
