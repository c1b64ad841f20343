import { describe, expect, it } from "vitest";
import { parseInline, parseMarkdown } from "./markdown";

const text = (t: string) => ({ kind: "text", text: t });

describe("parseInline", () => {
  it.each([
    {
      name: "bold date",
      line: "Expires on **10 January 2027**.",
      want: [
        text("Expires on "),
        { kind: "strong", children: [text("10 January 2027")] },
        text("."),
      ],
    },
    {
      name: "italic and code",
      line: "*see* `lease.pdf`",
      want: [
        { kind: "em", children: [text("see")] },
        text(" "),
        { kind: "code", text: "lease.pdf" },
      ],
    },
    {
      name: "italic inside bold",
      line: "__a *b*__",
      want: [
        {
          kind: "strong",
          children: [text("a "), { kind: "em", children: [text("b")] }],
        },
      ],
    },
    {
      name: "marks without their closing half",
      line: "**10 Jan and 2 * 3 = 6 and `x",
      want: [text("**10 Jan and 2 * 3 = 6 and `x")],
    },
    {
      name: "markup inside code stays as written",
      line: "`**not bold**`",
      want: [{ kind: "code", text: "**not bold**" }],
    },
    {
      name: "HTML stays text",
      line: '<img src=x onerror="alert(1)"> **b**',
      want: [
        text('<img src=x onerror="alert(1)"> '),
        { kind: "strong", children: [text("b")] },
      ],
    },
  ])("$name", ({ line, want }) => {
    expect(parseInline(line)).toEqual(want);
  });
});

describe("parseMarkdown", () => {
  it("splits paragraphs, lists and code, and keeps a paragraph's lines", () => {
    const answer = [
      "# Summary",
      "The lease runs",
      "until 2031.",
      "",
      "- rent **1250 EUR**",
      "* deposit",
      "1. first",
      "2) second",
      "```",
      "a  *b*",
      "```",
      "Done.",
    ].join("\n");
    expect(parseMarkdown(answer)).toEqual([
      {
        kind: "paragraph",
        lines: [
          [{ kind: "strong", children: [text("Summary")] }],
          [text("The lease runs")],
          [text("until 2031.")],
        ],
      },
      {
        kind: "list",
        ordered: false,
        items: [
          [text("rent "), { kind: "strong", children: [text("1250 EUR")] }],
          [text("deposit")],
        ],
      },
      {
        kind: "list",
        ordered: true,
        items: [[text("first")], [text("second")]],
      },
      { kind: "code", text: "a  *b*" },
      { kind: "paragraph", lines: [[text("Done.")]] },
    ]);
  });

  it("runs a fence still open to the end, as while an answer streams", () => {
    expect(parseMarkdown("Look:\n```\nline 1\r\nline 2")).toEqual([
      { kind: "paragraph", lines: [[text("Look:")]] },
      { kind: "code", text: "line 1\nline 2" },
    ]);
  });

  it("gives nothing for empty text", () => {
    expect(parseMarkdown("")).toEqual([]);
    expect(parseMarkdown("\n\n")).toEqual([]);
  });
});
