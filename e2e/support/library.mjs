// Libraries prepared through the program's own commands, for tests that start
// past onboarding.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";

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
