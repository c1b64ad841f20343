import type { UseQueryResult } from "@tanstack/react-query";
import { Clock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { useStore } from "zustand";
import { Badge } from "../../components/ui/Badge";
import { Spinner } from "../../components/ui/Spinner";
import type { ProcessingJob, ReportItem } from "../../core/bridge/types";
import { stageLabel } from "../../core/library/stageLabel";
import { ocrProgressStore } from "../../core/stores/ocrProgressStore";
import { Panel, PanelContent } from "./Panel";
import { documentNames, SHOWN_ACTIVE_JOBS } from "./workbenchData";

export function InProgressPanel({
  query,
  active,
  documents,
}: {
  query: UseQueryResult<ProcessingJob[]>;
  active: ProcessingJob[];
  documents: ReportItem[];
}) {
  const { t } = useTranslation();
  const pages = useStore(ocrProgressStore, (s) => s.pages);
  const shown = active.slice(0, SHOWN_ACTIVE_JOBS);
  const names = documentNames(documents, shown);
  return (
    <Panel
      title={t("workbench.in_progress")}
      badge={active.length > 0 && <Badge>{active.length}</Badge>}
      viewAllTo="/processing"
      testId="in-progress"
    >
      <PanelContent
        query={query}
        empty={active.length === 0}
        emptyNote={t("workbench.nothing_processing")}
      >
        <ul className="divide-y divide-border">
          {shown.map((job) => (
            <li key={job.id}>
              <Link
                to="/processing"
                className="flex items-center gap-3 px-4 py-2.5 hover:bg-secondary focus-visible:bg-secondary focus-visible:outline-none"
              >
                {job.status === "running" ? (
                  <Spinner className="h-4 w-4 shrink-0" />
                ) : (
                  <Clock className="h-4 w-4 shrink-0 text-muted-foreground" />
                )}
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm">
                    {(job.documentId && names.get(job.documentId)) ||
                      t("workbench.unknown_document")}
                  </p>
                  <p className="text-xs text-muted-foreground">
                    {stageLabel(job, pages, t)}
                  </p>
                  {job.status === "running" && (
                    <div className="mt-1 h-1 overflow-hidden rounded-full bg-muted">
                      <div
                        className="h-full bg-primary"
                        style={{ width: `${Math.round(job.progress * 100)}%` }}
                      />
                    </div>
                  )}
                </div>
              </Link>
            </li>
          ))}
        </ul>
      </PanelContent>
    </Panel>
  );
}
