import { describe, expect, it } from "vitest";
import normalForms from "./normal-forms.json";
import {
  indexFiledValues,
  normalForm,
  suggestArchive,
  valuesToMatch,
} from "./suggestions";

const values = (...texts: string[]) =>
  texts.map((value) => ({ value, confidence: 0.9, needsReview: false }));
const doc = (fields: {
  names?: string[];
  emails?: string[];
  idNumbers?: string[];
}) => ({
  extractedFields: {
    names: values(...(fields.names ?? [])),
    emails: values(...(fields.emails ?? [])),
    idNumbers: values(...(fields.idNumbers ?? [])),
  },
});

const archives = [
  { id: "a", name: "Acme Holdings" },
  { id: "b", name: "Jean Tremblay" },
  { id: "c", name: "Case 2024" },
  { id: "x", name: "X" },
];

describe("suggestArchive", () => {
  const filed = indexFiledValues([
    { archiveId: "a", value: "billing@acme.example" },
    { archiveId: "c", value: "Li Wei" },
    { archiveId: "c", value: "O'Brien" },
  ]);

  it.each([
    [
      "an archive-name match is scored first and wins the tie",
      doc({ names: ["Jean-Tremblay"], emails: ["billing@acme.example"] }),
      {
        archiveId: "b",
        confidence: "high",
        evidence: ["Jean-Tremblay", "billing@acme.example"],
      },
    ],
    [
      "a name found in a filed document alone needs review",
      doc({ names: ["li wei"] }),
      { archiveId: "c", confidence: "review", evidence: ["li wei"] },
    ],
    [
      "a one-character archive name matches only itself",
      doc({ names: ["x."] }),
      null,
    ],
    ["an apostrophe is kept", doc({ names: ["OBrien"] }), null],
    ["dashes alone are no value", doc({ names: ["--"] }), null],
    ["an initial is no value", doc({ names: ["J."] }), null],
    ["no values", doc({}), null],
  ])("%s", (_name, inbox, want) => {
    const got = suggestArchive(inbox, archives, filed);
    if (want === null) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
  });

  it("a one-character archive name matches a name equal to it", () => {
    expect(suggestArchive(doc({ names: ["X "] }), archives, filed)).toBeNull();
    expect(
      suggestArchive(doc({ names: ["x-x"] }), [{ id: "x", name: "xx" }], filed)
        ?.archiveId,
    ).toBe("x");
  });

  it("drops an archive no longer in the list", () => {
    const gone = indexFiledValues([
      { archiveId: "deleted", value: "a@b.example" },
    ]);
    expect(
      suggestArchive(doc({ emails: ["a@b.example"] }), archives, gone),
    ).toBeNull();
  });
});

describe("indexFiledValues", () => {
  it("joins the ways a value is written and keeps the order archives come in", () => {
    const index = indexFiledValues([
      { archiveId: "b", value: "ID 12-34" },
      { archiveId: "a", value: "id1234" },
      { archiveId: "b", value: "id 1234" },
    ]);
    expect([...(index.get("id1234") ?? [])]).toEqual(["b", "a"]);
  });

  it("leaves out filed values too short to tell archives apart", () => {
    const index = indexFiledValues([
      { archiveId: "a", value: "--" },
      { archiveId: "a", value: "J." },
      { archiveId: "a", value: " x " },
    ]);
    expect(index.size).toBe(0);
  });

  it("a tie between filed archives goes to the one listed first", () => {
    const filed = indexFiledValues([
      { archiveId: "c", value: "shared@example.org" },
      { archiveId: "a", value: "shared@example.org" },
    ]);
    expect(
      suggestArchive(doc({ emails: ["shared@example.org"] }), archives, filed),
    ).toMatchObject({ archiveId: "c", confidence: "high" });
  });
});

describe("valuesToMatch", () => {
  it("asks once for each value of the processed documents only", () => {
    const processed = (fields: Parameters<typeof doc>[0]) => ({
      ...doc(fields),
      ocrStatus: "done",
    });
    expect(
      valuesToMatch([
        processed({ names: ["Li Wei", "J."], emails: ["a@b.example"] }),
        processed({ names: ["Li Wei"], idNumbers: ["AB 12", "--"] }),
        { ...doc({ names: ["Still Reading"] }), ocrStatus: "processing" },
      ]),
    ).toEqual(["AB 12", "Li Wei", "a@b.example"]);
  });
});

// The library keeps filed values in the same normal form (its own test reads
// this table too), so the ones it picks are the ones the page would match.
describe("normalForm", () => {
  it.each(normalForms)("$why", ({ written, normal }) => {
    expect(normalForm(written)).toBe(normal);
  });
});
