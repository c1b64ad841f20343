import { describe, expect, it } from "vitest";
import { testDoc } from "../../core/testing/testDocument";
import { timelineGroups } from "./timeline";

describe("timelineGroups", () => {
  it("groups by month of the document date, newest first", () => {
    const groups = timelineGroups([
      testDoc({ id: "a", fileDate: "2024-03-02" }),
      testDoc({ id: "b", fileDate: null, uploadedAt: "2024-05-01T10:00:00Z" }),
      testDoc({ id: "c", fileDate: "2024-03-20" }),
    ]);
    expect(
      groups.map((g) => [g.month, g.documents.map((d) => d.doc.id)]),
    ).toEqual([
      ["2024-05", ["b"]],
      ["2024-03", ["c", "a"]],
    ]);
  });
});
