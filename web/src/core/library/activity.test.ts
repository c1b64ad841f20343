import { describe, expect, it } from "vitest";
import {
  ACTIVITY_KINDS,
  activityKindText,
  activityLook,
  activitySummary,
} from "./activity";
import type { Json } from "../bridge/types";
import en from "../../i18n/en.json";

describe("activitySummary", () => {
  it.each<{ detail: Json; want: string | null }>([
    { detail: { filename: "a.pdf", name: "n" }, want: "a.pdf" },
    { detail: { filename: 3, name: "Acme" }, want: "Acme" },
    { detail: { field: "email", decision: "choose" }, want: "email" },
    { detail: { count: 3 }, want: "3" },
    { detail: { count: 0 }, want: "0" },
    { detail: { count: "3" }, want: null },
    { detail: {}, want: null },
    { detail: null, want: null },
    { detail: ["a.pdf"], want: null },
  ])("$detail gives $want", ({ detail, want }) => {
    expect(activitySummary(detail)).toBe(want);
  });
});

describe("activity kinds", () => {
  const t = (key: string) => `T:${key}`;

  it("every kind has an English text", () => {
    for (const kind of Object.keys(ACTIVITY_KINDS))
      expect(en.activity.kind).toHaveProperty(kind);
  });

  it("an unknown kind looks like a note and reads as itself", () => {
    expect(activityLook("something_new")).toEqual(ACTIVITY_KINDS.note);
    expect(activityKindText("something_new", t)).toBe("something_new");
    expect(activityKindText("export", t)).toBe("T:activity.kind.export");
  });

  it("a kind named like an object member is not a known kind", () => {
    expect(activityKindText("toString", t)).toBe("toString");
    expect(activityLook("constructor")).toEqual(ACTIVITY_KINDS.note);
  });
});
