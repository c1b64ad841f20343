import { describe, expect, it } from "vitest";
import { testHit } from "../../core/testing/testRecords";
import { groupHits } from "./hitGroups";
import { readSearchViewConfig, searchViewConfig } from "./savedViewConfig";
import { piecesThatFit, snippetPieces } from "./snippetPieces";

describe("snippet pieces", () => {
  it.each([
    { snippet: "", want: [] },
    {
      snippet: "plain <b>text</b> & more",
      want: [["plain <b>text</b> & more", false]],
    },
    {
      snippet: "the \uE000lease\uE001 of \uE000Lyon\uE001",
      want: [
        ["the ", false],
        ["lease", true],
        [" of ", false],
        ["Lyon", true],
      ],
    },
    {
      name: "an unmatched start makes the rest bold",
      snippet: "a \uE000b c",
      want: [
        ["a ", false],
        ["b c", true],
      ],
    },
    {
      name: "an unmatched end only closes bold",
      snippet: "a\uE001 b",
      want: [
        ["a", false],
        [" b", false],
      ],
    },
    { snippet: "\uE000<script>\uE001", want: [["<script>", true]] },
  ])("splits $snippet", ({ snippet, want }) => {
    expect(snippetPieces(snippet).map((p) => [p.text, p.bold])).toEqual(want);
  });
});

const hit = (archiveId: string, archiveName: string, id: string) =>
  testHit(id, { archiveId, archiveName });

describe("groups", () => {
  it("groups by archive in order of first appearance, named by the first hit", () => {
    const groups = groupHits([
      hit("b", "Bréval", "1"),
      hit("a", "Ana", "2"),
      hit("b", "Breval renamed", "3"),
    ]);
    expect(
      groups.map((g) => [
        g.archiveId,
        g.archiveName,
        g.hits.map((h) => h.documentId),
      ]),
    ).toEqual([
      ["b", "Bréval", ["1", "3"]],
      ["a", "Ana", ["2"]],
    ]);
  });
});

describe("saved views", () => {
  it("keeps the query exactly as typed, spaces included", () => {
    const config = searchViewConfig("  lease  Lyon ", { fileTypes: ["pdf"] });
    expect(readSearchViewConfig(config)).toEqual({
      query: "  lease  Lyon ",
      filter: { fileTypes: ["pdf"] },
    });
  });

  it.each([
    { name: "not JSON", config: "{query", want: null },
    { name: "not an object", config: "[1]", want: null },
    { name: "no members", config: "{}", want: { query: "", filter: {} } },
  ])("reads a config that is $name", ({ config, want }) => {
    expect(readSearchViewConfig(config)).toEqual(want);
  });

  it("ignores ill-typed members and keeps the good ones", () => {
    const config = JSON.stringify({
      query: 42,
      filter: {
        archiveTypes: "person",
        fileTypes: ["pdf", 3],
        dateBasis: "expiry",
        dateFrom: 20260101,
        dateTo: "2026-12-31",
        hasExpiryDate: "yes",
        expiryWithinDays: 30,
      },
    });
    expect(readSearchViewConfig(config)).toEqual({
      query: "",
      filter: {
        dateBasis: "expiry",
        dateTo: "2026-12-31",
        expiryWithinDays: 30,
      },
    });
  });
});

describe("pieces that fit the snippet's lines", () => {
  const text = (pieces: { text: string; bold: boolean }[]) =>
    pieces.map((p) => (p.bold ? `[${p.text}]` : p.text)).join("");

  it.each([
    {
      name: "a short snippet stays whole",
      pieces: [
        { text: "the ", bold: false },
        { text: "lease", bold: true },
        { text: " of", bold: false },
      ],
      want: "the [lease] of",
    },
    {
      name: "narrow characters take a sixth of an em each",
      pieces: [{ text: "a".repeat(20), bold: false }],
      want: "a".repeat(12),
    },
    {
      name: "Chinese characters take half an em, and the cut may fall in a bold piece",
      pieces: [
        { text: "租约", bold: false },
        { text: "里昂市", bold: true },
        { text: "合同", bold: false },
      ],
      want: "租约[里昂]",
    },
    {
      name: "white space, combining marks and format characters take no room",
      pieces: [
        { text: "e\u0301\u200d  e\u0301\u200a".repeat(6) + "xyz", bold: false },
      ],
      want: "e\u0301\u200d  e\u0301\u200a".repeat(6),
    },
  ])("$name", ({ pieces, want }) => {
    // One line of two ems: twelve sixths.
    expect(text(piecesThatFit(pieces, 1, 2))).toBe(want);
  });
});
