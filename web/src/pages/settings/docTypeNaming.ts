// Naming a new document type with the local model: display names in the
// three languages and a key, proposed for the user to edit before saving.
import { hasCatalogueModel } from "../../core/ai/models";
import { parseModelReply } from "../../core/ai/prompts";
import type { CommandGroups } from "../../core/bridge/api";
import { isBuiltInDocType, isValidDocTypeKey } from "../../i18n/docTypeLabels";
import { MAX_KEY_CHARS, slugKey } from "./templateForm";

export const PROPOSAL_LANGUAGES = ["en", "zh-CN", "fr"] as const;
export type ProposalLanguage = (typeof PROPOSAL_LANGUAGES)[number];

export interface DocTypeProposal {
  key: string;
  labels: Partial<Record<ProposalLanguage, string>>;
}

export const NAMING_SYSTEM_MESSAGE =
  'You name document types for a filing app. Output ONLY valid JSON: {"en":"...","zh-CN":"...","fr":"...","key":"snake_case_slug"}. Translate the given document-type name into natural, SHORT (1-4 words) display names for en, zh-CN and fr. key = a short English snake_case ASCII identifier, 2-32 chars.';

const nonBlank = (value: unknown): value is string =>
  typeof value === "string" && value.trim() !== "";

// The labels and key of the model's reply; none without a single label.
export function readNamingReply(reply: string): DocTypeProposal | null {
  let parsed: unknown;
  try {
    parsed = parseModelReply(reply);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
    return null;
  const record = parsed as Record<string, unknown>;
  const labels: DocTypeProposal["labels"] = {};
  for (const language of PROPOSAL_LANGUAGES) {
    const value = record[language];
    if (nonBlank(value)) labels[language] = value.trim();
  }
  if (Object.keys(labels).length === 0) return null;
  const key =
    typeof record.key === "string"
      ? record.key
          .toLowerCase()
          .replace(/[^a-z0-9_]/g, "_")
          .replace(/^_+|_+$/g, "")
          .slice(0, MAX_KEY_CHARS)
      : "";
  return { key, labels };
}

// The proposal when the model gives nothing: the name in all three languages.
export function typedProposal(name: string): DocTypeProposal {
  const label = name.trim();
  return {
    key: slugKey(name),
    labels: { en: label, "zh-CN": label, fr: label },
  };
}

export type NamingDeps = Pick<CommandGroups, "aiApi">;

// Asks the active model; gives nothing without a catalogue model or when the
// call or its reply fails.
export async function proposeDocTypeNames(
  name: string,
  model: string,
  api: NamingDeps,
): Promise<DocTypeProposal | null> {
  if (!(await hasCatalogueModel(api))) return null;
  try {
    const reply = await api.aiApi.complete(model, [
      { role: "system", content: NAMING_SYSTEM_MESSAGE },
      { role: "user", content: name.trim() },
    ]);
    return readNamingReply(reply);
  } catch {
    return null;
  }
}

export type ProposalProblem =
  | "doc_types.key_invalid"
  | "doc_types.key_built_in"
  | "doc_types.labels_required";

export interface CheckedProposal {
  key: string;
  labels: Record<string, string>;
}

// The first problem of a proposal in the order the user fixes them, or what
// is saved: the trimmed key and the non-blank labels.
export function checkProposal(
  proposal: DocTypeProposal,
): { problem: ProposalProblem } | { saved: CheckedProposal } {
  const key = proposal.key.trim();
  if (!isValidDocTypeKey(key)) return { problem: "doc_types.key_invalid" };
  if (isBuiltInDocType(key)) return { problem: "doc_types.key_built_in" };
  const labels: Record<string, string> = {};
  for (const [language, label] of Object.entries(proposal.labels))
    if (nonBlank(label)) labels[language] = label.trim();
  if (Object.keys(labels).length === 0)
    return { problem: "doc_types.labels_required" };
  return { saved: { key, labels } };
}

export const SOFT_CAP_TYPES = 20;

export function typeCountWarns(count: number): boolean {
  return count >= SOFT_CAP_TYPES;
}
