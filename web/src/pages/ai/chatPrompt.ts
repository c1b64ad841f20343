// The system prompt of a chat question: the numbered excerpts the answer may
// cite and the closing CITED line it must write. The texts are the model's
// instructions, word for word.
import type { OllamaMessage } from "../../core/bridge/types";
import type { ChatSource } from "./chatSources";

export const HISTORY_MESSAGES = 6;

const SEPARATOR = "---";

export const NO_SOURCES_PROMPT = [
  "You are a helpful document assistant for Kestrova. No relevant documents were found for this question. If the user asks about their files, archives, documents, dates, names, evidence, or uploaded content, say you could not find relevant document context and do not make claims about their documents. For general-knowledge questions, answer normally but clearly say you are not drawing from their documents.",
  "",
  "End your answer with a new line containing exactly: CITED: []",
].join("\n");

export function chatSystemPrompt(sources: readonly ChatSource[]): string {
  if (sources.length === 0) return NO_SOURCES_PROMPT;
  const excerpts = sources.map(
    (source, i) =>
      `[${i + 1}] source_id=${source.sourceId || source.documentId} | ${source.filename} | ${source.archiveName}\n${source.excerpt}`,
  );
  return [
    "You are a helpful document assistant for Kestrova. Prefer answering from the document excerpts below. If the question is unrelated to these documents (e.g. general knowledge questions), answer briefly from your knowledge and say the user's documents don't cover this topic.",
    "",
    "Document excerpts (numbered):",
    SEPARATOR,
    excerpts.join(`\n${SEPARATOR}\n`),
    SEPARATOR,
    "",
    "MANDATORY OUTPUT FORMAT: end every reply with a new line containing exactly:",
    "CITED: [n, n, ...]",
    "",
    "Rules for CITED:",
    "- Use [] (empty brackets) if you answered from general knowledge OR the documents don't actually contain the answer.",
    "- Only list a number if that specific excerpt directly supports your answer.",
    "- Be strict — listing irrelevant sources is worse than listing none.",
    "- This line is REQUIRED on every reply, even off-topic ones.",
  ].join("\n");
}

// The system prompt first, the last six messages shown, the question last.
export function chatMessages(
  sources: readonly ChatSource[],
  shown: readonly { role: "user" | "assistant"; content: string }[],
  question: string,
): OllamaMessage[] {
  return [
    { role: "system", content: chatSystemPrompt(sources) },
    ...shown
      .slice(-HISTORY_MESSAGES)
      .map(({ role, content }) => ({ role, content })),
    { role: "user", content: question },
  ];
}
