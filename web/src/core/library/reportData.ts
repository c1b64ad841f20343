// The lists the workbench and the reports compute from: every archive, the
// report lines of the documents the expiry and missing-document lists are
// made from (not every document: see `documentsApi.listReportItems`), the
// templates and the "na" overrides.
import type {
  Archive,
  ReportItem,
  RequiredDocOverride,
  Template,
} from "../bridge/types";
import { naOverrideMap, type NaOverrides } from "./missingDocs";

export interface ReportData {
  archives: Archive[];
  documents: ReportItem[];
  templates: Template[];
  naOverrides: NaOverrides;
  loading: boolean;
}

// What a query answers so far; `isLoading` holds until its first answer.
export interface QueryAnswer<T> {
  data?: T;
  isLoading: boolean;
}

export function reportData(answers: {
  archives: QueryAnswer<Archive[]>;
  documents: QueryAnswer<ReportItem[]>;
  templates: QueryAnswer<Template[]>;
  overrides: QueryAnswer<RequiredDocOverride[]>;
}): ReportData {
  return {
    archives: answers.archives.data ?? [],
    documents: answers.documents.data ?? [],
    templates: answers.templates.data ?? [],
    naOverrides: naOverrideMap(answers.overrides.data ?? []),
    loading: answers.archives.isLoading || answers.documents.isLoading,
  };
}
