// The sections of Settings, in their order, and the one chosen last time.
import {
  pageStorage,
  readStorage,
  STORAGE_KEYS,
  writeStorage,
} from "../../core/app/storageKeys";

export const SETTINGS_SECTIONS = [
  "general",
  "storage",
  "backup",
  "local_ai",
  "privacy",
  "templates",
  "diagnostics",
  "advanced",
] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export function isSettingsSection(value: unknown): value is SettingsSection {
  return (SETTINGS_SECTIONS as readonly unknown[]).includes(value);
}

export function storedSection(
  storage: Storage | undefined = pageStorage(),
): SettingsSection {
  const stored = readStorage(storage, STORAGE_KEYS.settingsSection);
  return isSettingsSection(stored) ? stored : "general";
}

export function keepSection(
  section: SettingsSection,
  storage: Storage | undefined = pageStorage(),
): void {
  writeStorage(storage, STORAGE_KEYS.settingsSection, section);
}
