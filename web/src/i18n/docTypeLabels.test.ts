import { describe, expect, it } from "vitest";
import { isBuiltInDocType, isValidDocTypeKey } from "./docTypeLabels";

describe("custom document-type keys", () => {
  it.each([
    { key: "ab", valid: true },
    { key: "work_permit_2", valid: true },
    { key: "9lives", valid: true },
    { key: "a".repeat(32), valid: true },
    { key: "a".repeat(33), valid: false },
    { key: "a", valid: false },
    { key: "_lease", valid: false },
    { key: "lease_", valid: false },
    { key: "Lease", valid: false },
    { key: "work-permit", valid: false },
    { key: "bail é", valid: false },
    { key: "", valid: false },
  ])("$key is valid: $valid", ({ key, valid }) => {
    expect(isValidDocTypeKey(key)).toBe(valid);
  });

  it.each([
    { key: "passport", builtIn: true },
    { key: "other", builtIn: true },
    { key: "recommendation_letter", builtIn: false },
    { key: "lease", builtIn: false },
  ])("$key is built in: $builtIn", ({ key, builtIn }) => {
    expect(isBuiltInDocType(key)).toBe(builtIn);
  });
});
