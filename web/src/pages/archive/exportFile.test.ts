import { describe, expect, it } from "vitest";
import { exportFileName } from "./exportFile";

describe("exportFileName", () => {
  it("turns spaces, dots, slashes and accents into underscores", () => {
    expect(
      exportFileName("Jo Dupré/v1.2_a-b", new Date("2026-03-05T12:00:00Z")),
    ).toBe("Jo_Dupr__v1_2_a-b_2026-03-05.zip");
  });

  it("dates the file by the UTC day", () => {
    // 23:30 in New York is already the next day in UTC.
    const late = new Date("2026-03-05T23:30:00-05:00");
    expect(exportFileName("A", late)).toBe("A_2026-03-06.zip");
    expect(exportFileName("A", new Date("2026-03-06T00:00:00Z"))).toBe(
      "A_2026-03-06.zip",
    );
  });
});
