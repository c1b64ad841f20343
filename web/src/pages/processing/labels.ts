// The words a job card shows for a job's type and stage.
import type { TFunction } from "i18next";

export const KNOWN_STAGES = [
  "queued",
  "extract_text",
  "extract_fields",
  "classify",
  "discover",
  "index",
  "reminders",
  "complete",
] as const;

// "field_extraction" reads "Field Extraction".
export function titleWords(text: string): string {
  return text
    .split("_")
    .filter((word) => word !== "")
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(" ");
}

export function jobStageLabel(
  stage: string | null,
  t: TFunction,
  pages?: { page: number; total: number },
): string {
  const key = stage ?? "queued";
  const text = (KNOWN_STAGES as readonly string[]).includes(key)
    ? t(`processing.stage_${key}`)
    : titleWords(key);
  return pages && pages.total > 0
    ? `${text} (${pages.page}/${pages.total})`
    : text;
}
