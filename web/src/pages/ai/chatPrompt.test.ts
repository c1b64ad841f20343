import { describe, expect, it } from "vitest";
import {
  chatMessages,
  chatSystemPrompt,
  NO_SOURCES_PROMPT,
} from "./chatPrompt";
import type { ChatSource } from "./chatSources";

const sources: ChatSource[] = [
  {
    sourceId: "d1:b873285",
    documentId: "d1",
    archiveId: "a1",
    filename: "lease.pdf",
    archiveName: "Marie Dupont",
    relevanceScore: 1,
    excerpt: "The monthly rent is 1,250.00 EUR",
  },
  {
    sourceId: "",
    documentId: "d2",
    archiveId: "a1",
    filename: "permit.pdf",
    archiveName: "Marie Dupont",
    relevanceScore: 0.5,
    excerpt: "Valid until\n2031-01-15",
  },
];

describe("chat prompts", () => {
  it("without sources is the three fixed lines", () => {
    expect(chatSystemPrompt([])).toBe(
      "You are a helpful document assistant for Kestrova. No relevant documents were found for this question. If the user asks about their files, archives, documents, dates, names, evidence, or uploaded content, say you could not find relevant document context and do not make claims about their documents. For general-knowledge questions, answer normally but clearly say you are not drawing from their documents.\n" +
        "\n" +
        "End your answer with a new line containing exactly: CITED: []",
    );
  });

  it("numbers the excerpts and asks for the CITED line", () => {
    expect(chatSystemPrompt(sources)).toBe(
      [
        "You are a helpful document assistant for Kestrova. Prefer answering from the document excerpts below. If the question is unrelated to these documents (e.g. general knowledge questions), answer briefly from your knowledge and say the user's documents don't cover this topic.",
        "",
        "Document excerpts (numbered):",
        "---",
        "[1] source_id=d1:b873285 | lease.pdf | Marie Dupont",
        "The monthly rent is 1,250.00 EUR",
        "---",
        "[2] source_id=d2 | permit.pdf | Marie Dupont",
        "Valid until",
        "2031-01-15",
        "---",
        "",
        "MANDATORY OUTPUT FORMAT: end every reply with a new line containing exactly:",
        "CITED: [n, n, ...]",
        "",
        "Rules for CITED:",
        "- Use [] (empty brackets) if you answered from general knowledge OR the documents don't actually contain the answer.",
        "- Only list a number if that specific excerpt directly supports your answer.",
        "- Be strict — listing irrelevant sources is worse than listing none.",
        "- This line is REQUIRED on every reply, even off-topic ones.",
      ].join("\n"),
    );
  });

  it("sends the system prompt, the last six messages and the question", () => {
    const shown = Array.from({ length: 8 }, (_, i) => ({
      id: `m${i}`,
      role: (i % 2 === 0 ? "user" : "assistant") as "user" | "assistant",
      content: `message ${i}`,
      createdAt: "2026-03-10T00:00:00Z",
    }));
    const messages = chatMessages([], shown, "When is the rent due?");
    expect(messages).toEqual([
      { role: "system", content: NO_SOURCES_PROMPT },
      ...[2, 3, 4, 5, 6, 7].map((i) => ({
        role: i % 2 === 0 ? "user" : "assistant",
        content: `message ${i}`,
      })),
      { role: "user", content: "When is the rent due?" },
    ]);
  });
});
