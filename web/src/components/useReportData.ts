import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { sharedQueries } from "../core/app/queries";
import { reportData } from "../core/library/reportData";

// The four lists the home page and the reports read, and what they make
// together; recomputed only when one of them changes.
export function useReportData() {
  const archives = useQuery(sharedQueries.archives());
  const documents = useQuery(sharedQueries.reportItems());
  const templates = useQuery(sharedQueries.templates());
  const overrides = useQuery(sharedQueries.allRequiredDocOverrides());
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
  return { archives, documents, templates, overrides, report };
}
