import { describe, expect, it } from "vitest";
import { indexFiledDocuments, suggestArchive } from "./suggestions";

const values = (...texts: string[]) =>
  texts.map((value) => ({ value, confidence: 0.9, needsReview: false }));
const doc = (
  fields: { names?: string[]; emails?: string[]; idNumbers?: string[] },
  archiveIds: string[] = [],
) => ({
  archiveIds,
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
  const filed = indexFiledDocuments([
    doc({ emails: ["billing@acme.example"] }, ["a"]),
    doc({ names: ["Li Wei"] }, ["c"]),
    doc({ names: ["O'Brien"] }, ["c"]),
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
    const gone = indexFiledDocuments([
      doc({ emails: ["a@b.example"] }, ["deleted"]),
    ]);
    expect(
      suggestArchive(doc({ emails: ["a@b.example"] }), archives, gone),
    ).toBeNull();
  });
});
