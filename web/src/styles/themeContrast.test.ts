import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { contrastRatio } from "../core/testing/contrast";
import { ARCHIVE_COLOURS } from "../pages/graph/graphView";

describe("contrastRatio", () => {
  it.each([
    { text: "#000000", background: "#ffffff", want: 21 },
    { text: "#ffffff", background: "#ffffff", want: 1 },
    { text: "#ffffff", background: "#3b82f6", want: 3.68 },
    { text: "#e05252", background: "#1a1d23", want: 4.41 },
    { text: "0 0% 100%", background: "0 0% 0%", want: 21 },
    { text: "220 9% 44%", background: "40 18% 92%", want: 4.41 },
  ])("$text on $background", ({ text, background, want }) => {
    expect(contrastRatio(text, background)).toBeCloseTo(want, 1);
    expect(contrastRatio(background, text)).toBeCloseTo(want, 1);
  });

  it("refuses what is not a colour", () => {
    expect(() => contrastRatio("blue", "#ffffff")).toThrow("not a colour");
  });
});

// Each theme's custom properties, read from the stylesheet itself.
function themes(): Record<string, Record<string, string>> {
  const css = readFileSync(new URL("./index.css", import.meta.url), "utf8");
  const block = (opening: string) => {
    const start = css.indexOf(opening);
    const body = css.slice(start, css.indexOf("}", start));
    return Object.fromEntries(
      [...body.matchAll(/--([a-z-]+):\s*([\d.]+ [\d.]+% [\d.]+%);/g)].map(
        (m) => [m[1]!, m[2]!],
      ),
    );
  };
  return {
    light: block(":root {"),
    dark: block(".dark {"),
    sepia: block(".sepia {"),
  };
}

const SURFACES = ["background", "card", "popover", "muted", "secondary"];
const TEXTS = [
  "foreground",
  "muted-foreground",
  "primary",
  "destructive",
  "danger",
  "success",
  "warning",
  "info",
];
const FILLED = [
  "primary",
  "secondary",
  "accent",
  "destructive",
  "danger",
  "success",
  "warning",
  "info",
];
const TINTED = ["danger", "success", "warning", "info"];

// Every pair the pages draw text with: a text colour on each surface, the
// text of a filled control on its fill, and a tinted badge's text on its tint.
function textPairs(): [string, string][] {
  return [
    ...TEXTS.flatMap((text) =>
      SURFACES.map((surface): [string, string] => [text, surface]),
    ),
    ...FILLED.map((fill): [string, string] => [`${fill}-foreground`, fill]),
    ...TINTED.map((tint): [string, string] => [
      `${tint}-muted-foreground`,
      `${tint}-muted`,
    ]),
  ];
}

describe("theme colours", () => {
  const all = themes();
  it.each(Object.keys(all))("%s: every text pair reads at 4.5:1", (name) => {
    const theme = all[name]!;
    const failing = textPairs()
      .map(([text, surface]) => {
        expect(theme[text], `${name} --${text}`).toBeDefined();
        expect(theme[surface], `${name} --${surface}`).toBeDefined();
        const ratio = contrastRatio(theme[text]!, theme[surface]!);
        return { pair: `${text} on ${surface}`, ratio: ratio.toFixed(2) };
      })
      .filter(({ ratio }) => Number(ratio) < 4.5);
    expect(failing).toEqual([]);
  });

  it.each(Object.entries(ARCHIVE_COLOURS))(
    "white type badge on the graph's %s colour",
    (_, colour) => {
      expect(contrastRatio("#ffffff", colour)).toBeGreaterThanOrEqual(4.5);
    },
  );
});
