import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { NavLink } from "react-router-dom";
import { badgeCount } from "../../core/app/format";
import { cn } from "../ui/cn";
import { WordSpace } from "../ui/WordSpace";
import { frameCountQueries, openJobCount } from "./attention";

// The tab bar at the top of the workbench and of its inbox, processing and
// reminder pages.
export function WorkbenchTabs() {
  const { t } = useTranslation();
  const inboxCount = useQuery(frameCountQueries.inbox());
  const jobs = useQuery(frameCountQueries.jobs());
  const suggested = useQuery(frameCountQueries.suggested());
  const tabs = [
    { to: "/", labelKey: "workbench.tab_overview", count: 0 },
    {
      to: "/inbox",
      labelKey: "workbench.tab_inbox",
      count: inboxCount.data ?? 0,
    },
    {
      to: "/processing",
      labelKey: "workbench.tab_work_inbox",
      count: openJobCount(jobs.data),
    },
    {
      to: "/reminders",
      labelKey: "workbench.tab_tasks",
      count: suggested.data ?? 0,
    },
  ];
  return (
    <nav
      aria-label={t("workbench.tabs_label")}
      className="mb-6 flex gap-1 border-b border-border"
    >
      {tabs.map((tab) => (
        <NavLink
          key={tab.to}
          to={tab.to}
          end={tab.to === "/"}
          className={({ isActive }) =>
            cn(
              "-mb-px flex items-center gap-1.5 border-b-2 px-3 py-2 text-sm font-medium transition-colors",
              "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
              isActive
                ? "border-primary text-foreground"
                : "border-transparent text-muted-foreground hover:text-foreground",
            )
          }
        >
          {t(tab.labelKey)}
          {tab.count > 0 && (
            <span className="rounded-full bg-muted px-1.5 py-px text-[11px] font-semibold leading-4 text-muted-foreground">
              <WordSpace />
              {badgeCount(tab.count)}
            </span>
          )}
        </NavLink>
      ))}
    </nav>
  );
}
