import { describe, expect, it } from "vitest";
import {
  classificationMessages,
  customTypeLines,
  discoveryMessages,
  normalizeTags,
  readClassificationReply,
  readDiscoveredFields,
  readSummaryReply,
  stripModelReply,
  summaryMessages,
} from "./prompts";

const BUILT_IN_LIST =
  "enrollment_letter, employment_letter, reference_letter, government_letter, contract, invoice, receipt, passport, permit, medical_record, insurance, bank_statement, tax_document, other";
const CHINESE_LINE =
  "enrollment_letter=在读证明, employment_letter=在职证明, reference_letter=推荐信, government_letter=政府信函, permit=许可证/签证, bank_statement=银行对账单, tax_document=税务文件";

describe("stripModelReply", () => {
  it.each([
    { name: "plain JSON", reply: '{"a":1}', want: '{"a":1}' },
    {
      name: "a thinking block, then a fence with a language tag",
      reply:
        '<think>\nthe user wants JSON\n</think>\n\n```json\n{"a":1}\n```\n',
      want: '{"a":1}',
    },
    {
      name: "tags and language tag in capitals",
      reply: '<THINK>x</Think>```JSON {"a":1} ```',
      want: '{"a":1}',
    },
    {
      name: "two thinking blocks",
      reply: '<think>a</think>{"a":<think>b</think>1}',
      want: '{"a":1}',
    },
    {
      name: "a fence without language tag",
      reply: '```\n{"a":1}\n```',
      want: '{"a":1}',
    },
    {
      name: "backquotes inside the JSON stay",
      reply: '{"code":"```x```"}',
      want: '{"code":"```x```"}',
    },
    {
      name: "a fence in the middle is no fence",
      reply: 'text ```json {"a":1}',
      want: 'text ```json {"a":1}',
    },
  ])("$name", ({ reply, want }) => {
    expect(stripModelReply(reply)).toBe(want);
  });
});

describe("classification prompt", () => {
  const text = "x".repeat(10_000);

  it("lists the built-in types and ends with the Chinese names", () => {
    const [system, user] = classificationMessages(text, []);
    const rows = system.content.split("\n");
    expect(rows).toHaveLength(11);
    expect(rows[0]).toBe(
      "You are a document classifier. Output ONLY valid JSON with exactly two fields:",
    );
    expect(rows[1]).toBe(`"document_type": one of [${BUILT_IN_LIST}]`);
    expect(rows[9]).toBe(
      "Quick rule: if the document mentions 'Study Permit', 'Work Permit', 'LMIA', 'Visitor Visa', 'Temporary Resident' as the SUBJECT, output permit.",
    );
    expect(rows[10]).toBe(CHINESE_LINE);
    expect(system.role).toBe("system");
    expect(user).toEqual({
      role: "user",
      content: `Classify this document:\n\n${"x".repeat(2000)}`,
    });
  });

  it.each([
    {
      name: "same English and Chinese name, a different French one",
      types: [
        {
          key: "lease",
          labels: '{"en":"Lease","zh-CN":"Lease","fr":"Bail"}',
        },
      ],
      allowed: `${BUILT_IN_LIST}, lease`,
      lines: ['- lease: user-defined type meaning "Lease / Bail"'],
    },
    {
      name: "a type without names is allowed but gets no line",
      types: [
        { key: "visa_stamp", labels: "{}" },
        { key: "deed", labels: '{"en":"Deed","fr":7}' },
        { key: "memo", labels: "not json" },
      ],
      allowed: `${BUILT_IN_LIST}, visa_stamp, deed, memo`,
      lines: ['- deed: user-defined type meaning "Deed"'],
    },
  ])("custom types: $name", ({ types, allowed, lines }) => {
    const [system] = classificationMessages("text", types);
    const rows = system.content.split("\n");
    expect(rows[1]).toBe(`"document_type": one of [${allowed}]`);
    expect(rows.slice(10, 10 + lines.length)).toEqual(lines);
    expect(rows[10 + lines.length]).toBe(CHINESE_LINE);
    expect(rows).toHaveLength(11 + lines.length);
  });

  it("writes each custom line ending with a line feed", () => {
    expect(
      customTypeLines([
        { key: "a_b", labels: '{"en":"One"}' },
        { key: "c_d", labels: '{"en":"Two","fr":"Deux"}' },
      ]),
    ).toBe(
      '- a_b: user-defined type meaning "One"\n- c_d: user-defined type meaning "Two / Deux"\n',
    );
  });
});

describe("summary prompt", () => {
  it.each([
    {
      type: "invoice",
      instruction:
        "In one sentence, state: payer, payee, amount, date, and purpose.",
    },
    {
      type: "permit",
      instruction:
        "In one sentence, state: applicant name, application type, application number if present, and current status.",
    },
    {
      type: "passport",
      instruction:
        "Provide a concise summary in 1-3 sentences in the same language as the document.",
    },
    {
      type: "toString",
      instruction:
        "Provide a concise summary in 1-3 sentences in the same language as the document.",
    },
  ])("$type", ({ type, instruction }) => {
    const [system, user] = summaryMessages("y".repeat(2500), type);
    expect(system.content).toBe(
      'You are a document summarizer. Output ONLY valid JSON: {"summary": "..."}. Write the summary in the same language as the document. Maximum 150 words.',
    );
    expect(user.content).toBe(
      `${instruction}\n\nDocument:\n${"y".repeat(2000)}`,
    );
  });
});

describe("field discovery prompt", () => {
  it.each([
    {
      type: "receipt",
      instruction:
        "For a receipt, useful fields often include: merchant_name, total_amount, currency, payment_method, transaction_id.",
    },
    {
      type: "other",
      instruction:
        "For a other, identify any document-specific structured information.",
    },
    {
      type: "lease",
      instruction:
        "For a lease, identify any document-specific structured information.",
    },
  ])("$type", ({ type, instruction }) => {
    const [system, user] = discoveryMessages("z".repeat(10_000), type);
    const rows = system.content.split("\n");
    expect(rows).toHaveLength(10);
    expect(rows[1]).toBe("");
    expect(rows[9]).toBe("- prefer document-specific fields over generic ones");
    expect(user.content).toBe(
      `${instruction}\n\nDocument text:\n${"z".repeat(3000)}`,
    );
  });
});

describe("tags", () => {
  it.each([
    {
      name: "the permit example",
      type: "permit",
      raw: ["Study Permit", "permit", "study permit", "-x-", 5, "a", "b"],
      want: ["study_permit", "x", "a"],
    },
    {
      name: "not a list",
      type: "other",
      raw: "study_permit",
      want: [],
    },
    {
      name: "only punctuation or blanks",
      type: "other",
      raw: ["  ", "--", "é"],
      want: [],
    },
    {
      name: "inner characters become underscores",
      type: "invoice",
      raw: [" ACME Corp. ", "Q3/2024"],
      want: ["acme_corp", "q3_2024"],
    },
  ])("$name", ({ raw, type, want }) => {
    expect(normalizeTags(raw, type)).toEqual(want);
  });
});

describe("reading replies", () => {
  const allowed = ["invoice", "other", "lease"];

  it.each([
    {
      name: "an allowed type",
      reply: '{"document_type":"lease","tags":["Rent"]}',
      want: { documentType: "lease", tags: ["rent"] },
    },
    {
      name: "a type with a trailing space is not allowed",
      reply: '{"document_type":"invoice ","tags":["other","Bill"]}',
      want: { documentType: "other", tags: ["bill"] },
    },
    {
      name: "a missing type and tags",
      reply: "```json\n{}\n```",
      want: { documentType: "other", tags: [] },
    },
  ])("classification: $name", ({ reply, want }) => {
    expect(readClassificationReply(reply, allowed)).toEqual(want);
  });

  it("refuses a classification that is not JSON", () => {
    expect(() => readClassificationReply("echo: hello", allowed)).toThrow();
  });

  it.each([
    { reply: '{"summary":"  Two lines.  "}', want: "Two lines." },
    { reply: '{"summary":42}', want: undefined },
    { reply: "[]", want: undefined },
  ])("summary of $reply", ({ reply, want }) => {
    expect(readSummaryReply(reply)).toBe(want);
  });

  it("keeps the first six usable discovered fields", () => {
    const field = (i: number) => ({
      key: ` Field ${i}`,
      label: ` Label ${i} `,
      value: ` v${i} `,
    });
    const fields = [
      { key: "blank", label: "Blank", value: "   " },
      { key: "n", label: "Number", value: 3 },
      { key: "_Visa-Type_", label: "Type", value: "Study" },
      ...Array.from({ length: 8 }, (_, i) => field(i)),
    ];
    const kept = readDiscoveredFields({ fields });
    expect(kept).toHaveLength(6);
    expect(kept[0]).toEqual({
      key: "_visa_type_",
      label: "Type",
      value: "Study",
    });
    expect(kept[1]).toEqual({ key: "field_0", label: "Label 0", value: "v0" });
    expect(kept[5].key).toBe("field_4");
  });

  it.each([{ parsed: { fields: "none" } }, { parsed: [] }, { parsed: null }])(
    "finds no fields in $parsed",
    ({ parsed }) => {
      expect(readDiscoveredFields(parsed)).toEqual([]);
    },
  );
});
