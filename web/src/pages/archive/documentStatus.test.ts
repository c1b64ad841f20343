import { describe, expect, it } from "vitest";
import { statusLabel } from "./documentStatus";

describe("statusLabel", () => {
  it.each([
    {
      status: "pending",
      pos: undefined,
      want: { key: "document.ocr_pending" },
    },
    {
      status: "pending",
      pos: { pos: 1, total: 5 },
      want: { key: "document.ocr_pending" },
    },
    {
      status: "pending",
      pos: { pos: 2, total: 5 },
      want: { key: "archive_detail.queued_pos", pos: 2, total: 5 },
    },
    {
      status: "processing",
      pos: { pos: 3, total: 5 },
      want: { key: "document.ocr_processing" },
    },
    { status: "done", pos: undefined, want: { key: "document.ocr_done" } },
    { status: "odd", pos: undefined, want: { key: "document.ocr_pending" } },
  ])("$status at $pos", ({ status, pos, want }) => {
    expect(statusLabel(status, pos)).toEqual(want);
  });
});
