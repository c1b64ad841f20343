import { useQuery } from "@tanstack/react-query";
import { Search } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router-dom";
import { sharedQueries } from "../../core/app/queries";
import { searchStore } from "../../core/stores/searchStore";
import { Spinner } from "../ui/Spinner";
import { AddMenu } from "./AddMenu";
import { activeJobCount } from "./attention";
import { NotificationsMenu } from "./NotificationsMenu";

function QuickSearch() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [text, setText] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const query = text.trim();
    if (query === "") return;
    searchStore.getState().setQuery(query);
    navigate("/search");
  };
  return (
    <form onSubmit={submit} role="search" className="relative w-full max-w-md">
      <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
      <input
        type="search"
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder={t("search.placeholder")}
        aria-label={t("search.placeholder")}
        className="h-9 w-full rounded-md border border-transparent bg-muted pl-8 pr-3 text-sm placeholder:text-muted-foreground focus-visible:border-ring focus-visible:bg-card focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/30"
      />
    </form>
  );
}

function ProcessingPill() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const jobs = useQuery(sharedQueries.jobCounts());
  const count = activeJobCount(jobs.data);
  if (count === 0) return null;
  return (
    <button
      type="button"
      onClick={() => navigate("/processing")}
      className="flex h-8 items-center gap-1.5 rounded-full border border-info-border bg-info-muted px-3 text-xs font-medium text-info-muted-foreground hover:bg-info-muted/70"
    >
      <Spinner className="h-3.5 w-3.5" />
      {t("topbar.processing", { count })}
    </button>
  );
}

export function TopBar() {
  const { pathname } = useLocation();
  return (
    <header className="no-print sticky top-0 z-20 flex h-14 shrink-0 items-center gap-3 border-b border-border bg-background/90 px-4 backdrop-blur md:px-6">
      <div className="min-w-0 flex-1">
        {pathname !== "/search" && <QuickSearch />}
      </div>
      <ProcessingPill />
      <NotificationsMenu />
      <AddMenu />
    </header>
  );
}
