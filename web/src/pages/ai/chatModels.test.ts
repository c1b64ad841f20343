import { describe, expect, it } from "vitest";
import { testArchive } from "../../core/testing/testRecords";
import {
  chatModels,
  modelTierKey,
  modelToUse,
  scopeMenuArchives,
} from "./chatModels";

describe("the model that answers", () => {
  it.each([
    {
      name: "the active one installed",
      installed: ["bge-m3", "qwen3:8b"],
      want: "qwen3:8b",
    },
    {
      name: "installed as :latest",
      installed: ["mistral:latest"],
      active: "mistral",
      want: "mistral",
    },
    {
      name: "the first chat model, never the embedding one",
      installed: ["bge-m3:latest", "qwen3:14b"],
      want: "qwen3:14b",
    },
    {
      name: "only the embedding model: the active one",
      installed: ["bge-m3"],
      want: "qwen3:8b",
    },
    { name: "nothing installed", installed: [], want: "qwen3:8b" },
  ])("$name", ({ installed, active = "qwen3:8b", want }) => {
    expect(modelToUse(active, installed)).toBe(want);
  });

  it("offers every installed model but the embedding one, with tier names", () => {
    expect(chatModels(["bge-m3:latest", "qwen3:4b-nothink", "llama3"])).toEqual(
      ["qwen3:4b-nothink", "llama3"],
    );
    expect(chatModels(["bge-m3"])).toEqual([]);
    expect(modelTierKey("qwen3:4b-nothink")).toBe("ai_chat.model_fast");
    expect(modelTierKey("qwen3:30b")).toBe("ai_chat.model_max");
    expect(modelTierKey("llama3")).toBeUndefined();
  });
});

const archive = (id: string) => testArchive(id);

describe("the scope menu", () => {
  it("puts recent archives that exist first and shows ten at most", () => {
    const archives = Array.from({ length: 14 }, (_, i) => archive(`a${i}`));
    const menu = scopeMenuArchives(archives, ["a12", "gone", "a3"]);
    expect(menu.map((a) => a.id)).toEqual([
      "a12",
      "a3",
      "a0",
      "a1",
      "a2",
      "a4",
      "a5",
      "a6",
      "a7",
      "a8",
    ]);
  });
});
