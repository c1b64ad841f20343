// A browser tab for unit tests: its address, a history that records how the
// address was replaced, and session storage of its own.
import { vi, type Mock } from "vitest";
import { memoryStorage } from "./memoryStorage";

export type BrowserWindow = Window & {
  location: { href: string; reload: Mock; replace: Mock };
  history: { replaceState: Mock };
};

export function browserWindow(
  href: string,
  sessionStorage: Storage = memoryStorage(),
): BrowserWindow {
  return {
    location: { href, reload: vi.fn(), replace: vi.fn() },
    history: { state: null, replaceState: vi.fn() },
    sessionStorage,
  } as unknown as BrowserWindow;
}
