// Commands fail with one plain text. A few texts mean something to the page
// and are recognised here by their beginning or content.

import { errorSentence } from "./errorSentences";

// The text of any failure as the page shows it: command rejections are texts
// already; thrown errors and other values are reduced to one.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return "unknown error";
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

export type SentenceTranslator = (
  key: string,
  values: Record<string, string>,
) => string;

let translateSentence: SentenceTranslator | null = null;

// The page's translator, set once it exists; until then sentences stay raw.
export function setErrorTranslator(translate: SentenceTranslator | null) {
  translateSentence = translate;
}

// The text of a failure as the user reads it: a raw system or engine text in
// a sentence of ours, in the page's language; anything else as errorText.
// Logs and stored job errors keep errorText, the raw form.
export function errorMessage(error: unknown): string {
  const text = errorText(error);
  const sentence = errorSentence(text);
  if (!sentence || !translateSentence) return text;
  return translateSentence(sentence.key, sentence.values);
}

const DUPLICATE_PREFIX = "duplicate:";

// The same file is already stored: "duplicate:<existing document id>".
export function isDuplicateError(error: unknown): boolean {
  return errorText(error).startsWith(DUPLICATE_PREFIX);
}

export function duplicateDocumentId(error: unknown): string | null {
  const text = errorText(error);
  return text.startsWith(DUPLICATE_PREFIX)
    ? text.slice(DUPLICATE_PREFIX.length)
    : null;
}

// The sidecar could not be reached.
export function isSidecarUnreachable(error: unknown): boolean {
  return errorText(error).includes("Sidecar request failed");
}

// The system keyring did not answer; the program logged how.
export const SECRET_STORE_UNREACHABLE =
  "The system keyring could not be reached";

export function isSecretStoreUnreachable(error: unknown): boolean {
  return errorText(error) === SECRET_STORE_UNREACHABLE;
}
