import { describe, expect, it } from "vitest";
import {
  archiveDocumentPath,
  archivePath,
  isArchivePage,
  isKnownRoute,
  isWorkbenchActive,
} from "./routes";

describe("isKnownRoute", () => {
  it.each([
    ["/", true],
    ["/settings", true],
    ["/settings/", true],
    ["/archives/a1", true],
    ["/archives", true],
    ["/no-such-page", false],
    ["/settings/extra", false],
    ["/archives/a1/extra", false],
  ])("%s -> %s", (path, want) => {
    expect(isKnownRoute(path)).toBe(want);
  });
});

describe("isArchivePage", () => {
  it.each([
    ["/archives/a1", true],
    ["/archives/a1/", true],
    ["/archives", false],
    ["/archives/", false],
    ["/archives/a1/extra", false],
    ["/inbox", false],
  ])("%s -> %s", (path, want) => {
    expect(isArchivePage(path)).toBe(want);
  });
});

describe("isWorkbenchActive", () => {
  it.each([
    ["/", true],
    ["/inbox", true],
    ["/processing", true],
    ["/reminders", true],
    ["/archives", false],
    ["/search", false],
    ["/settings", false],
  ])("%s -> %s", (path, want) => {
    expect(isWorkbenchActive(path)).toBe(want);
  });
});

describe("archivePath", () => {
  it("keeps an odd id inside one segment", () => {
    expect(archivePath("a/b c")).toBe("/archives/a%2Fb%20c");
    expect(isArchivePage(archivePath("a/b c"))).toBe(true);
  });

  it("names a document to open, and its page when given", () => {
    expect(archiveDocumentPath("a 1", "d&2")).toBe(
      "/archives/a%201?tab=files&doc=d%262",
    );
    expect(archiveDocumentPath("a1", "d2", 3)).toBe(
      "/archives/a1?tab=files&doc=d2&page=3",
    );
  });
});
