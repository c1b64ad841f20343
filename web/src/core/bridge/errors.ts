// Commands fail with one plain text. A few texts mean something to the page
// and are recognised here by their beginning or content.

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

// A row that already exists, such as a relation made twice.
export function isUniqueConstraintError(error: unknown): boolean {
  return errorText(error).includes("UNIQUE constraint failed");
}

// The system keyring did not answer; the program logged how.
export const SECRET_STORE_UNREACHABLE =
  "The system keyring could not be reached";

export function isSecretStoreUnreachable(error: unknown): boolean {
  return errorText(error) === SECRET_STORE_UNREACHABLE;
}
