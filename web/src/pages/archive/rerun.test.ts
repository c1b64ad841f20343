import { describe, expect, it, vi } from "vitest";
import type { SaveClassification } from "../../core/ai/classification";
import type { Json } from "../../core/bridge/types";
import { rerunDocumentAi, type RerunDeps } from "./rerun";

const user = (key: string, v: string) => ({
  key,
  label: key,
  field: { value: v, confidence: 1, needsReview: false, source: "user" },
});
const ai = (key: string, v: string) => ({
  key,
  label: key,
  field: { value: v, confidence: 0.85, needsReview: true, source: "ai" },
});

function setup(discover: RerunDeps["discover"], type = "passport") {
  const calls: [string, ...unknown[]][] = [];
  const documentsApi = {
    updateClassification: async (...a: unknown[]) =>
      void calls.push(["classification", ...a]),
    updateTags: async (...a: unknown[]) => void calls.push(["tags", ...a]),
    updateFields: async (...a: unknown[]) => void calls.push(["fields", ...a]),
  };
  const deps = {
    api: { documentsApi },
    model: "m",
    classify: async (
      id: string,
      _text: string,
      _model: string,
      save: SaveClassification,
    ) => save(id, type, "sum", []),
    discover,
    log: vi.fn(),
  } as unknown as RerunDeps;
  return { calls, deps };
}

const stored: Json = {
  names: [{ value: "Ann", confidence: 0.9, needsReview: false }],
  additional: [user("visa_type", "B2"), ai("issuer", "old")],
};

describe("rerunDocumentAi", () => {
  it("keeps the user's fields and adds the found ones not taken", async () => {
    const { calls, deps } = setup(async () => [
      { key: "visa_type", label: "Visa", value: "F1" },
      { key: "nationality", label: "nationality", value: "FR" },
    ]);
    await rerunDocumentAi(
      { id: "d", ocrText: "text", extractedFields: stored },
      deps,
    );
    expect(calls.slice(0, 2)).toEqual([
      ["classification", "d", "passport", "sum"],
      ["tags", "d", "[]"],
    ]);
    const [, id, json] = calls[2];
    expect(id).toBe("d");
    const fields = JSON.parse(json as string);
    expect(fields.names).toEqual((stored as { names: Json }).names);
    expect(fields.additional).toEqual([
      user("visa_type", "B2"),
      ai("nationality", "FR"),
    ]);
  });

  it("a failed discovery leaves the stored fields alone", async () => {
    const { calls, deps } = setup(async () => {
      throw new Error("timed out");
    });
    await rerunDocumentAi(
      { id: "d", ocrText: "text", extractedFields: stored },
      deps,
    );
    expect(calls.map((c) => c[0])).toEqual(["classification", "tags"]);
  });

  it("a document without text is left alone", async () => {
    const discover = vi.fn();
    const { calls, deps } = setup(discover);
    await rerunDocumentAi(
      { id: "d", ocrText: "  ", extractedFields: stored },
      deps,
    );
    expect(calls).toEqual([]);
    expect(discover).not.toHaveBeenCalled();
  });
});
