import type { BadgeVariant } from "./ui/Badge";

// The badge colour of each extraction state.
export const OCR_STATUS_LOOK: Record<string, BadgeVariant> = {
  pending: "neutral",
  processing: "info",
  done: "success",
  failed: "danger",
  skipped: "secondary",
};
