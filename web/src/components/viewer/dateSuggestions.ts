// Corrections the local model proposes for dates that text recognition may
// have misread. Each row is asked once while the same document is shown;
// answers for a document no longer shown are dropped.
import { parseModelReply } from "../../core/ai/prompts";
import type { OllamaMessage } from "../../core/bridge/types";

export const DATE_CORRECTION_SYSTEM =
  'You correct OCR errors in date strings. Output ONLY a JSON object: {"date": "..."}. ' +
  "Preserve the original format style (e.g. keep ordinal suffixes like 'st/nd/rd/th' if present). " +
  "Do not invent dates — only fix obvious OCR errors like '2g' → '29', 'O' → '0', 'l' → '1'. " +
  "If the input is already a valid date, return it unchanged.";

export function dateCorrectionMessages(value: string): OllamaMessage[] {
  return [
    { role: "system", content: DATE_CORRECTION_SYSTEM },
    { role: "user", content: `Correct this date: ${value}` },
  ];
}

// The suggested date of a reply: its trimmed `date` text, or the stored value
// when that is empty or not text. Throws when the reply is not JSON.
export function readDateReply(reply: string, stored: string): string {
  const parsed = parseModelReply(reply);
  const date =
    parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>).date
      : undefined;
  const trimmed = typeof date === "string" ? date.trim() : "";
  return trimmed === "" ? stored : trimmed;
}

export type Suggestion =
  | { state: "loading" }
  | { state: "ready"; value: string }
  | { state: "unavailable" };

export interface DateRequest {
  id: string; // the row's id
  value: string; // the stored value
}

export interface DateSuggesterDeps {
  // Whether the model server answers.
  available(): Promise<boolean>;
  // The model's reply, through the page's one queue of model requests.
  ask(messages: OllamaMessage[]): Promise<string>;
  log(...parts: unknown[]): void;
  onChange(suggestions: Record<string, Suggestion>): void;
}

export function createDateSuggester(deps: DateSuggesterDeps) {
  let documentId: string | null = null;
  let suggestions: Record<string, Suggestion> = {};
  let asked = new Set<string>();

  const set = (forDocument: string, id: string, s: Suggestion) => {
    if (forDocument !== documentId) return;
    suggestions = { ...suggestions, [id]: s };
    deps.onChange(suggestions);
  };

  return {
    // Asks for the rows not asked before; another document starts afresh.
    async show(docId: string, rows: readonly DateRequest[]): Promise<void> {
      if (docId !== documentId) {
        documentId = docId;
        suggestions = {};
        asked = new Set();
        deps.onChange(suggestions);
      }
      if (rows.length === 0) return;
      if (!(await deps.available())) {
        for (const row of rows)
          if (!suggestions[row.id])
            set(docId, row.id, { state: "unavailable" });
        return;
      }
      const fresh = rows.filter((row) => !asked.has(row.id));
      for (const row of fresh) {
        asked.add(row.id);
        set(docId, row.id, { state: "loading" });
      }
      await Promise.all(
        fresh.map(async (row) => {
          try {
            const reply = await deps.ask(dateCorrectionMessages(row.value));
            set(docId, row.id, {
              state: "ready",
              value: readDateReply(reply, row.value),
            });
          } catch (error) {
            deps.log("[AI] date correction failed for", row.id, error);
            set(docId, row.id, { state: "unavailable" });
          }
        }),
      );
    },
  };
}
