// The labels of the user's own document types: stored as JSON text mapping a
// language code to a display name, shown under `document.type.<key>` in every
// language. Plain logic; the translator puts the results into its tables.

import { LANGUAGES, type Language } from "../core/stores/appStore";

// The document types the tables name themselves are the prompts' own.
export { isBuiltInDocType } from "../core/ai/prompts";

// 2 to 32 characters: lower-case letters, digits and underscores, neither
// starting nor ending with an underscore.
const DOC_TYPE_KEY = /^[a-z0-9][a-z0-9_]{0,30}[a-z0-9]$/;

export function isValidDocTypeKey(key: string): boolean {
  return DOC_TYPE_KEY.test(key);
}

// The string members of the labels object, in their order; anything but a
// JSON object gives none.
export function parseDocTypeLabels(text: string): Array<[string, string]> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed))
    return [];
  return Object.entries(parsed).filter((entry): entry is [string, string] => {
    return typeof entry[1] === "string";
  });
}

// The language's own name, else the English one, else the first given.
export function docTypeLabelFor(
  labels: ReadonlyArray<[string, string]>,
  language: Language,
): string | undefined {
  const named = (code: string) => labels.find(([lang]) => lang === code)?.[1];
  return named(language) ?? named("en") ?? labels[0]?.[1];
}

// Every (language, label) pair a custom type contributes to the tables.
export function docTypeLabelsByLanguage(
  labelsText: string,
): Array<[Language, string]> {
  const labels = parseDocTypeLabels(labelsText);
  const found: Array<[Language, string]> = [];
  for (const language of LANGUAGES) {
    const label = docTypeLabelFor(labels, language);
    if (label !== undefined) found.push([language, label]);
  }
  return found;
}
