// Puts the chosen theme on the document root: the class "dark" or "sepia"
// selects the stylesheet's colours, and the colour scheme tells the web view
// how to draw its own controls. "system" follows the operating system.
import { appStore, type Theme } from "../stores/appStore";

export type AppliedTheme = "light" | "dark" | "sepia";

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function resolveTheme(
  theme: Theme,
  systemPrefersDark: boolean,
): AppliedTheme {
  if (theme === "system") return systemPrefersDark ? "dark" : "light";
  return theme;
}

export function applyTheme(root: HTMLElement, theme: AppliedTheme): void {
  root.classList.remove("dark", "sepia");
  if (theme !== "light") root.classList.add(theme);
  root.style.colorScheme = theme === "dark" ? "dark" : "light";
}

// Applies the store's theme now and again whenever it or the system's
// preference changes; the answer stops watching.
export function watchTheme(
  root: HTMLElement,
  media: MediaQueryList = window.matchMedia(DARK_QUERY),
  store = appStore,
): () => void {
  const apply = () =>
    applyTheme(root, resolveTheme(store.getState().theme, media.matches));
  apply();
  const stopStore = store.subscribe((state, previous) => {
    if (state.theme !== previous.theme) apply();
  });
  media.addEventListener("change", apply);
  return () => {
    stopStore();
    media.removeEventListener("change", apply);
  };
}
