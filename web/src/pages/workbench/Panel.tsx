import type { UseQueryResult } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { QueryError } from "../../components/ui/QueryError";
import { SkeletonLines } from "../../components/ui/Skeleton";

// A titled box of the workbench with its "View all" link.
export function Panel({
  title,
  badge,
  viewAllTo,
  children,
  testId,
}: {
  title: string;
  badge?: ReactNode;
  viewAllTo: string;
  children: ReactNode;
  testId?: string;
}) {
  const { t } = useTranslation();
  return (
    <section
      className="rounded-lg border border-border bg-card"
      aria-label={title}
      data-testid={testId}
    >
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <h2 className="text-sm font-semibold">{title}</h2>
        {badge}
        <Link
          to={viewAllTo}
          aria-label={t("workbench.view_all_named", { name: title })}
          className="ml-auto rounded-sm text-xs font-medium text-primary hover:underline focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
        >
          {t("common.view_all")}
        </Link>
      </header>
      {children}
    </section>
  );
}

export function PanelNote({ children }: { children: ReactNode }) {
  return (
    <p className="px-4 py-6 text-center text-sm text-muted-foreground">
      {children}
    </p>
  );
}

// A panel's list in its states: the failure with a retry, placeholders while
// it loads, the note when it is empty, else the list.
export function PanelContent({
  query,
  empty,
  emptyNote,
  children,
}: {
  query: UseQueryResult<unknown>;
  empty: boolean;
  emptyNote: string;
  children: ReactNode;
}) {
  if (query.isError)
    return (
      <QueryError
        className="m-3"
        message="workbench.load_failed"
        error={query.error}
        onRetry={() => void query.refetch()}
      />
    );
  if (query.isPending) return <SkeletonLines className="p-4" />;
  if (empty) return <PanelNote>{emptyNote}</PanelNote>;
  return <>{children}</>;
}
