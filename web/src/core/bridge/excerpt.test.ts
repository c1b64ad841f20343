import { describe, expect, it } from "vitest";
import { MAX_QUOTED_BYTES, quotedExcerpt } from "./excerpt";

describe("quotedExcerpt", () => {
  it.each([
    { name: "a short text", text: "disk full", want: "disk full" },
    {
      name: "a text of exactly the bound",
      text: "e".repeat(MAX_QUOTED_BYTES),
      want: "e".repeat(MAX_QUOTED_BYTES),
    },
    {
      name: "a longer text",
      text: "e".repeat(3000),
      want: `${"e".repeat(MAX_QUOTED_BYTES)}… [952 more bytes]`,
    },
    {
      name: "a character across the bound is left out whole",
      text: `${"e".repeat(MAX_QUOTED_BYTES - 1)}é${"e".repeat(10)}`,
      want: `${"e".repeat(MAX_QUOTED_BYTES - 1)}… [12 more bytes]`,
    },
  ])("$name", ({ text, want }) => {
    expect(quotedExcerpt(text)).toBe(want);
  });
});
