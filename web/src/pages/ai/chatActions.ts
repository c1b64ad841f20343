// What an answer proposes for the archive it is about: a task due on the
// earliest date to come that it mentions, and a new e-mail address when it
// names exactly one that differs from the archive's.
import type { Archive } from "../../core/bridge/types";
import { findDates, findEmails } from "./answerFinds";
import type { ChatSource } from "./chatSources";

export const CONVERSATION_TITLE_CHARS = 40;
export const TASK_TITLE_CHARS = 60;

export type ProposedAction =
  | {
      kind: "create_task";
      archiveId: string;
      archiveName: string;
      dueDate: string;
      title: string;
    }
  | {
      kind: "update_field";
      archiveId: string;
      archiveName: string;
      fieldKey: "email";
      oldValue?: string;
      newValue: string;
    };

// The first `n` characters, counted by code point: a cut through a surrogate
// pair would leave text the program refuses as JSON.
export function firstChars(text: string, n: number): string {
  return Array.from(text).slice(0, n).join("");
}

export function taskTitle(question: string, archiveName: string): string {
  const title = firstChars(
    question.replace(/\s+/g, " ").trim(),
    TASK_TITLE_CHARS,
  );
  return title === "" ? archiveName : title;
}

// The scope archive when it exists; else the one archive all cited sources
// belong to.
export function archiveForActions(
  scopeArchiveId: string | null,
  sources: readonly ChatSource[],
  archives: readonly Archive[],
): Archive | undefined {
  if (scopeArchiveId) {
    const scoped = archives.find((a) => a.id === scopeArchiveId);
    if (scoped) return scoped;
  }
  if (sources.length === 0) return undefined;
  const first = sources[0].archiveId;
  if (!sources.every((s) => s.archiveId === first)) return undefined;
  return archives.find((a) => a.id === first);
}

export function proposeActions(
  question: string,
  answer: string,
  archive: Archive | undefined,
  today: string,
): ProposedAction[] {
  if (!archive) return [];
  const actions: ProposedAction[] = [];
  const [due] = findDates(answer)
    .filter((date) => date >= today)
    .sort();
  if (due)
    actions.push({
      kind: "create_task",
      archiveId: archive.id,
      archiveName: archive.name,
      dueDate: due,
      title: taskTitle(question, archive.name),
    });
  const emails = findEmails(answer);
  const current = archive.fields.email;
  if (emails.length === 1 && emails[0] !== current) {
    const action: ProposedAction = {
      kind: "update_field",
      archiveId: archive.id,
      archiveName: archive.name,
      fieldKey: "email",
      newValue: emails[0],
    };
    if (current) action.oldValue = current;
    actions.push(action);
  }
  return actions;
}
