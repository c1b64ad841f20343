import { describe, expect, it } from "vitest";
import type { RequiredDocOverride } from "../bridge/types";
import {
  missingDocRows,
  naOverrideMap,
  templatedArchiveCount,
} from "./missingDocs";
import { builtInTemplates } from "./templates";

const override = (
  archiveId: string,
  docKey: string,
  status: string,
): RequiredDocOverride => ({
  archiveId,
  docKey,
  status,
  reason: null,
  createdAt: "2026-01-01T00:00:00+00:00",
});

const archive = (id: string, templateId: string | null) => ({
  id,
  name: id.toUpperCase(),
  type: "person",
  templateId,
});

describe("naOverrideMap", () => {
  it("keeps only the na overrides, by archive", () => {
    const map = naOverrideMap([
      override("a", "passport", "na"),
      override("a", "permit", "na"),
      override("a", "address_proof", "waived"),
      override("b", "passport", "na"),
    ]);
    expect([...(map.get("a") ?? [])]).toEqual(["passport", "permit"]);
    expect([...(map.get("b") ?? [])]).toEqual(["passport"]);
  });
});

describe("missingDocRows", () => {
  const docs = [
    { archiveIds: ["a", "b"], documentType: "passport" },
    { archiveIds: ["b"], documentType: "language_test" },
    { archiveIds: ["c"], documentType: null },
  ];

  it("lists required and optional entries that nothing fulfils, most required first", () => {
    const rows = missingDocRows(
      [
        archive("a", "immigration-client"),
        archive("b", "immigration-client"),
        archive("c", "immigration-client"),
        archive("plain", null),
        archive("unknown", "gone-template"),
      ],
      docs,
      builtInTemplates,
      new Map(),
    );
    expect(
      rows.map((r) => [r.archiveId, r.missingRequired, r.missingOptional]),
    ).toEqual([
      [
        "c",
        [
          "templates.immigration_client.docs.passport",
          "templates.immigration_client.docs.permit",
        ],
        [
          "templates.immigration_client.docs.address_proof",
          "templates.immigration_client.docs.language_test",
        ],
      ],
      [
        "a",
        ["templates.immigration_client.docs.permit"],
        [
          "templates.immigration_client.docs.address_proof",
          "templates.immigration_client.docs.language_test",
        ],
      ],
      [
        "b",
        ["templates.immigration_client.docs.permit"],
        ["templates.immigration_client.docs.address_proof"],
      ],
    ]);
    expect(rows[0].templateName).toBe("templates.immigration_client.name");
  });

  it("skips what an na override covers, for that archive only", () => {
    const na = naOverrideMap([
      override("c", "passport", "na"),
      override("c", "permit", "na"),
      override("c", "address_proof", "na"),
      override("c", "language_test", "na"),
      override("a", "passport", "na"),
    ]);
    const rows = missingDocRows(
      [archive("c", "immigration-client"), archive("d", "immigration-client")],
      docs,
      builtInTemplates,
      na,
    );
    expect(rows.map((r) => r.archiveId)).toEqual(["d"]);
    expect(rows[0].missingRequired).toContain(
      "templates.immigration_client.docs.passport",
    );
  });

  it("shows a template with optional entries only as optional", () => {
    const rows = missingDocRows(
      [archive("s", "student")],
      [],
      builtInTemplates,
      new Map(),
    );
    expect(rows[0].missingRequired).toEqual([]);
    expect(rows[0].missingOptional).toHaveLength(4);
  });
});

describe("templatedArchiveCount", () => {
  it("counts archives with a template", () => {
    expect(
      templatedArchiveCount([
        { templateId: "student" },
        { templateId: null },
        { templateId: "gone" },
      ]),
    ).toBe(2);
  });
});
