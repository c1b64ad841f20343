import { describe, expect, it } from "vitest";
import { readPerfSamples, recordPerfSample } from "./perf";
import { STORAGE_KEYS } from "./storageKeys";
import { memoryStorage } from "../testing/memoryStorage";

describe("recordPerfSample", () => {
  it.each([
    { ms: 700000, stored: false },
    { ms: 600001, stored: false },
    { ms: -1, stored: false },
    { ms: Number.NaN, stored: false },
    { ms: Number.POSITIVE_INFINITY, stored: false },
    { ms: 600000, stored: true },
    { ms: 0, stored: true },
  ])("$ms ms stored: $stored", ({ ms, stored }) => {
    const storage = memoryStorage();
    recordPerfSample("coldStart", ms, storage);
    expect(readPerfSamples(storage).coldStart !== undefined).toBe(stored);
  });

  it("rounds to whole milliseconds", () => {
    const storage = memoryStorage();
    recordPerfSample("exactSearch", 12.4, storage);
    recordPerfSample("exactSearch", 12.5, storage);
    expect(readPerfSamples(storage)).toEqual({ exactSearch: [12, 13] });
  });

  it("keeps the last 20: the 21st drops the oldest", () => {
    const storage = memoryStorage();
    for (let i = 1; i <= 21; i += 1)
      recordPerfSample("archiveOpen", i, storage);
    const kept = readPerfSamples(storage).archiveOpen!;
    expect(kept).toHaveLength(20);
    expect(kept[0]).toBe(2);
    expect(kept[19]).toBe(21);
  });

  it("keeps each metric apart", () => {
    const storage = memoryStorage();
    recordPerfSample("coldStart", 1200, storage);
    recordPerfSample("uploadSafeSave", 80, storage);
    expect(readPerfSamples(storage)).toEqual({
      coldStart: [1200],
      uploadSafeSave: [80],
    });
  });

  it.each([
    { name: "not JSON", stored: "{oops", want: { coldStart: [5] } },
    { name: "a list", stored: "[1,2]", want: { coldStart: [5] } },
    {
      name: "unknown metrics and non-numbers",
      stored: JSON.stringify({
        coldStart: [1, "2", null, 3],
        mystery: [9],
        archiveOpen: "x",
      }),
      want: { coldStart: [1, 3, 5] },
    },
  ])("cleans up stored data that is $name", ({ stored, want }) => {
    const storage = memoryStorage({ [STORAGE_KEYS.perfSamples]: stored });
    recordPerfSample("coldStart", 5, storage);
    expect(JSON.parse(storage.getItem(STORAGE_KEYS.perfSamples)!)).toEqual(
      want,
    );
  });

  it("survives storage that throws", () => {
    const storage = memoryStorage({}, { throwing: true });
    expect(() => recordPerfSample("coldStart", 5, storage)).not.toThrow();
    expect(readPerfSamples(storage)).toEqual({});
  });
});
