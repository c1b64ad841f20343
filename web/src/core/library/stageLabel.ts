// The words that name where a processing job stands.
import type { ProcessingJob } from "../bridge/types";
import type { PageProgress } from "../stores/ocrProgressStore";

const KNOWN_STAGES = new Set([
  "queued",
  "extract_text",
  "extract_fields",
  "classify",
  "discover",
  "index",
  "reminders",
  "complete",
  "interrupted",
]);

// "field_extraction" reads "Field Extraction".
export function titleCase(text: string): string {
  return text
    .split("_")
    .filter((word) => word !== "")
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

export function stageLabel(
  job: Pick<ProcessingJob, "stage" | "status" | "documentId">,
  ocrPages: Readonly<Record<string, PageProgress>>,
  t: (key: string) => string,
): string {
  const stage = job.stage || "queued";
  const label = KNOWN_STAGES.has(stage)
    ? t(`processing.stage_${stage}`)
    : titleCase(stage);
  const pages = job.documentId ? ocrPages[job.documentId] : undefined;
  if (
    job.status === "running" &&
    stage === "extract_text" &&
    pages &&
    pages.total > 0
  )
    return `${label} (${pages.page}/${pages.total})`;
  return label;
}
