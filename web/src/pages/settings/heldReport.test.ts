import { describe, expect, it } from "vitest";
import { holdOnce } from "./heldReport";

describe("holdOnce", () => {
  it("reads once, again on refresh, and again after a failure", async () => {
    const answers = [
      () => Promise.resolve("first"),
      () => Promise.reject(new Error("down")),
      () => Promise.resolve("third"),
    ];
    let reads = 0;
    const report = holdOnce(() => answers[reads++]!());
    expect(await report(false)).toBe("first");
    expect(await report(false)).toBe("first");
    expect(reads).toBe(1);
    await expect(report(true)).rejects.toThrow("down");
    expect(await report(false)).toBe("third");
    expect(await report(false)).toBe("third");
    expect(reads).toBe(3);
  });
});
