import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { busyInterval, sharedQueries } from "../../core/app/queries";
import type { ProcessingJob } from "../../core/bridge/types";
import { reportData } from "../../core/library/reportData";
import { builtInTemplates } from "../../core/library/templates";

const isActive = (jobs: ProcessingJob[]) =>
  jobs.some((j) => j.status === "queued" || j.status === "running");

// The shared lists the workbench reads, the jobs polled faster while any runs.
export function useWorkbenchQueries() {
  const archives = useQuery(sharedQueries.archives());
  const documents = useQuery(sharedQueries.reportItems());
  const templates = useQuery(sharedQueries.templates(builtInTemplates));
  const overrides = useQuery(sharedQueries.allRequiredDocOverrides());
  const reminders = useQuery(sharedQueries.reminders());
  const dueCount = useQuery(sharedQueries.tasksDueCount());
  const inbox = useQuery(sharedQueries.inboxDocs());
  const jobs = useQuery({
    ...sharedQueries.processingJobs(),
    refetchInterval: busyInterval(isActive),
    refetchOnWindowFocus: true,
  });
  const report = useMemo(
    () => reportData({ archives, documents, templates, overrides }),
    [
      archives.data,
      documents.data,
      templates.data,
      overrides.data,
      archives.isLoading,
      documents.isLoading,
    ],
  );
  const queries = {
    archives,
    documents,
    templates,
    overrides,
    reminders,
    dueCount,
    inbox,
    jobs,
  };
  return {
    ...queries,
    report,
    settled: Object.values(queries).every((q) => !q.isPending || q.isError),
  };
}
