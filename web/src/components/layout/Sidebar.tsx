import { useQuery } from "@tanstack/react-query";
import {
  Lightbulb,
  LayoutDashboard,
  FolderArchive,
  MessageSquare,
  PanelLeftClose,
  PanelLeftOpen,
  Search,
  Settings,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { NavLink, useLocation, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { badgeCount } from "../../core/app/format";
import type { HealthTone } from "../../core/app/health";
import { sharedQueries } from "../../core/app/queries";
import { isWorkbenchActive } from "../../core/app/routes";
import { sidebarShape } from "../../core/app/sidebar";
import { appStore } from "../../core/stores/appStore";
import { cn } from "../ui/cn";
import { Logo } from "../ui/Logo";
import { StatusDot, type StatusTone } from "../ui/StatusDot";
import { Tooltip } from "../ui/Tooltip";
import { attentionCount, frameCountQueries } from "./attention";
import { useNarrowWindow } from "./useNarrowWindow";
import { WordSpace } from "../ui/WordSpace";

interface Destination {
  path: string;
  labelKey: string;
  icon: LucideIcon;
}

const MAIN: Destination[] = [
  { path: "/", labelKey: "nav.dashboard", icon: LayoutDashboard },
  { path: "/archives", labelKey: "nav.archives", icon: FolderArchive },
  { path: "/search", labelKey: "nav.search", icon: Search },
  { path: "/ai", labelKey: "nav.ai_chat", icon: MessageSquare },
];
const SECONDARY: Destination[] = [
  { path: "/insights", labelKey: "nav.insights", icon: Lightbulb },
];
const SETTINGS: Destination = {
  path: "/settings",
  labelKey: "nav.settings",
  icon: Settings,
};

const HEALTH_DOT: Record<HealthTone, StatusTone> = {
  ok: "success",
  degraded: "warning",
  down: "danger",
  unreachable: "danger",
};
const HEALTH_LABEL: Record<HealthTone, string> = {
  ok: "sidebar.health_ok",
  degraded: "sidebar.health_degraded",
  down: "sidebar.health_down",
  unreachable: "sidebar.health_unreachable",
};

const entryClass = (active: boolean, open: boolean) =>
  cn(
    "group relative flex h-9 items-center gap-3 rounded-md text-sm font-medium transition-colors",
    open ? "px-2.5" : "justify-center",
    active
      ? "bg-accent text-accent-foreground"
      : "text-muted-foreground hover:bg-secondary hover:text-foreground",
  );

function useAttention(): number {
  const jobs = useQuery(frameCountQueries.jobs());
  const suggested = useQuery(frameCountQueries.suggested());
  const inboxCount = useQuery(frameCountQueries.inbox());
  return attentionCount(jobs.data, suggested.data, inboxCount.data);
}

function Entry({
  dest,
  open,
  badge,
}: {
  dest: Destination;
  open: boolean;
  badge?: number;
}) {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const label = t(dest.labelKey);
  const active =
    dest.path === "/"
      ? isWorkbenchActive(pathname)
      : pathname === dest.path || pathname.startsWith(`${dest.path}/`);
  const Icon = dest.icon;
  return (
    <Tooltip label={label} disabled={open}>
      <NavLink
        to={dest.path}
        className={entryClass(active, open)}
        aria-current={active ? "page" : undefined}
        aria-label={open ? undefined : label}
      >
        <span className="relative">
          <Icon className="h-[18px] w-[18px] shrink-0" />
          {!open && badge !== undefined && badge > 0 && (
            <span className="absolute -right-1 -top-1 h-2 w-2 rounded-full bg-primary ring-2 ring-card" />
          )}
        </span>
        {open && <span className="min-w-0 flex-1 truncate">{label}</span>}
        {open && badge !== undefined && badge > 0 && (
          <span
            data-testid="attention-count"
            className="rounded-full bg-primary px-1.5 py-px text-[11px] font-semibold leading-4 text-primary-foreground"
          >
            <WordSpace />
            {badgeCount(badge)}
          </span>
        )}
      </NavLink>
    </Tooltip>
  );
}

function HealthIndicator({ open }: { open: boolean }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const storageRoot = useStore(appStore, (s) => s.storageRoot);
  const sidecarPort = useStore(appStore, (s) => s.sidecarPort);
  const modelServer = useStore(appStore, (s) => s.ollamaBaseUrl);
  const health = useQuery(
    sharedQueries.systemHealth(storageRoot, sidecarPort, modelServer),
  );
  const tone = health.data?.tone ?? "ok";
  const label = health.data
    ? t(HEALTH_LABEL[health.data.tone])
    : t("sidebar.health_checking");
  return (
    <Tooltip label={label} disabled={open}>
      <button
        type="button"
        onClick={() => navigate("/settings")}
        className={cn(entryClass(false, open), "w-full font-normal")}
        data-testid="health-indicator"
        data-tone={health.data?.tone ?? "checking"}
        aria-label={open ? undefined : label}
      >
        <span className="flex h-[18px] w-[18px] items-center justify-center">
          <StatusDot tone={HEALTH_DOT[tone]} pulse={tone !== "ok"} />
        </span>
        {open && (
          // Two short lines rather than one cut: the French label is long.
          <span className="line-clamp-2 min-w-0 flex-1 text-left text-xs leading-tight">
            {label}
          </span>
        )}
      </button>
    </Tooltip>
  );
}

export function Sidebar() {
  const { t } = useTranslation();
  const chosenOpen = useStore(appStore, (s) => s.sidebarOpen);
  const setChosenOpen = useStore(appStore, (s) => s.setSidebarOpen);
  const narrow = useNarrowWindow();
  const [openedWhileNarrow, setOpenedWhileNarrow] = useState(false);
  const { pathname } = useLocation();
  // Laid over the page, it gives the page back once a destination is chosen.
  useEffect(() => setOpenedWhileNarrow(false), [pathname, narrow]);
  const open = sidebarShape(chosenOpen, narrow, openedWhileNarrow).expanded;
  const overlays = narrow && open;
  const setOpen = narrow ? setOpenedWhileNarrow : setChosenOpen;
  const attention = useAttention();
  useEffect(() => {
    if (!overlays) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpenedWhileNarrow(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [overlays]);
  const toggleLabel = open
    ? t("nav.collapse_sidebar")
    : t("nav.expand_sidebar");
  const ToggleIcon = open ? PanelLeftClose : PanelLeftOpen;
  return (
    <aside
      className={cn(
        "no-print fixed inset-y-0 left-0 z-30 flex flex-col border-r border-border bg-card",
        "transition-[width] duration-200",
        open ? "w-56" : "w-14",
        overlays && "shadow-overlay",
      )}
    >
      <div
        className={cn(
          "flex h-14 items-center border-b border-border",
          open ? "gap-2 px-3" : "justify-center",
        )}
      >
        {open && (
          <>
            <Logo />
            <span className="min-w-0 flex-1 truncate text-[15px] font-semibold tracking-tight">
              {t("app.name")}
            </span>
          </>
        )}
        <Tooltip label={toggleLabel} disabled={open}>
          <button
            type="button"
            onClick={() => setOpen(!open)}
            aria-label={toggleLabel}
            title={open ? toggleLabel : undefined}
            className="flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground"
          >
            <ToggleIcon className="h-4 w-4" />
          </button>
        </Tooltip>
      </div>
      <nav className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto p-2">
        {MAIN.map((dest) => (
          <Entry
            key={dest.path}
            dest={dest}
            open={open}
            badge={dest.path === "/" ? attention : undefined}
          />
        ))}
        <div className="mx-1 my-2 border-t border-border" />
        {SECONDARY.map((dest) => (
          <Entry key={dest.path} dest={dest} open={open} />
        ))}
      </nav>
      <div className="flex flex-col gap-0.5 border-t border-border p-2">
        <HealthIndicator open={open} />
        <Entry dest={SETTINGS} open={open} />
      </div>
    </aside>
  );
}
