// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { highlightPattern, markExcerpt } from "./highlight";

describe("highlightPattern", () => {
  it.each([
    ["single letters only, too short", "a b", null],
    ["single letters only, long enough", "a b c d", /abcd/i],
    [
      "the first four words",
      "Total   due\nby the end of May",
      /Total\s+due\s+by\s+the/i,
    ],
    ["one-letter words are dropped", "a Lease of 2024 x", /Lease\s+of\s+2024/i],
    ["too little text", "ab c", null],
  ])("%s", (_name, excerpt, want) => {
    expect(highlightPattern(excerpt)?.source ?? null).toBe(
      want?.source ?? null,
    );
  });

  it("takes an excerpt literally", () => {
    const pattern = highlightPattern("(a+)*$[x] total")!;
    expect(pattern.test("see (a+)*$[x] total here")).toBe(true);
    expect(pattern.test("aaaa total")).toBe(false);
  });
});

function layer(...texts: string[]): HTMLElement {
  const div = document.createElement("div");
  for (const text of texts) {
    const span = document.createElement("span");
    span.textContent = text;
    div.appendChild(span);
  }
  return div;
}

describe("markExcerpt", () => {
  it("wraps only the matched text in a mark", () => {
    const div = layer("Amount: Total due 412.50", "nothing here");
    expect(markExcerpt(div, highlightPattern("total due 412.50")!)).toBe(1);
    const mark = div.querySelector("mark")!;
    expect(mark.textContent).toBe("Total due 412.50");
    expect(div.firstElementChild!.textContent).toBe("Amount: Total due 412.50");
  });

  it("keeps markup in the document as text", () => {
    const div = layer('<img src=x onerror="alert(1)"> Invoice total');
    markExcerpt(div, highlightPattern("Invoice total")!);
    expect(div.querySelector("img")).toBeNull();
    expect(div.querySelector("mark")?.textContent).toBe("Invoice total");
    expect(div.textContent).toBe(
      '<img src=x onerror="alert(1)"> Invoice total',
    );
  });
});
