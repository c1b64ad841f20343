import type { TFunction } from "i18next";
import { describe, expect, it } from "vitest";
import { jobStageLabel } from "./labels";

const t = ((key: string) => `<${key}>`) as unknown as TFunction;

describe("jobStageLabel", () => {
  it.each([
    ["a known stage", "classify", undefined, "<processing.stage_classify>"],
    ["no stage is waiting", null, undefined, "<processing.stage_queued>"],
    [
      "OCR pages",
      "extract_text",
      { page: 3, total: 10 },
      "<processing.stage_extract_text> (3/10)",
    ],
    [
      "no page count yet",
      "extract_text",
      { page: 0, total: 0 },
      "<processing.stage_extract_text>",
    ],
    ["an unknown stage", "vector_re_index", undefined, "Vector Re Index"],
  ])("%s", (_name, stage, pages, want) => {
    expect(jobStageLabel(stage, t, pages)).toBe(want);
  });
});
