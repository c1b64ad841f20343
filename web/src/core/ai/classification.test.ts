import { describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import { createAiRequestQueue, type AiPriority } from "./aiQueue";
import {
  runClassification,
  runFieldDiscovery,
  type ModelDeps,
} from "./classification";
import type { CommandArgs } from "../bridge/transport";
import type { CustomDocTypeLabels } from "./prompts";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import type { OllamaMessage } from "../bridge/types";

// Answers each completion by the kind of prompt it carries.
function completions(replies: {
  classify?: FakeAnswer;
  summary?: FakeAnswer;
  discover?: FakeAnswer;
}): FakeAnswer {
  return (args: CommandArgs) => {
    const system = (args.messages as OllamaMessage[])[0].content;
    const answer = system.startsWith("You are a document classifier")
      ? replies.classify
      : system.startsWith("You are a document summarizer")
        ? replies.summary
        : replies.discover;
    if (answer === undefined) throw "Ollama HTTP 500 Internal Server Error";
    if (typeof answer === "function") return answer(args);
    if ("error" in answer) throw answer.error;
    return answer.value;
  };
}

function setUp(complete: FakeAnswer, customTypes: CustomDocTypeLabels[] = []) {
  const program = fakeProgram({ ollama_complete: complete });
  const queue = createAiRequestQueue();
  const submitted: { label: string; priority: AiPriority }[] = [];
  const logged: string[] = [];
  const deps: ModelDeps = {
    api: createCommandGroups(program.invoke),
    submit: (label, priority, run) => {
      submitted.push({ label, priority });
      return queue.submit(label, priority, run);
    },
    customDocTypes: async () => customTypes,
    log: (...parts) => void logged.push(parts.map(String).join(" ")),
  };
  const saved: unknown[][] = [];
  const save = async (...args: unknown[]) => void saved.push(args);
  return { program, deps, submitted, logged, saved, save };
}

describe("runClassification", () => {
  it("saves type, summary and tags once, through the queue at normal priority", async () => {
    const s = setUp(
      completions({
        classify: {
          value:
            '<think></think>```json\n{"document_type":"permit","tags":["Study Permit","IRCC"]}\n```',
        },
        summary: { value: '{"summary":" A study permit for Ana. "}' },
      }),
    );
    await runClassification(
      "d1",
      "STUDY PERMIT ...",
      "qwen3:8b",
      s.save,
      s.deps,
    );
    expect(s.saved).toEqual([
      ["d1", "permit", "A study permit for Ana.", ["study_permit", "ircc"]],
    ]);
    expect(s.submitted).toEqual([
      { label: "classification", priority: "normal" },
      { label: "summary", priority: "normal" },
    ]);
    const [classify, summary] = s.program.argsOf("ollama_complete");
    expect(classify.model).toBe("qwen3:8b");
    expect("timeoutSecs" in classify).toBe(false);
    expect((summary.messages as OllamaMessage[])[1].content).toMatch(
      /^In one sentence, state: applicant name/,
    );
  });

  it.each([
    {
      name: "an unreachable server",
      classify: { error: "connection refused" },
    },
    { name: "an answer that is not JSON", classify: { value: "echo: hello" } },
  ])("saves nothing after $name", async ({ classify }) => {
    const s = setUp(completions({ classify, summary: { value: "{}" } }));
    await runClassification("d1", "text", "qwen3:8b", s.save, s.deps);
    expect(s.saved).toEqual([]);
    expect(s.program.argsOf("ollama_complete")).toHaveLength(1);
    expect(s.logged[0]).toMatch(/^\[AI\] classification failed:/);
  });

  it.each([
    { name: "fails", summary: { error: "timed out" } },
    { name: "is not JSON", summary: { value: "A permit." } },
  ])(
    "saves type and tags without summary when the summary $name",
    async ({ summary }) => {
      const s = setUp(
        completions({
          classify: { value: '{"document_type":"invoice","tags":["ACME"]}' },
          summary,
        }),
      );
      await runClassification("d1", "text", "m", s.save, s.deps);
      expect(s.saved).toEqual([["d1", "invoice", undefined, ["acme"]]]);
      expect(s.logged[0]).toMatch(
        /^\[AI\] summarization failed; saving classification without summary:/,
      );
    },
  );

  it("accepts a custom type and names it in the prompt", async () => {
    const s = setUp(
      completions({
        classify: { value: '{"document_type":"lease","tags":[]}' },
        summary: { value: '{"summary":"A lease."}' },
      }),
      [{ key: "lease", labels: '{"en":"Lease","fr":"Bail"}' }],
    );
    await runClassification("d1", "text", "m", s.save, s.deps);
    expect(s.saved).toEqual([["d1", "lease", "A lease.", []]]);
    const system = (
      s.program.argsOf("ollama_complete")[0].messages as OllamaMessage[]
    )[0].content;
    expect(system).toContain(
      '- lease: user-defined type meaning "Lease / Bail"\n',
    );
  });
});

describe("runFieldDiscovery", () => {
  it("asks with a 90-second limit and keeps the usable fields", async () => {
    const s = setUp(
      completions({
        discover: {
          value:
            '```json\n{"fields":[{"key":"Permit Number","label":"Permit no.","value":" F123 "},{"key":"x","label":"X","value":" "}]}\n```',
        },
      }),
    );
    const fields = await runFieldDiscovery(
      "text",
      "permit",
      "qwen3:8b",
      s.deps,
    );
    expect(fields).toEqual([
      { key: "permit_number", label: "Permit no.", value: "F123" },
    ]);
    expect(s.program.argsOf("ollama_complete")[0].timeoutSecs).toBe(90);
    expect(s.submitted).toEqual([
      { label: "field-discovery", priority: "normal" },
    ]);
  });

  it("gives no fields for an answer that is not JSON", async () => {
    const s = setUp(completions({ discover: { value: "I found nothing" } }));
    expect(await runFieldDiscovery("text", "other", "m", s.deps)).toEqual([]);
    expect(s.logged[0]).toMatch(/^\[AI\] discovery JSON parse failed:/);
  });

  it("fails when the request fails", async () => {
    const s = setUp(
      completions({ discover: { error: "operation timed out" } }),
    );
    await expect(runFieldDiscovery("text", "other", "m", s.deps)).rejects.toBe(
      "operation timed out",
    );
  });
});
