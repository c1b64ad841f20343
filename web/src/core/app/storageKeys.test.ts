import { describe, expect, it } from "vitest";
import {
  fieldNudgeKey,
  readStorage,
  removeRetiredKeys,
  writeStorage,
} from "./storageKeys";
import { memoryStorage } from "../testing/memoryStorage";

describe("local storage", () => {
  it("removes the retired chat key and nothing else", () => {
    const storage = memoryStorage({
      "kestrova:ai-chat": "[...]",
      "kestrova:archives-view": "table",
    });
    removeRetiredKeys(storage);
    expect(storage.getItem("kestrova:ai-chat")).toBeNull();
    expect(storage.getItem("kestrova:archives-view")).toBe("table");
  });

  it("treats storage that throws as empty and never throws itself", () => {
    const storage = memoryStorage({}, { throwing: true });
    expect(() => removeRetiredKeys(storage)).not.toThrow();
    expect(() =>
      writeStorage(storage, "kestrova:settings-section", "backup"),
    ).not.toThrow();
    expect(readStorage(storage, "kestrova:settings-section")).toBeNull();
  });

  it("names the per-archive nudge key", () => {
    expect(fieldNudgeKey("a1")).toBe("kestrova:field-nudge:a1");
  });
});
