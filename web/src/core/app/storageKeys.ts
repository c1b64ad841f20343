// The page's keys in the web view's local storage. Every key begins
// "kestrova:" so the page's own entries are easy to tell apart.

export const STORAGE_KEYS = {
  perfSamples: "kestrova:perf-samples",
  settingsSection: "kestrova:settings-section",
  archivesView: "kestrova:archives-view",
} as const;

// One entry per archive: the field nudge was dismissed there.
export function fieldNudgeKey(archiveId: string): string {
  return `kestrova:field-nudge:${archiveId}`;
}

// Left behind by an older chat that kept conversations in the page.
export const RETIRED_STORAGE_KEYS = ["kestrova:ai-chat"] as const;

// Storage that throws (disabled, full, private mode) behaves as empty.
export function readStorage(
  storage: Storage | undefined,
  key: string,
): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(
  storage: Storage | undefined,
  key: string,
  value: string,
): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // A preference that cannot be kept is lost at the next load, nothing more.
  }
}

export function removeRetiredKeys(storage: Storage | undefined): void {
  for (const key of RETIRED_STORAGE_KEYS) {
    try {
      storage?.removeItem(key);
    } catch {
      // Nothing to clean up when storage cannot be reached.
    }
  }
}

export function pageStorage(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}
