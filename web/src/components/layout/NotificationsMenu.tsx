import { useQuery, useQueryClient } from "@tanstack/react-query";
import {
  Bell,
  CircleAlert,
  CircleCheck,
  Clock,
  Info,
  Sparkles,
  Trash2,
  type LucideIcon,
} from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate } from "react-router-dom";
import { sharedChanges } from "../../core/app/changes";
import { badgeCount, relativeTime } from "../../core/app/format";
import { sharedQueries } from "../../core/app/queries";
import type { Notification } from "../../core/bridge/types";
import { cn } from "../ui/cn";
import {
  describeNotification,
  notificationTarget,
  type NotificationIcon,
  type NotificationTone,
} from "./notificationView";
import { useDismiss } from "./useDismiss";

const ICONS: Record<NotificationIcon, LucideIcon> = {
  alert: CircleAlert,
  check: CircleCheck,
  clock: Clock,
  sparkles: Sparkles,
  trash: Trash2,
  info: Info,
};

const TONES: Record<NotificationTone, string> = {
  danger: "text-danger",
  success: "text-success",
  warning: "text-warning",
  primary: "text-primary",
  muted: "text-muted-foreground",
};

function Row({
  n,
  onOpen,
}: {
  n: Notification;
  onOpen: (n: Notification) => void;
}) {
  const { t } = useTranslation();
  const view = describeNotification(n);
  const Icon = ICONS[view.icon];
  const title =
    "text" in view.title
      ? view.title.text
      : t(view.title.key, { count: view.title.count });
  const ago = relativeTime(n.createdAt);
  const unread = n.readAt === null;
  return (
    <button
      type="button"
      onClick={() => onOpen(n)}
      className={cn(
        "flex w-full items-start gap-2.5 px-3 py-2.5 text-left transition-colors hover:bg-secondary",
        unread && "bg-accent/40",
      )}
    >
      <Icon className={cn("mt-0.5 h-4 w-4 shrink-0", TONES[view.tone])} />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-medium">{title}</span>
        {view.detail && (
          <span className="line-clamp-2 block text-xs text-muted-foreground">
            {view.detailKey ? t(view.detailKey) : view.detail}
          </span>
        )}
        <span className="block text-[11px] text-muted-foreground">
          {t(ago.key, { count: ago.count })}
        </span>
      </span>
      {unread && (
        <span
          className="mt-1.5 h-2 w-2 shrink-0 rounded-full bg-primary"
          aria-hidden
        />
      )}
    </button>
  );
}

export function NotificationsMenu() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const client = useQueryClient();
  const changes = useMemo(() => sharedChanges(client), [client]);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(box, trigger, open, close);
  const list = useQuery(sharedQueries.notifications());
  const unread = useQuery(sharedQueries.unreadCount());
  const unreadCount = unread.data ?? 0;
  const items = list.data ?? [];

  const openNotification = (n: Notification) => {
    void changes.markNotificationRead(n.id).catch(() => undefined);
    setOpen(false);
    const target = notificationTarget(n);
    if (target) navigate(target.path, { state: target.state });
  };

  return (
    <div className="relative" ref={box}>
      <button
        ref={trigger}
        type="button"
        onClick={() => setOpen(!open)}
        // The name holds the badge's number, as a speech user says what
        // they see; not in brackets, which name matching skips.
        aria-label={
          unreadCount > 0
            ? t("notifications.title_unread", {
                n: badgeCount(unreadCount),
              })
            : t("notifications.title")
        }
        title={t("notifications.title")}
        aria-expanded={open}
        className="relative flex h-9 w-9 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground"
      >
        <Bell className="h-[18px] w-[18px]" />
        {unreadCount > 0 && (
          <span
            data-testid="unread-badge"
            className="absolute -right-0.5 -top-0.5 min-w-[1.125rem] rounded-full bg-danger px-1 text-center text-[10px] font-semibold leading-[1.125rem] text-danger-foreground"
          >
            {badgeCount(unreadCount)}
          </span>
        )}
      </button>
      {open && (
        <div
          role="dialog"
          aria-label={t("notifications.title")}
          className="absolute right-0 top-11 z-40 w-80 overflow-hidden rounded-lg border border-border bg-popover text-popover-foreground shadow-popover animate-collapse-in"
        >
          <div className="flex items-center justify-between border-b border-border px-3 py-2">
            <span className="text-sm font-semibold">
              {t("notifications.title")}
            </span>
            {unreadCount > 0 && (
              <button
                type="button"
                onClick={() =>
                  void changes.markAllNotificationsRead().catch(() => undefined)
                }
                className="text-xs font-medium text-primary hover:underline"
              >
                {t("notifications.mark_all_read")}
              </button>
            )}
          </div>
          {items.length === 0 ? (
            <p className="px-3 py-8 text-center text-sm text-muted-foreground">
              {t("notifications.empty")}
            </p>
          ) : (
            <div className="max-h-96 divide-y divide-border overflow-y-auto">
              {items.map((n) => (
                <Row key={n.id} n={n} onOpen={openNotification} />
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
