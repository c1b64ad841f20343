// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { applyTheme, resolveTheme, watchTheme } from "./theme";
import { createAppStore, type Theme } from "../stores/appStore";

describe("resolveTheme and applyTheme", () => {
  it.each([
    { theme: "light", systemDark: true, classes: [], scheme: "light" },
    { theme: "dark", systemDark: false, classes: ["dark"], scheme: "dark" },
    { theme: "sepia", systemDark: true, classes: ["sepia"], scheme: "light" },
    { theme: "system", systemDark: true, classes: ["dark"], scheme: "dark" },
    { theme: "system", systemDark: false, classes: [], scheme: "light" },
  ] as const)(
    "$theme with a dark system: $systemDark",
    ({ theme, systemDark, classes, scheme }) => {
      const root = document.createElement("html");
      root.classList.add("dark", "sepia", "keep-me");
      applyTheme(root, resolveTheme(theme, systemDark));
      expect([...root.classList].filter((c) => c !== "keep-me")).toEqual(
        classes,
      );
      expect(root.classList.contains("keep-me")).toBe(true);
      expect(root.style.colorScheme).toBe(scheme);
    },
  );
});

// A media query whose answer the test changes.
function fakeMedia(matches: boolean) {
  const target = new EventTarget();
  const media = Object.assign(target, {
    matches,
    media: "(prefers-color-scheme: dark)",
  });
  const flip = (next: boolean) => {
    media.matches = next;
    target.dispatchEvent(new Event("change"));
  };
  return { media: media as unknown as MediaQueryList, flip };
}

describe("watchTheme", () => {
  it("follows the system only while the theme is system", () => {
    const root = document.createElement("html");
    const store = createAppStore();
    const { media, flip } = fakeMedia(false);
    const stop = watchTheme(root, media, store);
    expect(root.className).toBe("");

    flip(true);
    expect(root.className).toBe("dark");

    const set = (theme: Theme) => store.getState().setTheme(theme);
    set("sepia");
    expect(root.className).toBe("sepia");
    flip(false);
    expect(root.className).toBe("sepia");
    expect(root.style.colorScheme).toBe("light");

    stop();
    set("dark");
    expect(root.className).toBe("sepia");
  });
});
