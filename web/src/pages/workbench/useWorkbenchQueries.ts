import { useQuery } from "@tanstack/react-query";
import { busyInterval, sharedQueries } from "../../core/app/queries";
import type { ProcessingJob } from "../../core/bridge/types";
import { useReportData } from "../../components/useReportData";

const isActive = (jobs: ProcessingJob[]) =>
  jobs.some((j) => j.status === "queued" || j.status === "running");

// The shared lists the workbench reads, the jobs polled faster while any runs.
export function useWorkbenchQueries() {
  const { archives, documents, templates, overrides, report } = useReportData();
  const suggested = useQuery(sharedQueries.suggestedReminderCount());
  const dueCount = useQuery(sharedQueries.tasksDueCount());
  const inbox = useQuery(sharedQueries.inboxCount());
  const jobs = useQuery({
    ...sharedQueries.processingJobs(),
    refetchInterval: busyInterval(isActive),
    refetchOnWindowFocus: true,
  });
  const jobCounts = useQuery(sharedQueries.jobCounts());
  const queries = {
    archives,
    documents,
    templates,
    overrides,
    suggested,
    dueCount,
    inbox,
    jobs,
  };
  return {
    ...queries,
    jobCounts,
    report,
    settled: Object.values(queries).every((q) => !q.isPending || q.isError),
  };
}
