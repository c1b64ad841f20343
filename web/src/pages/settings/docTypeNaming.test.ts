import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../../core/bridge/api";
import { fakeProgram } from "../../core/testing/fakeInvoke";
import {
  checkProposal,
  NAMING_SYSTEM_MESSAGE,
  proposeDocTypeNames,
  readNamingReply,
  typeCountWarns,
  typedProposal,
} from "./docTypeNaming";

describe("readNamingReply", () => {
  it("reads the labels and cleans the key", () => {
    expect(
      readNamingReply(
        '<think>hm</think>```json\n{"en":" Residence Certificate ","zh-CN":"居住证明","fr":"","key":"Residence-Certificate_"}\n```',
      ),
    ).toEqual({
      key: "residence_certificate",
      labels: { en: "Residence Certificate", "zh-CN": "居住证明" },
    });
  });

  it.each([
    { name: "no JSON", reply: "Sure! Here you go." },
    { name: "no label", reply: '{"en":"  ","key":"x_y"}' },
    { name: "a list", reply: '["en"]' },
  ])("gives nothing for $name", ({ reply }) => {
    expect(readNamingReply(reply)).toBeNull();
  });

  it("keeps an empty key for the user to fill in", () => {
    expect(readNamingReply('{"fr":"Bail","key":7}')).toEqual({
      key: "",
      labels: { fr: "Bail" },
    });
  });
});

describe("proposeDocTypeNames", () => {
  it("asks the active model with the naming instructions", async () => {
    const program = fakeProgram({
      check_ollama: { value: ["qwen3:8b"] },
      ollama_complete: {
        value: '{"en":"Lease","zh-CN":"租约","fr":"Bail","key":"lease"}',
      },
    });
    const proposal = await proposeDocTypeNames(
      "  bail  ",
      "qwen3:8b",
      createCommandGroups(program.invoke),
    );
    expect(proposal).toEqual({
      key: "lease",
      labels: { en: "Lease", "zh-CN": "租约", fr: "Bail" },
    });
    expect(program.argsOf("ollama_complete")).toEqual([
      {
        model: "qwen3:8b",
        messages: [
          { role: "system", content: NAMING_SYSTEM_MESSAGE },
          { role: "user", content: "bail" },
        ],
      },
    ]);
  });

  it.each([
    { name: "no catalogue model", models: { value: ["llama3"] } },
    { name: "no server", models: { error: "connection refused" } },
  ])("gives nothing with $name", async ({ models }) => {
    const program = fakeProgram({ check_ollama: models });
    expect(
      await proposeDocTypeNames(
        "x",
        "qwen3:8b",
        createCommandGroups(program.invoke),
      ),
    ).toBeNull();
    expect(program.commands()).not.toContain("ollama_complete");
  });

  it("falls back to the typed name: Residence Certificate", () => {
    expect(typedProposal(" Residence  Certificate ")).toEqual({
      key: "residence_certificate",
      labels: {
        en: "Residence  Certificate",
        "zh-CN": "Residence  Certificate",
        fr: "Residence  Certificate",
      },
    });
  });
});

describe("checkProposal", () => {
  it.each([
    { key: "passport", want: "doc_types.key_built_in" },
    { key: "a", want: "doc_types.key_invalid" },
    { key: "a_", want: "doc_types.key_invalid" },
    { key: "Lease", want: "doc_types.key_invalid" },
    { key: "x".repeat(33), want: "doc_types.key_invalid" },
  ])("refuses $key", ({ key, want }) => {
    expect(checkProposal({ key, labels: { en: "Name" } })).toEqual({
      problem: want,
    });
  });

  it("asks for one name when every label is blank", () => {
    expect(
      checkProposal({ key: "lease", labels: { en: " ", fr: "" } }),
    ).toEqual({
      problem: "doc_types.labels_required",
    });
  });

  it("saves the trimmed key and the names given", () => {
    expect(
      checkProposal({
        key: " lease ",
        labels: { en: " Lease ", "zh-CN": "", fr: "Bail" },
      }),
    ).toEqual({ saved: { key: "lease", labels: { en: "Lease", fr: "Bail" } } });
  });
});

describe("the soft cap of types", () => {
  it.each([
    { count: 19, want: false },
    { count: 20, want: true },
    { count: 21, want: true },
  ])("$count types warn: $want", ({ count, want }) => {
    expect(typeCountWarns(count)).toBe(want);
  });
});
