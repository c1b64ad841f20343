import { describe, expect, it } from "vitest";
import type { Json } from "../bridge/types";
import { MAX_ARCHIVES_PER_FACT, suggestRelations } from "./relations";
import { testDoc, value } from "../testing/testDocument";

const doc = (archiveIds: string[], extractedFields: Json, ocrStatus = "done") =>
  testDoc({ archiveIds, extractedFields, ocrStatus });

describe("suggestRelations", () => {
  it("a shared e-mail address pairs two archives once", () => {
    const docs = [
      doc(["b"], { emails: [value("Ann@Mail.com")] }),
      doc(["a"], { emails: [value(" ann@mail.com")], names: [value("Ann")] }),
      doc(["a"], { emails: [value("ann@mail.com")] }),
    ];
    expect(suggestRelations(docs, [])).toEqual([
      {
        fromArchiveId: "a",
        toArchiveId: "b",
        shared: [{ type: "email", value: "Ann@Mail.com" }],
      },
    ]);
  });

  it("archives already related either way are not suggested", () => {
    const docs = [
      doc(["a"], { emails: [value("ann@mail.com")] }),
      doc(["b"], { emails: [value("ann@mail.com")] }),
    ];
    for (const [fromArchiveId, toArchiveId] of [
      ["a", "b"],
      ["b", "a"],
    ])
      expect(suggestRelations(docs, [{ fromArchiveId, toArchiveId }])).toEqual(
        [],
      );
  });

  it.each<{ name: string; f: Json }>([
    {
      name: "identity number of 3 characters",
      f: { idNumbers: [value("A 12")] },
    },
    { name: "e-mail without at sign", f: { emails: [value("annmail.com")] } },
    { name: "one-letter name", f: { names: [value(" A ")] } },
  ])("$name never links", ({ f }) => {
    expect(suggestRelations([doc(["a"], f), doc(["b"], f)], [])).toEqual([]);
  });

  it("names, identity numbers and employers match once normalised", () => {
    const docs = [
      doc(["a"], {
        names: [value("Ann  Lee")],
        idNumbers: [value("ab 1234")],
        additional: [
          { key: "Employer_Name", label: "", field: value("Acme Ltd") },
        ],
      }),
      doc(["b"], {
        names: [value("ann lee")],
        idNumbers: [value("AB1234")],
        additional: [{ key: "company", label: "", field: value("acme  ltd") }],
      }),
    ];
    expect(suggestRelations(docs, [])[0].shared).toEqual([
      { type: "name", value: "Ann  Lee" },
      { type: "idNumber", value: "ab 1234" },
      { type: "employer", value: "Acme Ltd" },
    ]);
  });

  it("unprocessed documents and documents outside archives give nothing", () => {
    const f = { emails: [value("ann@mail.com")] };
    expect(
      suggestRelations(
        [doc(["a"], f), doc(["b"], f, "pending"), doc([], f)],
        [],
      ),
    ).toEqual([]);
  });

  it("a fact held by more than the limit of archives suggests nothing", () => {
    const employer = (n: number) =>
      Array.from({ length: n }, (_, i) =>
        doc([`a${String(i).padStart(3, "0")}`], {
          additional: [{ key: "employer", label: "", field: value("Acme") }],
        }),
      );
    expect(suggestRelations(employer(MAX_ARCHIVES_PER_FACT), [])).toHaveLength(
      (MAX_ARCHIVES_PER_FACT * (MAX_ARCHIVES_PER_FACT - 1)) / 2,
    );
    expect(suggestRelations(employer(MAX_ARCHIVES_PER_FACT + 1), [])).toEqual(
      [],
    );
  });
});
