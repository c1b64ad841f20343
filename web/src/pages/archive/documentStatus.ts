// The status a document's row shows: its place in the queue while it waits
// behind others, else the word for its extraction state.
import type { OcrStatus } from "../../core/bridge/types";
import type { QueuePosition } from "../../core/stores/ocrProgressStore";

export type StatusLabel =
  | { key: "archive_detail.queued_pos"; pos: number; total: number }
  | { key: string };

const KNOWN = new Set(["pending", "processing", "done", "failed", "skipped"]);

export function statusLabel(
  status: OcrStatus,
  position: QueuePosition | undefined,
): StatusLabel {
  if (status === "pending" && position && position.pos >= 2)
    return {
      key: "archive_detail.queued_pos",
      pos: position.pos,
      total: position.total,
    };
  return { key: `document.ocr_${KNOWN.has(status) ? status : "pending"}` };
}
