// Libraries prepared through the program's own commands, for tests that start
// past onboarding.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { textPdf } from "./pdf.mjs";

// A library that finished onboarding, with a storage folder and `settings`.
export async function readyLibrary(kestrova, home, settings = {}) {
  const storage = join(home, "Documents", "Kestrova");
  await mkdir(storage, { recursive: true });
  await kestrova.invoke("set_storage_root", { path: storage });
  for (const [key, value] of Object.entries({
    onboarding_complete: "true",
    ...settings,
  }))
    await kestrova.invoke("update_setting", { key, value });
  return storage;
}

// Encrypts the library with a new key that no keychain keeps; answers the key.
export async function encryptLibrary(kestrova) {
  const key = await kestrova.invoke("generate_db_key");
  await kestrova.invoke("setup_encryption", { key, remember: false });
  return key;
}

const fieldValue = (text) => ({
  value: text,
  confidence: 0.9,
  needsReview: false,
});

// The extracted-fields JSON of a processed document holding these facts.
export function fieldsWith({ names = [], emails = [], idNumbers = [] } = {}) {
  return JSON.stringify({
    names: names.map(fieldValue),
    emails: emails.map(fieldValue),
    phones: [],
    addresses: [],
    dates: [],
    amounts: [],
    idNumbers: idNumbers.map(fieldValue),
  });
}

// A one-page PDF filed into the archive; with `text`, it is also processed:
// its text and `fields` (see fieldsWith) are stored as extraction would.
export async function fileDocument(
  kestrova,
  { home, storage, archiveId, name, text, fields = fieldsWith() },
) {
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const source = join(scans, name);
  await writeFile(source, textPdf([name, text ?? ""]), "latin1");
  const doc = await kestrova.invoke("ingest_file", {
    payload: { archiveId, sourcePath: source },
    storageRoot: storage,
  });
  if (text !== undefined)
    await kestrova.invoke("update_document_ocr", {
      id: doc.id,
      status: "done",
      text,
      fields,
    });
  return doc;
}
