import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../../core/bridge/api";
import { fakeProgram } from "../../core/testing/fakeInvoke";
import { reclassifyUntyped, type ReclassifyDeps } from "./reclassify";

const docs = [
  { id: "d1", documentType: null },
  { id: "d2", documentType: "other" },
  { id: "d3", documentType: "invoice" },
  { id: "d4", documentType: "" },
];
const texts: Record<string, string | null> = {
  d1: "Lease of flat",
  d2: "???",
  d4: "  ",
};

function setup(classifyAs: Record<string, string>, models = ["qwen3:8b"]) {
  const program = fakeProgram({
    check_ollama: { value: models },
    list_report_documents: { value: docs },
    get_document: (args) => ({
      id: args.id,
      ocrText: texts[args.id as string],
    }),
    update_document_classification: { value: null },
    update_document_tags: { value: null },
  });
  const progress: string[] = [];
  const deps: ReclassifyDeps = {
    api: createCommandGroups(program.invoke),
    model: "qwen3:8b",
    classify: async (id, _text, _model, save) => {
      if (classifyAs[id] === "throw") throw "model timed out";
      await save(id, classifyAs[id] ?? "other", "a summary", ["home"]);
    },
    onProgress: (done, total) => progress.push(`${done}/${total}`),
    log: () => undefined,
  };
  return { program, deps, progress };
}

describe("reclassifyUntyped", () => {
  it("stores the new types of the untyped documents with text", async () => {
    const { program, deps, progress } = setup({ d1: "lease", d2: "throw" });
    expect(await reclassifyUntyped(deps)).toBe(1);
    expect(program.argsOf("get_document").map((a) => a.id)).toEqual([
      "d1",
      "d2",
      "d4",
    ]);
    expect(program.argsOf("update_document_classification")).toEqual([
      { id: "d1", documentType: "lease", summary: "a summary" },
    ]);
    expect(program.argsOf("update_document_tags")).toEqual([
      { id: "d1", tagsJson: '["home"]' },
    ]);
    expect(progress).toEqual(["0/3", "1/3", "2/3", "3/3"]);
  });

  it("changes nothing when the model still says other", async () => {
    const { program, deps } = setup({});
    expect(await reclassifyUntyped(deps)).toBe(0);
    expect(program.commands()).not.toContain("update_document_classification");
  });

  it("runs nothing without a chat model", async () => {
    const { program, deps } = setup({ d1: "lease" }, ["bge-m3"]);
    expect(await reclassifyUntyped(deps)).toBe(0);
    expect(program.commands()).toEqual(["check_ollama"]);
  });
});
