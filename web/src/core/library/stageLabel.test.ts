import { describe, expect, it } from "vitest";
import { stageLabel } from "./stageLabel";

const t = (key: string) => `«${key}»`;
const job = (stage: string | null, status = "running", documentId = "d") => ({
  stage,
  status: status as "running",
  documentId,
});

describe("stageLabel", () => {
  it.each([
    ["no stage", job(null, "queued"), {}, "«processing.stage_queued»"],
    ["known stage", job("classify"), {}, "«processing.stage_classify»"],
    [
      "interrupted, in the page's language",
      job("interrupted", "failed"),
      {},
      "«processing.stage_interrupted»",
    ],
    ["unknown stage", job("paused"), {}, "Paused"],
    [
      "unknown with underscores",
      job("waiting_for_model"),
      {},
      "Waiting For Model",
    ],
    [
      "OCR pages",
      job("extract_text"),
      { d: { page: 3, total: 12 } },
      "«processing.stage_extract_text» (3/12)",
    ],
    [
      "no page count yet",
      job("extract_text"),
      { d: { page: 0, total: 0 } },
      "«processing.stage_extract_text»",
    ],
    [
      "pages of another document",
      job("extract_text"),
      { other: { page: 3, total: 12 } },
      "«processing.stage_extract_text»",
    ],
    [
      "queued in extract_text",
      job("extract_text", "queued"),
      { d: { page: 3, total: 12 } },
      "«processing.stage_extract_text»",
    ],
  ])("%s", (_name, j, pages, want) => {
    expect(stageLabel(j, pages, t)).toBe(want);
  });
});
